// An allocator over one block taken from the host heap: chunks are rounded
// up to a chunk size and released chunks are kept per size for reuse. Tests
// that need no memory set-up use it; since it covers one address range, the
// owner of a pointer can be told by address.
#ifndef KELDO_MEMORY_MEMMNGT_MEMMNGT_BLOCK_H
#define KELDO_MEMORY_MEMMNGT_MEMMNGT_BLOCK_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/memmngt.h"

namespace MemMngt {

class BlockAllocator : public Allocator_ifc {
 public:
  BlockAllocator(std::size_t length, std::size_t chunkSize);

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
  unsigned long chunksInUse() const { return inUse_m; }

 private:
  struct Head;
  static constexpr unsigned sizeClasses = 64;  // exact free lists for 1..64 chunks

  Head* headOf(void* buffer) const;
  Head* takeFree(std::size_t units);
  Head* takeFresh(std::size_t units);

  unsigned char* start_m;
  std::size_t length_m;
  std::size_t chunkSize_m;
  unsigned long inUse_m = 0;
  unsigned char* fresh_m;  // first byte never handed out
  std::uint16_t defOptions_m = 0x000E;
  Head* free_m[sizeClasses + 1] = {};  // last list: larger chunks, first fit
};

}  // namespace MemMngt

#endif
