// What the parts of the memory set-up share. Internal to the set-up.
#ifndef KELDO_MEMORY_SETUP_SETUP_PARTS_H
#define KELDO_MEMORY_SETUP_SETUP_PARTS_H

#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/memmngt.h"

namespace memsetup {

constexpr char initFile[] = "src/VIDEzizUdorOduz/MAIN/init_memory";
constexpr char initUser[] = "init";
constexpr std::uint32_t initError = 0x10002;
// The heap behind the XAPI memory pools in sysXAPIPoolPlusHeap.
constexpr unsigned long heapSlot = 1;

// A lasting controller in memory taken from source (never given back).
MemMngt::AllocatorCtrl* controllerIn(MemMngt::Allocator_ifc& source, MemMngt::Allocator* storage,
                                     MemMngt::LockType lockType);
// Puts allocator into the next free slot of the heap group, which then counts it.
void addToHeapGroup(MemMngt::Allocator* allocator);

}  // namespace memsetup

#endif
