// System memory builders: they turn the memory set-up's descriptor tables
// into allocators. A system memory descriptor names raw blocks (start,
// length, area name); a pool descriptor names the pools of one group.
//
// The node's fixed object sizes (a 36-byte controller, a group of 20 bytes
// plus 4 per slot, a 24-byte multi allocator) are the host's sizes here,
// rounded to the alignment unit, so every block taken holds what is laid in it.
#ifndef KELDO_MEMORY_MEMMNGT_MEMMNGT_BUILDERS_H
#define KELDO_MEMORY_MEMMNGT_MEMMNGT_BUILDERS_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/memmngt.h"
#include "memory/memmngt/memmngt_layout.h"

namespace MemMngt {

typedef std::uint32_t RawBlockEntryFlags;

struct RawBlockEntryDesc {
  void* start;
  std::uint32_t length;  // bytes
  char name[5];          // four characters and a terminator
  RawBlockEntryFlags flags;
};

struct SysMemoryDescr {
  RawBlockEntryDesc* entry;
  std::uint32_t nrOfEntries;
  MemoryType memType;
  ChunkType chunkType;
  LockType lockType;
  const char* name;
};

struct PoolEntryDescr {
  std::uint32_t initialCount;
  std::uint32_t size;  // chunk size in bytes
  std::uint32_t nrOfIncrements;
  std::uint32_t chunksPerIncr;
};

struct PoolDescr {
  PoolEntryDescr* entry;
  std::uint32_t nrOfEntries;
  ChunkType chunkType;
  LockType lockType;
  const char* name;
};

constexpr std::size_t controllerBytes = roundUpA(sizeof(AllocatorCtrl));
constexpr std::size_t multiBytes = roundUpA(sizeof(AllocatorMulti));
// A group object, then its slots.
constexpr std::size_t groupBytes(unsigned long slots) {
  return roundUpA(sizeof(AllocatorGroup)) + slots * sizeof(Allocator*);
}
inline Allocator** groupSlots(void* group) {
  return reinterpret_cast<Allocator**>(static_cast<unsigned char*>(group) + roundUpA(sizeof(AllocatorGroup)));
}

// The semi-static allocator of the descriptor's first block; with more blocks
// or extra slots wanted, a group over all of them (group, and the result).
// Memory for the group comes from allocator, else from the first block.
Allocator* createSystemSemiStatic(Allocator_ifc* allocator, SysMemoryDescr* descr, int updateSystemMemory,
                                  AllocatorGroup*& group, int extra);
// The same with dynamic allocators. Blocks without a start get no allocator.
Allocator* createSystemDynamic(Allocator_ifc* allocator, SysMemoryDescr* descr, int updateSystemMemory,
                               AllocatorGroup*& group, int extra);
// A dynamic allocator laid at the block's start over all of it; null when
// the block cannot hold one or has no start. Its size counts into the system memory when asked.
Allocator* createBlockDynamic(void* start, unsigned long length, ChunkType chunkType, int updateSystemMemory);
// A group of one pool per descriptor row, all taken from parent.
AllocatorGroup* createBufferPool(Allocator_ifc* parent, PoolDescr* descr);

}  // namespace MemMngt

#endif
