// The database's allocator set-up: fixed-block pools for attribute objects
// and table objects, made once per process by the first engine.
//
// Stand-in: until the memory manager's factory, allocator group and name
// server exist, each pool is the memory manager's interim pool
// (MemMngt_createPool) and the pair is bound under "DMMP" in its interim name
// table; no "sysHeap" lookup, no group control. A pool block is the size of
// the object it holds.
#ifndef KELDO_DATAMNGT_CORE_ALLOCATOR_H
#define KELDO_DATAMNGT_CORE_ALLOCATOR_H

#include "datamngt/core/InitValues.h"
#include "memory/memmngt/memmngt.h"

class Ostream;

class CAllocator {
 public:
  static CAllocator* getInstance();
  // Only the first call of the process has an effect.
  void init(const T_InitValues& values);

  MemMngt::Allocator_ifc* getAttributePool() const { return allocators_m[attributeSlot]; }
  MemMngt::Allocator_ifc* getFileTablePool() const { return allocators_m[fileTableSlot]; }
  // Never created: no index object is constructed in this system.
  MemMngt::Allocator_ifc* getTableIndexPool() const { return allocators_m[tableIndexSlot]; }

  friend Ostream& operator<<(Ostream& stream, const CAllocator& allocator);

 private:
  enum { attributeSlot = 0, fileTableSlot = 1, tableIndexSlot = 2, slots = 3 };
  CAllocator() = default;

  bool initDone_m = false;
  MemMngt::Allocator_ifc* allocators_m[slots] = {};
};

#endif
