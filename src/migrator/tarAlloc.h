// Class-level allocation of the tar contexts and of the descriptor table:
// each class draws its objects from its own controller, which has no storage
// until setAllocator installs one (until then every allocation answers null).
//
// STAND-IN: TarAllocatorCtrlStandin takes the place of the memory manager's
// controlled allocator (MemMngt::AllocatorCtrl) until that exists; it offers
// the same calls (setAllocator, setLockType, malloc, free) so that the swap
// changes only the type. The lock type is kept, not applied: the contexts are
// used by one task at a time.
#ifndef KELDO_MIGRATOR_TARALLOC_H
#define KELDO_MIGRATOR_TARALLOC_H

#include <cstddef>

#include "memory/memmngt/memmngt.h"

class TarAllocatorCtrlStandin {
 public:
  void setAllocator(MemMngt::Allocator_ifc* allocator) { allocator_m = allocator; }
  void setLockType(int lockType) { lockType_m = lockType; }
  MemMngt::Status malloc(std::size_t size, void*& buffer, MemMngt::Options options, MemMngt::Time timeout,
                         MemMngt::ProtectionContext* protCtxt);
  MemMngt::Status free(void* buffer, MemMngt::Options options, MemMngt::ProtectionContext* protCtxt);

 private:
  MemMngt::Allocator_ifc* allocator_m = nullptr;
  int lockType_m = 0;
};

// The three steps every class-level operator takes.
namespace TarAlloc {
// Lock type of the tar classes' controllers.
constexpr int LOCK_TYPE = 4;
void* allocate(TarAllocatorCtrlStandin& ctrl, std::size_t size) noexcept;
void release(TarAllocatorCtrlStandin& ctrl, void* block) noexcept;
void install(TarAllocatorCtrlStandin& ctrl, MemMngt::Allocator_ifc* allocator);
}  // namespace TarAlloc

#endif
