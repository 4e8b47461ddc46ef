// The memory manager's flat interface: plain functions over opaque handles,
// with exported constants, for callers that do not use its classes (XAPI
// memory and buffers, the database's pools). Every handle, pointer and name a
// function needs is tested first; a null one is reported as "unexpected null
// pointer" (recoverable) and the call returns at once.
#ifndef KELDO_MEMORY_MEMMNGT_MEMMNGT_FLAT_H
#define KELDO_MEMORY_MEMMNGT_MEMMNGT_FLAT_H

#include <cstdint>

#include "memory/memmngt/memmngt.h"

typedef MemMngt::Allocator_ifc* MemMngt_Allocator_ifc;
typedef std::uint8_t MemMngt_MemoryType;
typedef std::uint8_t MemMngt_LockType;
typedef std::uint8_t MemMngt_ChunkType;
typedef std::uint32_t MemMngt_Status;

constexpr MemMngt_MemoryType MemMngt_MemoryType_None = 0;
constexpr MemMngt_MemoryType MemMngt_MemoryType_ResetSafe = 1;
constexpr MemMngt_MemoryType MemMngt_MemoryType_Chip = 2;
constexpr MemMngt_MemoryType MemMngt_MemoryType_Normal = 3;

constexpr MemMngt_LockType MemMngt_LockType_None = 1;
constexpr MemMngt_LockType MemMngt_LockType_Intr = 2;
constexpr MemMngt_LockType MemMngt_LockType_Task = 3;
constexpr MemMngt_LockType MemMngt_LockType_Sem = 4;

constexpr MemMngt_ChunkType MemMngt_ChunkType_None = 0;
constexpr MemMngt_ChunkType MemMngt_ChunkType_Raw = 1;
constexpr MemMngt_ChunkType MemMngt_ChunkType_BC = 2;
constexpr MemMngt_ChunkType MemMngt_ChunkType_CRC16 = 3;

constexpr MemMngt_Status MemMngt_Status_OK = MemMngt::Status_OK;
constexpr MemMngt_Status MemMngt_Status_Error = MemMngt::Status_Error;
constexpr MemMngt_Status MemMngt_Status_Empty = MemMngt::Status_Empty;
constexpr MemMngt_Status MemMngt_Status_NotAllowed = MemMngt::Status_NotAllowed;
constexpr MemMngt_Status MemMngt_Status_Failed_Check = MemMngt::Status_Failed_Check;
constexpr MemMngt_Status MemMngt_Status_Chunk_NotInUse = MemMngt::Status_Chunk_NotInUse;
constexpr MemMngt_Status MemMngt_Status_TooBig = MemMngt::Status_TooBig;
constexpr MemMngt_Status MemMngt_Status_NotSupported = MemMngt::Status_NotSupported;
constexpr MemMngt_Status MemMngt_Status_Timeout = MemMngt::Status_Timeout;
constexpr MemMngt_Status MemMngt_Status_ReleasedTwice = MemMngt::Status_ReleasedTwice;

namespace MemMngt {
class NameServer_ifc;
}

typedef MemMngt::NameServer_ifc* MemMngt_NameServer_ifc;

constexpr std::uint8_t MemMngt_AllocType_None = MemMngt::AllocType_None;
constexpr std::uint8_t MemMngt_AllocType_SemiStatic = MemMngt::AllocType_SemiStatic;
constexpr std::uint8_t MemMngt_AllocType_Pool = MemMngt::AllocType_Pool;
constexpr std::uint8_t MemMngt_AllocType_Dynamic = MemMngt::AllocType_Dynamic;
constexpr std::uint8_t MemMngt_AllocType_Multi = MemMngt::AllocType_Multi;
constexpr std::uint8_t MemMngt_AllocType_OSHeap = MemMngt::AllocType_OSHeap;
constexpr std::uint8_t MemMngt_AllocType_NameServer = MemMngt::AllocType_NameServer;

struct MemMngt_PoolDescriptor {
  std::uint32_t elementSize;
  std::uint32_t initialNrElem;
  std::uint16_t incNrElem;  // chunks per increment
  std::uint16_t incCount;   // number of increments
};

extern const char* const MemMngt_AllocName_sysSemi;
extern const char* const MemMngt_AllocName_sysHeap;
extern const char* const MemMngt_AllocName_sysChip;
extern const char* const MemMngt_AllocName_sysRS;
extern const char* const MemMngt_AllocName_sysHotRS;
extern const char* const MemMngt_AllocName_xapiMemPool;
extern const char* const MemMngt_AllocName_xapiBufPoolAppl;
extern const char* const MemMngt_AllocName_xapiBufPoolChip;

// The handle's own operations. A null argument gives Status_Failed_Check
// (malloc also nulls the caller's buffer when it has one).
MemMngt_Status MemMngt_malloc(MemMngt_Allocator_ifc alloc, unsigned long size, void** buffer, MemMngt_Options options);
MemMngt_Status MemMngt_free(MemMngt_Allocator_ifc alloc, void* buffer, MemMngt_Options options);
MemMngt_Status MemMngt_sync(MemMngt_Allocator_ifc alloc, void* buffer, unsigned long size, int* update,
                            MemMngt_Options options);
