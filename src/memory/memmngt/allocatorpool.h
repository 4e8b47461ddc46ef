// The pool: chunks of one fixed size in memory blocks. The first block lies
// directly behind the pool object; later blocks come from a parent allocator
// when the pool runs dry, up to a fixed number of extensions. Free chunks
// form a first-in first-out list.
//
// Block: {next, last} (two pointers), count chunks of _eSize bytes, then one
// spare chunk head. _eSize is the element size rounded up to A (A for 0)
// plus the strategy's head. A free chunk holds its list link (a pointer) at
// the user pointer and 0xBEAFDEAD in its last 32-bit word; the two never
// overlap, so a second release is seen for every element size.
#ifndef KELDO_MEMORY_MEMMNGT_ALLOCATORPOOL_H
#define KELDO_MEMORY_MEMMNGT_ALLOCATORPOOL_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/memmngt.h"

namespace MemMngt {

struct PoolFreshRun;

class AllocatorPool : public StorageAllocator {
 public:
  struct MemoryBlock {
    MemoryBlock* next;
    unsigned char* last;  // the block's last chunk
  };
  struct Statistics {
    std::uint32_t chunkSize;
    std::uint32_t totalChunks;
    std::uint32_t lowestFree;
    std::uint32_t freeChunks;
    std::uint32_t nrOfIncr;
    std::uint32_t chunksPerIncr;
  };

  // Lays the first block of initialNrElem chunks behind the object (none for 0).
  // Lazy, with the fills on, a chunk of that block gets its fill, mark and link
  // when it is first handed out or a reader of free chunks needs it: the
  // memory reads the same, but untouched pages stay untouched.
  AllocatorPool(ChunkType chunkType, Allocator_ifc& alloc, unsigned long elementSize, unsigned long initialNrElem,
                unsigned short incNrElem, unsigned short incCount, bool lazy = false);
  AllocatorPool(ReconstructObject, const AllocatorPool& found);
  ~AllocatorPool() override;

  // User bytes of one chunk for an element size.
  static std::size_t elementBytes(unsigned long elementSize);
  // Bytes of a block of count chunks.
  static std::size_t blockBytes(ChunkType chunkType, unsigned long elementSize, unsigned long count);
  // Bytes of the object, rounded so the first block behind it stays aligned.
  static std::size_t objectBytes();

  MEMMNGT_STORAGE_OPERATIONS(Pool, AllocType_Pool);

  void getStatistics(AllocatorCtrl* ctrl, Statistics& stats);
  std::uint32_t getChunkSize(AllocatorCtrl*) const { return _eSize; }
  std::uint32_t getTotalChunks(AllocatorCtrl*) const { return _poolSize; }
  std::uint32_t getLowestFree(AllocatorCtrl*) const { return _lowestCnt; }
  std::uint32_t getFreeChunks(AllocatorCtrl*) const { return _currElem; }
  Status convertToIndex(AllocatorCtrl* ctrl, void* ptr, unsigned long& index);
  Status convertToPointer(AllocatorCtrl* ctrl, unsigned long index, void*& ptr);
  Status isChunkFree(AllocatorCtrl* ctrl, void* ptr, int& free);

 private:
  void extend(ChunkStrategy& cstrat, void* buffer, unsigned long initialNrElem, LockHandle* lock,
              bool lazy = false);
  void carveFresh(PoolFreshRun& run) const;
  void carveAllFresh() const;
  void layFreshHead(ChunkStrategy& cstrat, unsigned char* chunk) const;
  unsigned char* firstChunk(const MemoryBlock* block) const;
  unsigned long chunksIn(const MemoryBlock* block) const;
  unsigned char* lastWord(void* chunk) const;
  int walkForElement(const unsigned char* chunk) const;
  [[gnu::noinline]] Status takeChunk(LockHandle& lock, Options options, ChunkStrategy& cstrat, std::size_t& size,
                                     void*& chunk);
  static unsigned long headSizeOf(AllocatorCtrl* ctrl);

  std::uint32_t _eSize;
  std::uint32_t _currElem;
  std::uint32_t _lowestCnt;
  std::uint32_t _poolSize;
  std::uint16_t _incSize;
  std::uint16_t _incCnt;
  unsigned char* _head;  // link word of the first free chunk
  unsigned char* _tail;  // link word of the last free chunk
  MemoryBlock* _blocks;
  Allocator_ifc* _alloc;
};

// The statistics of a pool behind a controller.
class Pool : public StorageView<AllocatorPool> {
 public:
  using StorageView::StorageView;
  // Empty unless alloc is a controller whose storage number index is a pool.
  static Pool narrow(Allocator_ifc* alloc, unsigned long index);

  std::uint32_t getChunkSize();
  std::uint32_t getTotalChunks();
  std::uint32_t getLowestFree();
  std::uint32_t getFreeChunks();
  void getStatistics(AllocatorPool::Statistics& stats);
  Status convertToIndex(void* ptr, unsigned long& index);
  Status convertToPointer(unsigned long index, void*& ptr);
  Status isChunkFree(void* ptr, int& free);

 private:
  AllocatorPool* pool();
};

template <class View>
class SmartPointer {
 public:
  SmartPointer() = default;
  SmartPointer(const View& view) : view_m(view) {}  // NOLINT: converts as the view does
  SmartPointer& operator=(const View& view) {
    view_m = view;
    return *this;
  }
  View* operator->() { return &view_m; }
  operator void*() const { return static_cast<void*>(view_m); }

 private:
  View view_m;
};

}  // namespace MemMngt

#endif
