// Class-level allocation of the tar contexts and of the descriptor table:
// each class draws its objects from a memory-manager controller of its own,
// which has no storage until setAllocator installs one. Until then every
// allocation answers null: the controller itself would take a request
// without storage for a fatal error.
#ifndef KELDO_MIGRATOR_TARALLOC_H
#define KELDO_MIGRATOR_TARALLOC_H

#include <cstddef>

#include "memory/memmngt/memmngt.h"

namespace TarAlloc {
// A controller without storage, for one class's memManager. Built when the
// class first needs it, so an object made during static initialisation
// finds it, and never destroyed: at exit the executive behind its
// semaphore lock may already be gone.
MemMngt::AllocatorCtrl& newController();
void* allocate(MemMngt::AllocatorCtrl& ctrl, std::size_t size) noexcept;
void release(MemMngt::AllocatorCtrl& ctrl, void* block) noexcept;
// Installs the storage (null takes it away) under the semaphore lock.
void install(MemMngt::AllocatorCtrl& ctrl, MemMngt::Allocator* allocator);
}  // namespace TarAlloc

#endif
