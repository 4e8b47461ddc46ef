// The database's allocator set-up on the memory manager: two fixed-block
// pools taken from "sysHeap", one for attribute objects and one for table
// objects, a group over both with a control of its own, bound under "DMMP"
// so that the memory commands show them. One for the whole process, made by
// the first engine open; the pools, the group and the controls are never
// destroyed.
#ifndef KELDO_DATAMNGT_CORE_ALLOCATOR_H
#define KELDO_DATAMNGT_CORE_ALLOCATOR_H

#include "datamngt/core/InitValues.h"
#include "memory/memmngt/memmngt.h"

class Ostream;

namespace MemMngt {
class AllocatorGroup;
}

class CAllocator {
 public:
  [[nodiscard]] static CAllocator* getInstance();
  // Only the first call of the process has an effect.
  void init(const T_InitValues& values);

  [[nodiscard]] MemMngt::AllocatorCtrl* getAttributePool() const { return attributeAllocatorCtrl_m; }
  [[nodiscard]] MemMngt::AllocatorCtrl* getFileTablePool() const { return fileTableAllocatorCtrl_m; }
  // Never created: no index object is constructed in this system.
  [[nodiscard]] MemMngt::AllocatorCtrl* getTableIndexPool() const { return tableIndexAllocatorCtrl_m; }

  // The group control's printout and the group's with both pools, written
  // where the memory manager's stream port sends its printouts.
  friend Ostream& operator<<(Ostream& stream, const CAllocator& allocator);

 private:
  enum { attributeSlot = 0, fileTableSlot = 1, tableIndexSlot = 2, slots = 3 };
  CAllocator() = default;

  bool initDone_m = false;
  MemMngt::AllocatorCtrl* allocatorGroupCtrl_m = nullptr;
  MemMngt::AllocatorCtrl* attributeAllocatorCtrl_m = nullptr;
  MemMngt::AllocatorCtrl* fileTableAllocatorCtrl_m = nullptr;
  MemMngt::AllocatorCtrl* tableIndexAllocatorCtrl_m = nullptr;
  MemMngt::AllocatorGroup* allocatorGroup_m = nullptr;
  MemMngt::Allocator* allocators_m[slots] = {};
};

#endif
