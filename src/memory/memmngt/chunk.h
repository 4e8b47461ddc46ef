// Chunk strategies: what the memory manager keeps inside each chunk besides
// the user's bytes. Raw keeps nothing; BC keeps a guarded head and, for a
// chunk longer than asked, a trailer that lets overruns and double releases
// be found; CRC16 keeps a head with a 16-bit checksum of the user data.
//
// BC and CRC16 heads take A bytes (memmngt_layout.h): the 32-bit head word
// first, then zeroes. The BC trailer: a tail guard at the used size S
// rounded down to 4 (when it is below the last word) and S itself in the
// chunk's last word (chunk size G rounded down to 4, minus 4).
#ifndef KELDO_MEMORY_MEMMNGT_CHUNK_H
#define KELDO_MEMORY_MEMMNGT_CHUNK_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/memmngt.h"

namespace MemMngt {

// BC head word.
constexpr std::uint32_t bcGuard = 0xFA00000Au;          // bits 31..27, 25, 3, 1
constexpr std::uint32_t bcAllocated = 1u << 23;
constexpr std::uint32_t bcTrailer = 1u << 22;
constexpr std::uint32_t bcResize = 1u << 21;
constexpr std::uint32_t bcMark = 1u << 20;
constexpr std::uint32_t bcOwnerMask = 0xFFFFu << 4;
constexpr std::uint32_t bcAdvice = 1u;
constexpr std::uint32_t bcKeptOnAllocate = 0x00E00000u;  // bits 21..23 of the previous head
// CRC16 head word.
constexpr std::uint32_t crcMark = 1u << 31;
constexpr std::uint32_t crcOwnerMask = 0x7FFFu << 16;
constexpr std::uint32_t crcValueMask = 0xFFFFu;

// The raw strategy, and the base of the others.
class ChunkStrategy {
 public:
  virtual ~ChunkStrategy() = default;
  virtual unsigned long getHeadSize() const { return 0; }
  virtual unsigned long getTailSize() const { return 0; }
  // The head of a chunk that is not handed out.
  virtual void initialize(void* /*chunk*/, std::size_t /*size*/) {}
  // chunk receives the user pointer; size the chunk's size.
  virtual Status allocate(Allocator& allocator, Options options, LockHandle& lock, std::size_t& size,
                          void*& chunk);
  virtual Status free(Allocator& allocator, LockHandle& lock, void* chunk, Options options, std::size_t& size);
  virtual Status sync(Allocator& allocator, LockHandle& lock, void* chunk, std::size_t size, int& update);
  virtual Status getSize(Allocator& allocator, LockHandle& lock, void* chunk, std::size_t& size);
  virtual void setOwner(void* /*chunk*/, unsigned long /*size*/) {}
  virtual unsigned long getOwner(void* /*chunk*/) { return 0; }
  virtual void mark(void* /*chunk*/) {}
  virtual void unmark(void* /*chunk*/) {}
  virtual int isMarked(void* /*chunk*/) { return 0; }
  // True when the head itself tells a handed-out chunk from a free one and
  // the release has checked it: the storage allocator then must not judge
  // from words the user owns.
  virtual bool checksRelease() const { return false; }
};

typedef ChunkStrategy ChunkStrategy_Raw;

class ChunkStrategy_BC : public ChunkStrategy {
 public:
  unsigned long getHeadSize() const override;
  void initialize(void* chunk, std::size_t size) override;
  Status allocate(Allocator& allocator, Options options, LockHandle& lock, std::size_t& size,
                  void*& chunk) override;
  Status free(Allocator& allocator, LockHandle& lock, void* chunk, Options options, std::size_t& size) override;
  Status getSize(Allocator& allocator, LockHandle& lock, void* chunk, std::size_t& size) override;
  void setOwner(void* chunk, unsigned long size) override;
  unsigned long getOwner(void* chunk) override;
  void mark(void* chunk) override;
  void unmark(void* chunk) override;
  int isMarked(void* chunk) override;
  bool checksRelease() const override { return true; }

 private:
  // Checks the chunk at the user pointer as release and size query do;
  // OK gives its head, its size G and its used size U.
  Status checkInUse(Allocator& allocator, LockHandle& lock, void* chunk, std::uint32_t minUsed,
                    unsigned char*& head, std::size_t& granted, std::size_t& used);
};

class ChunkStrategy_CRC16 : public ChunkStrategy {
 public:
  unsigned long getHeadSize() const override;
  void initialize(void* chunk, std::size_t size) override;
  Status allocate(Allocator& allocator, Options options, LockHandle& lock, std::size_t& size,
                  void*& chunk) override;
  Status free(Allocator& allocator, LockHandle& lock, void* chunk, Options options, std::size_t& size) override;
  Status sync(Allocator& allocator, LockHandle& lock, void* chunk, std::size_t size, int& update) override;
  void setOwner(void* chunk, unsigned long size) override;
  unsigned long getOwner(void* chunk) override;
  void mark(void* chunk) override;
  void unmark(void* chunk) override;
  int isMarked(void* chunk) override;
};

class ChunkManager {
 public:
  // The strategies live for the whole process, never destroyed at exit.
  static void init();
  // 1 raw, 2 BC, 3 CRC16; anything else is reported and answered raw.
  static ChunkStrategy* getStrategy(ChunkType type);
  // The head size of a chunk type's strategy, without a report.
  static unsigned long headSize(ChunkType type);
};

// The memory-advice hook: nothing to advise on this host.
void memmngt_adviseMemory(void* chunk, std::size_t size, int use);

}  // namespace MemMngt

#endif
