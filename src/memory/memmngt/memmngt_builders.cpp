#include "memory/memmngt/memmngt_builders.h"

#include <algorithm>
#include <new>

#include "memory/memmngt/allocatordynamic.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/allocatorsemi.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/tracedebug.h"

namespace MemMngt {

namespace {

// How one kind of allocator is laid over a raw block: its object's size and
// the least area the factory lays behind it.
struct BlockKind {
  unsigned long (*objectSize)();
  unsigned long leastArea;
  Allocator* (*create)(Allocator_ifc& alloc, ChunkType chunkType, unsigned long totalSize);
};

Allocator* semiStatic(Allocator_ifc& alloc, ChunkType chunkType, unsigned long totalSize) {
  return Factory::createSemiStatic(alloc, chunkType, totalSize, nullptr);
}
Allocator* dynamic(Allocator_ifc& alloc, ChunkType chunkType, unsigned long totalSize) {
  return Factory::createDynamic(alloc, chunkType, totalSize, nullptr);
}

const BlockKind semiStaticKind = {Factory::sizeofSemiStatic, 0, semiStatic};
const BlockKind dynamicKind = {Factory::sizeofDynamic, heapMinArea, dynamic};

// The wrapper starts at the block's start aligned up; the area behind the
// object is what is left, rounded down, so the factory's request always fits.
// A block without a start (an area the zone had no room for) gets nothing.
Allocator* createBlock(const BlockKind& kind, void* start, unsigned long length, ChunkType chunkType,
                       int updateSystemMemory) {
  if (start == nullptr) return nullptr;
  AllocatorWrapper wrapper(start, static_cast<unsigned int>(length));
  const unsigned long overhead = kind.objectSize();
  if (wrapper.getFreeSpace() < overhead + kind.leastArea) return nullptr;
  const unsigned long total = roundDownA(wrapper.getFreeSpace() - overhead);
  if (updateSystemMemory != 0) TraceDebug::systemMemoryTotal += static_cast<std::uint32_t>(total);
  return kind.create(wrapper, chunkType, total);
}

// The first block's allocator; with more blocks or extra slots a group over
// every allocator made, its free slots left for allocators added later.
Allocator* createSystem(const BlockKind& kind, Allocator_ifc* allocator, SysMemoryDescr* descr,
                        int updateSystemMemory, AllocatorGroup*& group, int extra) {
  group = nullptr;
  if (descr->nrOfEntries == 0) return nullptr;
  const RawBlockEntryDesc* entry = descr->entry;
  Allocator* first = createBlock(kind, entry[0].start, entry[0].length, descr->chunkType, updateSystemMemory);
  const unsigned long slots = descr->nrOfEntries + static_cast<unsigned long>(extra);
  if (slots <= 1 || first == nullptr) return first;
  AllocatorCtrl temporary(nullptr, LockType_None);
  Allocator_ifc* source = allocator;
  if (source == nullptr) {
    temporary.setAllocator(first);
    source = &temporary;
  }
  void* memory = nullptr;
  if (source->malloc(groupBytes(slots), memory, 0, 0, nullptr) != Status_OK) return nullptr;
  Allocator** slot = groupSlots(memory);
  std::fill(slot, slot + slots, nullptr);
  unsigned long made = 0;
  slot[made++] = first;
  for (std::uint32_t i = 1; i < descr->nrOfEntries; ++i) {
    Allocator* next = createBlock(kind, entry[i].start, entry[i].length, descr->chunkType, updateSystemMemory);
    if (next != nullptr) slot[made++] = next;
  }
  group = new (memory) AllocatorGroup(slot, made, descr->chunkType, descr->memType);
  return *group;
}

}  // namespace

Allocator* createSystemSemiStatic(Allocator_ifc* allocator, SysMemoryDescr* descr, int updateSystemMemory,
                                  AllocatorGroup*& group, int extra) {
  return createSystem(semiStaticKind, allocator, descr, updateSystemMemory, group, extra);
}

Allocator* createSystemDynamic(Allocator_ifc* allocator, SysMemoryDescr* descr, int updateSystemMemory,
                               AllocatorGroup*& group, int extra) {
  return createSystem(dynamicKind, allocator, descr, updateSystemMemory, group, extra);
}

Allocator* createBlockDynamic(void* start, unsigned long length, ChunkType chunkType, int updateSystemMemory) {
  return createBlock(dynamicKind, start, length, chunkType, updateSystemMemory);
}

AllocatorGroup* createBufferPool(Allocator_ifc* parent, PoolDescr* descr) {
  const unsigned long n = descr->nrOfEntries;
  void* memory = nullptr;
  if (parent == nullptr || parent->malloc(groupBytes(n), memory, 0x00020002, 0, nullptr) != Status_OK) return nullptr;
  Allocator** slot = groupSlots(memory);
  for (unsigned long i = 0; i < n; ++i) {
    const PoolEntryDescr& row = descr->entry[i];
    slot[i] = Factory::createPool(*parent, descr->chunkType, row.size, row.initialCount,
                                  static_cast<unsigned short>(row.chunksPerIncr),
                                  static_cast<unsigned short>(row.nrOfIncrements), nullptr, true);
  }
  return new (memory) AllocatorGroup(slot, n, descr->chunkType, MemoryType_None);
}

}  // namespace MemMngt
