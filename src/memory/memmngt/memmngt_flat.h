// The flat face of the memory manager, for callers that do not use its
// classes (XAPI memory and buffers): opaque handles and exported constants.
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

// A pool of initialNrElem chunks of elementSize bytes. Until the memory
// set-up builds the system pools, each pool is a block allocator over one host
// block (memmngt_block.h); the growth arguments are not used.
MemMngt_Allocator_ifc MemMngt_createPool(MemMngt_MemoryType memType, MemMngt_LockType lockType,
                                         MemMngt_ChunkType chunkType, unsigned long elementSize,
                                         unsigned long initialNrElem, std::uint16_t incNrElem,
                                         std::uint16_t incCount);
// Pool statistics; 0 for a handle that is no pool.
std::uint32_t MemMngt_PoolGetChunkSize(MemMngt_Allocator_ifc alloc);
std::uint32_t MemMngt_PoolGetTotalChunks(MemMngt_Allocator_ifc alloc);
std::uint32_t MemMngt_PoolGetFreeChunks(MemMngt_Allocator_ifc alloc);

// Binds an array of allocators under a name. Until the name server exists the
// binding is only kept in a small table that MemMngt_findBinding reads.
void MemMngt_addToNameServer(const char* name, MemMngt_Allocator_ifc* handles, int count);
// The array and count bound under name; false when the name is not bound.
bool MemMngt_findBinding(const char* name, MemMngt_Allocator_ifc** handles, int* count);

#endif
