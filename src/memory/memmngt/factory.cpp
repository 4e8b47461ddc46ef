/*
 * Builds storage allocators and name servers in place inside one chunk taken from a parent
 * allocator. takeChunk takes the bytes, zeroes the prefix, writes the type word just before the
 * object and hands back the object's place, where placement new builds the object. The overhead
 * functions give the bytes that chunk heads and bookkeeping add for n chunks, so callers can size
 * a request. Recovery reads the type word at an object's place and rebuilds the object over the
 * values it finds there. Destroying runs the destructor and frees the chunk that starts
 * objectPrefix bytes before the object.
 */
#include "memory/memmngt/factory.h"

#include <cstring>
#include <new>

#include "memory/memmngt/allocatordynamic.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/allocatorsemi.h"
#include "memory/memmngt/chunk.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/nameserver.h"
#include "memory/memmngt/protection.h"
#include "memory/memmngt/tracedebug.h"

namespace MemMngt {

namespace {

// Added to every request takeChunk makes of the parent, together with the caller's own options.
constexpr Options noOwner = 0x00400000;  // MemMngt_Option_No_RecordOwner

template <class T>
constexpr std::size_t objectBytes() {
  // Rounding to A makes the managed area that each create places right behind the object start
  // A-aligned.
  return roundUpA(sizeof(T));
}

// A parent chunk with the prefix written; the object's place, null without memory.
void* takeChunk(Allocator_ifc& alloc, std::size_t size, AllocatorType type, ChunkType chunkType,
                ProtectionContext* protCtxt, Options options = 0) {
  void* chunk = nullptr;
  // A failing status and a null result both give null, so callers only test for null.
  if (alloc.malloc(size, chunk, noOwner | options, 0, protCtxt) != Status_OK || chunk == nullptr) return nullptr;
  // Only the prefix is cleared, so the two spare bytes of the type word are 0; the rest of the
  // chunk keeps whatever the parent left there.
  std::memset(chunk, 0, objectPrefix);
  void* object = getObjectPtr(chunk);
  ObjectType* word = getTypeInfoPtr(object);
  word->_allocType = type;
  word->_chunkType = chunkType;
  return object;
}

// The inverse of getObjectPtr: chunkOf(getObjectPtr(c)) is c.
void* chunkOf(void* object) { return bytes(object) - objectPrefix; }

// The Kind at memory built again over the values it holds. They are copied
// out first: the object built there starts without values of its own,
// whatever its memory held. The copy is never destroyed, so it gives back
// nothing the object owns.
template <class Kind>
Kind* rebuildAsFound(void* memory) {
  alignas(Kind) unsigned char room[sizeof(Kind)];
  // The copy must be taken before the next line's constructor starts writing into the memory it
  // reads from.
  const Kind* found = new (room) Kind(*static_cast<const Kind*>(memory));
  return new (memory) Kind(ReconstructObject(), *found);
}

// The allocation fill a lazy pool's chunk was taken without, on all but the
// first block (the pool's own fill covers that): the prefix, the object and
// what lies behind the block.
void fillAroundBlock(Allocator_ifc& alloc, void* object, std::size_t size) {
  std::size_t usable = 0;
  unsigned char* chunk = bytes(chunkOf(object));
  // When the size query fails or reports less than was asked, usable becomes size, so the second
  // fill is empty.
  if (alloc.getSize(chunk, usable, 0) != Status_OK || usable < size) usable = size;
  // block is the pool's first block, which starts right behind the pool object.
  unsigned char* block = bytes(object) + AllocatorPool::objectBytes();
  // Fills the prefix and the pool object in 4-byte words, up to the block.
  memmngt_fillMemory(chunk, patternUsed, static_cast<unsigned long>((block - chunk) / 4));
  // size counts from the chunk start, so this fills the slack past the request: size 200 with
  // usable 208 fills 2 words.
  memmngt_fillMemory(chunk + size, patternUsed, static_cast<unsigned long>((usable - size) / 4));
}

void protectChunk(void* object, Allocator_ifc* memSource, ProtectionContext* protCtxt) {
  // Without a source or a context the chunk stays unprotected.
  if (memSource == nullptr || protCtxt == nullptr) return;
  std::size_t size = 0;
  memSource->getSize(chunkOf(object), size, 0);
  // The region is the whole chunk, prefix included, at the size the source reports.
  protCtxt->addRegion(chunkOf(object), size, ProtectionContext::Mode_ReadWrite);
}

}  // namespace

void* getObjectPtr(void* memory) { return bytes(memory) + objectPrefix; }
// The type word is the last 4 bytes of the prefix, directly before the object.
ObjectType* getTypeInfoPtr(void* object) { return reinterpret_cast<ObjectType*>(bytes(object) - sizeof(ObjectType)); }
AllocatorType getAllocatorType(const ObjectType* type) { return type->_allocType; }
ChunkType getChunkType(const ObjectType* type) { return type->_chunkType; }
void* Factory::getObjectPtr(void* memory) { return MemMngt::getObjectPtr(memory); }

// The pool's object size comes from AllocatorPool itself, not from objectBytes.
unsigned long Factory::sizeofPool() { return objectPrefix + AllocatorPool::objectBytes(); }
unsigned long Factory::sizeofSemiStatic() { return objectPrefix + objectBytes<AllocatorSemi>(); }
unsigned long Factory::sizeofDynamic() { return objectPrefix + objectBytes<AllocatorDynamic>(); }

unsigned long Factory::getOverheadPool(ChunkType chunkType, unsigned long n) {
  unsigned long head = ChunkManager::headSize(chunkType);
  // One head per chunk plus one spare head; with the raw strategy the head size is 0, so only
  // poolBlockLinks remains.
  return n * head + head + poolBlockLinks;
}

// Each extension is sized exactly like the first block.
unsigned long Factory::getOverheadPoolExtend(ChunkType chunkType, unsigned long n) {
  return getOverheadPool(chunkType, n);
}

unsigned long Factory::getOverheadSemiStatic(ChunkType chunkType, unsigned long n) {
  unsigned long head = ChunkManager::headSize(chunkType);
  // This is (n + 1) slots with a head each: n = 3 gives 4 * (head + semiSlot).
  return n * (head + semiSlot) + head + semiSlot;
}

unsigned long Factory::getOverheadDynamic(ChunkType chunkType, unsigned long n) {
  // Each chunk costs a head and a block header; the heap also needs one more header and a final
  // block.
  return n * (ChunkManager::headSize(chunkType) + heapBlockHeader) + heapBlockHeader + heapFinalBlock;
}

AllocatorPool* Factory::createPool(Allocator_ifc& alloc, ChunkType chunkType, unsigned long elementSize,
                                   unsigned long initialNrElem, unsigned short incNrElem, unsigned short incCount,
                                   ProtectionContext* protCtxt, bool lazy) {
  std::size_t size = getOverheadPool(chunkType, initialNrElem) +
                     initialNrElem * AllocatorPool::elementBytes(elementSize) + sizeofPool();
  // A lazy pool needs elements to start with and checkReleasedWrites on; otherwise it is filled
  // eagerly.
  lazy = lazy && initialNrElem != 0 && TraceDebug::checkReleasedWrites != 0;
  // A lazy chunk is taken without the parent's fill; fillAroundBlock then fills everything but the
  // first block, which the pool fills itself.
  const Options taking = lazy ? MemMngt_Option_NoFill | takerLaysOut : 0;
  void* object = takeChunk(alloc, size, AllocType_Pool, chunkType, protCtxt, taking);
  if (object == nullptr) return nullptr;
  if (lazy) fillAroundBlock(alloc, object, size);
  return new (object) AllocatorPool(chunkType, alloc, elementSize, initialNrElem, incNrElem, incCount, lazy);
}

AllocatorSemi* Factory::createSemiStatic(Allocator_ifc& alloc, ChunkType chunkType, unsigned long totalSize,
                                         ProtectionContext* protCtxt) {
  // The area is rounded up to A and sits right behind the object.
  std::size_t area = roundUpA(totalSize);
  void* object = takeChunk(alloc, sizeofSemiStatic() + area, AllocType_SemiStatic, chunkType, protCtxt);
  if (object == nullptr) return nullptr;
  return new (object) AllocatorSemi(chunkType, bytes(object) + objectBytes<AllocatorSemi>(), area);
}

AllocatorDynamic* Factory::createDynamic(Allocator_ifc& alloc, ChunkType chunkType, unsigned long totalSize,
                                         ProtectionContext* protCtxt) {
  std::size_t area = roundUpA(totalSize);
  // A heap smaller than heapMinArea is raised to it.
  if (area < heapMinArea) area = heapMinArea;
  void* object = takeChunk(alloc, sizeofDynamic() + area, AllocType_Dynamic, chunkType, protCtxt);
  if (object == nullptr) return nullptr;
  return new (object) AllocatorDynamic(chunkType, bytes(object) + objectBytes<AllocatorDynamic>(), area);
}

AllocatorOSHeap* Factory::createOSHeap(Allocator_ifc& alloc, ChunkType chunkType, unsigned long osID) {
  void* chunk = nullptr;
  // Taken without a prefix, owner option or protection, so the object sits at the chunk's start.
  if (alloc.malloc(sizeof(AllocatorOSHeap), chunk, 0, 0, nullptr) != Status_OK || chunk == nullptr) return nullptr;
  return new (chunk) AllocatorOSHeap(chunkType, osID);
}

NameServer* Factory::createNameServer(Allocator_ifc& alloc, LockType lockType, unsigned long nrOfElements,
                                      ProtectionContext* protCtxt) {
  std::size_t size = objectPrefix + NameServer::recordBytes(nrOfElements);
  // A name server always uses the raw chunk strategy.
  void* object = takeChunk(alloc, size, AllocType_NameServer, ChunkType_Raw, protCtxt);
  if (object == nullptr) return nullptr;
  return new (object) NameServer(static_cast<int>(nrOfElements), lockType);
}

NameServer* Factory::recoverNameServer(void* memory, Allocator_ifc* memSource, ProtectionContext* protCtxt) {
  // memory is the object's place; the type word 4 bytes below it has to name a name server.
  if (getAllocatorType(getTypeInfoPtr(memory)) != AllocType_NameServer) return nullptr;
  // The record must be sound as found, before a new lock and CRC go into it.
  if (!NameServer::recordSound(memory)) return nullptr;
  NameServer* ns = rebuildAsFound<NameServer>(memory);
  protectChunk(memory, memSource, protCtxt);
  return ns;
}

Allocator* Factory::recoverAllocator(void* memory, Allocator_ifc* memSource, ProtectionContext* protCtxt) {
  AllocatorType type = getAllocatorType(getTypeInfoPtr(memory));
  // Only pool, dynamic and semi-static allocators carry a type word this accepts, so the default
  // case below is semi-static.
  if (type != AllocType_Pool && type != AllocType_Dynamic && type != AllocType_SemiStatic) return nullptr;
  protectChunk(memory, memSource, protCtxt);
  switch (type) {
    case AllocType_Pool: return rebuildAsFound<AllocatorPool>(memory);
    case AllocType_Dynamic: return rebuildAsFound<AllocatorDynamic>(memory);
    default: return rebuildAsFound<AllocatorSemi>(memory);
  }
}

Status Factory::destroyNameServer(Allocator_ifc& memSource, NameServer_ifc* ns, ProtectionContext* protCtxt) {
  ns->~NameServer_ifc();
  // ns must be the object built behind the prefix, since the chunk is computed back from it.
  return memSource.free(chunkOf(ns), 0, protCtxt);
}

Status Factory::destroyAllocator(Allocator_ifc& memSource, Allocator* alloc, ProtectionContext* protCtxt) {
  // The object's start is read before the destructor runs, as it is needed after it.
  void* object = alloc->getStartAddress();
  alloc->~Allocator();
  return memSource.free(chunkOf(object), 0, protCtxt);
}

}  // namespace MemMngt
