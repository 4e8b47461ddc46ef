#include "migrator/tarAlloc.h"

#include "memory/memmngt/allocatorctrl.h"

namespace TarAlloc {

MemMngt::AllocatorCtrl& newController() { return *new MemMngt::AllocatorCtrl(nullptr, MemMngt::LockType_None); }

void* allocate(MemMngt::AllocatorCtrl& ctrl, std::size_t size) noexcept {
  if (ctrl.getAllocator(0) == nullptr) return nullptr;
  // Exhausted storage leaves the caller with null, not the run ended; the
  // controller still prints its notice.
  void* block = nullptr;
  if (ctrl.malloc(size, block, MemMngt_Option_No_ErrorHandling, 0, nullptr) != MemMngt::Status_OK) return nullptr;
  return block;
}

void release(MemMngt::AllocatorCtrl& ctrl, void* block) noexcept {
  if (block != nullptr) ctrl.free(block, 0, nullptr);
}

void install(MemMngt::AllocatorCtrl& ctrl, MemMngt::Allocator* allocator) {
  ctrl.setAllocator(allocator);
  ctrl.setLockType(MemMngt::LockType_Sem);
}

}  // namespace TarAlloc