MemMngt_Status MemMngt_getSize(MemMngt_Allocator_ifc alloc, void* buffer, unsigned long* size,
                               MemMngt_Options options);
void MemMngt_setDefaultOptions(MemMngt_Allocator_ifc alloc, MemMngt_Options options);
MemMngt_Options MemMngt_getDefaultOptions(MemMngt_Allocator_ifc alloc);
// Of the handle's controller: a handle that is none is reported.
MemMngt_LockType MemMngt_getLockType(MemMngt_Allocator_ifc alloc);
void MemMngt_setLockType(MemMngt_Allocator_ifc alloc, MemMngt_LockType lockType);
MemMngt_ChunkType MemMngt_getChunkType(MemMngt_Allocator_ifc alloc);

// A pool controller's figures; 0 for a handle that is none.
std::uint32_t MemMngt_PoolGetChunkSize(MemMngt_Allocator_ifc alloc);
std::uint32_t MemMngt_PoolGetLowestFree(MemMngt_Allocator_ifc alloc);
std::uint32_t MemMngt_PoolGetTotalChunks(MemMngt_Allocator_ifc alloc);
std::uint32_t MemMngt_PoolGetFreeChunks(MemMngt_Allocator_ifc alloc);

// New controllers over new storage, all memory from the allocator the
// parent name is bound to; null when a look-up or an allocation fails.
// createPool's parent is "sysChip" for chip memory, else "sysHeap".
MemMngt_Allocator_ifc MemMngt_createPool(MemMngt_MemoryType memType, MemMngt_LockType lockType,
                                         MemMngt_ChunkType chunkType, unsigned long elementSize,
                                         unsigned long initialNrElem, std::uint16_t incNrElem,
                                         std::uint16_t incCount);
MemMngt_Allocator_ifc MemMngt_createPool_generic(const char* parentName, MemMngt_LockType lockType,
                                                 MemMngt_ChunkType chunkType, MemMngt_PoolDescriptor descriptor);
MemMngt_Allocator_ifc MemMngt_createSemiStatic(const char* parentName, MemMngt_LockType lockType,
                                               MemMngt_ChunkType chunkType, unsigned long totalSize);
MemMngt_Allocator_ifc MemMngt_createDynamic(const char* parentName, MemMngt_LockType lockType,
                                            MemMngt_ChunkType chunkType, unsigned long totalSize);
// One pool per descriptor; the caller's array is sorted by element size first.
MemMngt_Allocator_ifc MemMngt_createGroup(const char* parentName, MemMngt_LockType lockType,
                                          MemMngt_ChunkType chunkType, MemMngt_PoolDescriptor* descriptors,
                                          unsigned long count);
// A multi allocator over copies of the handles; no controller.
MemMngt_Allocator_ifc MemMngt_createMulti(const char* parentName, MemMngt_Allocator_ifc* handles,
                                          unsigned long count);
int MemMngt_PoolDescriptor_Compare(const void* a, const void* b);
MemMngt_Status MemMngt_destroyAllocator(MemMngt_MemoryType memType, MemMngt_Allocator_ifc handle);
MemMngt_Status MemMngt_destroyAllocator_generic(const char* parentName, MemMngt_Allocator_ifc handle);

// The allocator naming service. A binding is a multi allocator over the
// caller's own array (not copied), in memory of "sysHeap".
void MemMngt_addToNameServer(const char* name, MemMngt_Allocator_ifc* handles, int count);
MemMngt_Status MemMngt_bindToAllocatorNameServer(const char* name, MemMngt_Allocator_ifc* handles, int count);
MemMngt_Status MemMngt_unbindFromAllocatorNameServer(const char* name);
// The caller's array and count bound under name by
// MemMngt_bindToAllocatorNameServer; false for any other name.
bool MemMngt_findBinding(const char* name, MemMngt_Allocator_ifc** handles, int* count);
// handle (may be null) receives what name is bound to; found the number of
// allocators behind it, array (max elements, null when max is 0) them.
MemMngt_Status MemMngt_findFromAllocatorNameServer(const char* name, MemMngt_Allocator_ifc* handle, unsigned long max,
                                                   MemMngt_Allocator_ifc* array, unsigned long* found);

// Name servers, named in the name-server naming service.
MemMngt_NameServer_ifc MemMngt_createNameServer(void* start, unsigned long size, MemMngt_LockType lockType,
                                                unsigned long nrOfElements, const char* name);
MemMngt_Status MemMngt_findNameServer(const char* name, MemMngt_NameServer_ifc* handle);
MemMngt_Status MemMngt_bindToNameServer(MemMngt_NameServer_ifc nameServer, const char* name, void* pointer);
MemMngt_Status MemMngt_unbindFromNameServer(MemMngt_NameServer_ifc nameServer, const char* name);
MemMngt_Status MemMngt_findNameFromNameServer(MemMngt_NameServer_ifc nameServer, const char* name, void** pointer);

#endif
