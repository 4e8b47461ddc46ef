#include "datamngt/core/Allocator.h"

#include "datamngt/core/Attribute.h"
#include "datamngt/core/FileTable.h"
#include "memory/memmngt/memmngt_flat.h"
#include "platform/trace/Ostream.h"

CAllocator* CAllocator::getInstance() {
  static CAllocator instance;
  return &instance;
}

void CAllocator::init(const T_InitValues& values) {
  if (initDone_m) return;
  initDone_m = true;
  // The file table is the largest table object.
  allocators_m[attributeSlot] =
      MemMngt_createPool(MemMngt_MemoryType_Normal, MemMngt_LockType_None, MemMngt_ChunkType_Raw, sizeof(CAttribute),
                         values.MaxNbrFields, 0, 0);
  allocators_m[fileTableSlot] =
      MemMngt_createPool(MemMngt_MemoryType_Normal, MemMngt_LockType_None, MemMngt_ChunkType_Raw, sizeof(CFileTable),
                         values.MaxNbrTables, 0, 0);
  MemMngt_addToNameServer("DMMP", allocators_m, 2);
}

Ostream& operator<<(Ostream& stream, const CAllocator& allocator) {
  for (MemMngt::Allocator_ifc* pool : allocator.allocators_m) {
    if (pool != nullptr) pool->print(stream);
  }
  return stream;
}
