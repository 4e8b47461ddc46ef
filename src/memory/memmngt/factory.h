// The factory builds storage allocators and name servers inside one chunk
// of a parent allocator, each behind an A-byte prefix whose last 4 bytes are
// the type word (allocator type, chunk type, 0, 0). Objects in memory that
// outlived their builder are taken over in place by the type word
// (recovery); destroying an object gives its chunk back to the parent.
#ifndef KELDO_MEMORY_MEMMNGT_FACTORY_H
#define KELDO_MEMORY_MEMMNGT_FACTORY_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/memmngt.h"

namespace MemMngt {

class NameServer;
class NameServer_ifc;

struct ObjectType {
  AllocatorType _allocType;
  ChunkType _chunkType;
  std::uint8_t dummy[2];
};
static_assert(sizeof(ObjectType) == 4, "the type word is one 32-bit word");

class Factory {
 public:
  // Lazy: see AllocatorPool; the parent's fill then skips the first block too.
  static AllocatorPool* createPool(Allocator_ifc& alloc, ChunkType chunkType, unsigned long elementSize,
                                   unsigned long initialNrElem, unsigned short incNrElem, unsigned short incCount,
                                   ProtectionContext* protCtxt, bool lazy = false);
  // The heads of n chunks, the spare head and the block's two links.
  static unsigned long getOverheadPool(ChunkType chunkType, unsigned long n);
  static unsigned long getOverheadPoolExtend(ChunkType chunkType, unsigned long n);
  static AllocatorSemi* createSemiStatic(Allocator_ifc& alloc, ChunkType chunkType, unsigned long totalSize,
                                         ProtectionContext* protCtxt);
  static unsigned long getOverheadSemiStatic(ChunkType chunkType, unsigned long n);
  static AllocatorDynamic* createDynamic(Allocator_ifc& alloc, ChunkType chunkType, unsigned long totalSize,
                                         ProtectionContext* protCtxt);
  static unsigned long getOverheadDynamic(ChunkType chunkType, unsigned long n);
  // No type word: an OS-heap allocator cannot be recovered.
  static AllocatorOSHeap* createOSHeap(Allocator_ifc& alloc, ChunkType chunkType, unsigned long osID);
  // The prefix with the type word plus the object.
  static unsigned long sizeofPool();
  static unsigned long sizeofSemiStatic();
  static unsigned long sizeofDynamic();
  static NameServer* createNameServer(Allocator_ifc& alloc, LockType lockType, unsigned long nrOfElements,
                                      ProtectionContext* protCtxt);
  static NameServer* recoverNameServer(void* memory, Allocator_ifc* memSource, ProtectionContext* protCtxt);
  static Allocator* recoverAllocator(void* memory, Allocator_ifc* memSource, ProtectionContext* protCtxt);
  static Status destroyNameServer(Allocator_ifc& memSource, NameServer_ifc* ns, ProtectionContext* protCtxt);
  static Status destroyAllocator(Allocator_ifc& memSource, Allocator* alloc, ProtectionContext* protCtxt);
  static void* getObjectPtr(void* memory);
};

// The object behind a prefix that starts at memory.
void* getObjectPtr(void* memory);
ObjectType* getTypeInfoPtr(void* object);
AllocatorType getAllocatorType(const ObjectType* type);
ChunkType getChunkType(const ObjectType* type);

}  // namespace MemMngt

#endif
