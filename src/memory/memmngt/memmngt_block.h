// An allocator over one block taken from the host heap: chunks are rounded
// up to a chunk size, released chunks are kept per size for reuse, and the
// block is never given back. It serves XAPI memory until the memory set-up
// builds the system allocators; since it covers one address range, the
// owner of a pointer can be told by address.
#ifndef KELDO_MEMORY_MEMMNGT_MEMMNGT_BLOCK_H
#define KELDO_MEMORY_MEMMNGT_MEMMNGT_BLOCK_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/memmngt.h"

namespace MemMngt {

class BlockAllocator : public Allocator_ifc {
 public:
  // maxChunkSize 0: any size; maxChunks 0: as many as fit.
  BlockAllocator(std::size_t length, std::size_t chunkSize, std::size_t maxChunkSize = 0,
                 unsigned long maxChunks = 0);
  // Takes its own block from the host heap; null when the heap has none.
  static BlockAllocator* create(std::size_t length, std::size_t chunkSize,
                                std::size_t maxChunkSize = 0, unsigned long maxChunks = 0);

  Status malloc(std::size_t size, void*& buffer, Options options, Time timeout,
                ProtectionContext* protCtxt) override;
  Status free(void* buffer, Options options, ProtectionContext* protCtxt) override;
  Status sync(void* buffer, std::size_t size, int& update, Options options) override;
  Status getSize(void* buffer, std::size_t& size, Options options) override;
  void setDefaultOptions(Options options) override;
  Options getDefaultOptions() override;
  void* getRecoverAddress() override;
  void print(Ostream& stream) const override;
  ~BlockAllocator() override;

  bool contains(const void* p) const;
  const void* start() const { return start_m; }
  std::size_t length() const { return length_m; }
  std::size_t chunkSize() const { return chunkSize_m; }
  unsigned long chunksInUse() const { return inUse_m; }
  // The pool's capacity: maxChunks, or 0 when unbounded.
  unsigned long maxChunks() const { return maxChunks_m; }

 private:
  struct Head;
  static constexpr unsigned sizeClasses = 64;  // exact free lists for 1..64 chunks

  Head* headOf(void* buffer) const;
  Head* takeFree(std::size_t units);
  Head* takeFresh(std::size_t units);

  unsigned char* start_m;
  std::size_t length_m;
  std::size_t chunkSize_m;
  std::size_t maxChunkSize_m;
  unsigned long maxChunks_m;
  unsigned long inUse_m = 0;
  unsigned char* fresh_m;  // first byte never handed out
  std::uint16_t defOptions_m = 0x000E;
  Head* free_m[sizeClasses + 1] = {};  // last list: larger chunks, first fit
};

}  // namespace MemMngt

#endif
