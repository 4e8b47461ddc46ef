#include "migrator/tarAlloc.h"

MemMngt::Status TarAllocatorCtrlStandin::malloc(std::size_t size, void*& buffer, MemMngt::Options options,
                                                 MemMngt::Time timeout, MemMngt::ProtectionContext* protCtxt) {
  buffer = nullptr;
  if (allocator_m == nullptr) return MemMngt::Status_Empty;
  return allocator_m->malloc(size, buffer, options, timeout, protCtxt);
}

MemMngt::Status TarAllocatorCtrlStandin::free(void* buffer, MemMngt::Options options,
                                               MemMngt::ProtectionContext* protCtxt) {
  if (allocator_m == nullptr) return MemMngt::Status_NotAllowed;
  return allocator_m->free(buffer, options, protCtxt);
}

namespace TarAlloc {

void* allocate(TarAllocatorCtrlStandin& ctrl, std::size_t size) noexcept {
  void* block = nullptr;
  if (ctrl.malloc(size, block, 0, 0, nullptr) != MemMngt::Status_OK) return nullptr;
  return block;
}

void release(TarAllocatorCtrlStandin& ctrl, void* block) noexcept {
  if (block != nullptr) ctrl.free(block, 0, nullptr);
}

void install(TarAllocatorCtrlStandin& ctrl, MemMngt::Allocator_ifc* allocator) {
  ctrl.setAllocator(allocator);
  ctrl.setLockType(LOCK_TYPE);
}

}  // namespace TarAlloc
