// Which pool a chunk belongs to, told by its address: every block a pool lays
// is registered with the pool, so a release finds its pool and the pool its
// block without walking the members of a group or the blocks of a pool.
//
// A pool whose blocks are all registered is "indexed"; for it the index is
// the whole answer. A pool taken over as found in memory is not (its blocks
// were laid by an earlier life): it keeps walking its own block list.
// The index is bookkeeping of the host, not memory of the node: it lives
// outside every allocator.
#ifndef KELDO_MEMORY_MEMMNGT_POOLBLOCKS_H
#define KELDO_MEMORY_MEMMNGT_POOLBLOCKS_H

#include <cstddef>

namespace MemMngt {

class Allocator;

namespace PoolBlocks {

// A registered block: the start of its first chunk and of its last, and the
// distance between two chunk starts.
struct Block {
  const Allocator* pool;
  const unsigned char* first;
  const unsigned char* last;
  std::size_t step;

  // Whether address is a chunk start of the block (it lies in the block).
  bool startsChunk(const void* address) const {
    return (last - static_cast<const unsigned char*>(address)) % static_cast<std::ptrdiff_t>(step) == 0;
  }
};

// A pool starting out: its earlier registrations (of an object that lived at
// the same address) are dropped and it counts as indexed.
void startPool(const Allocator* pool);
// A pool taken over as found: not indexed, nothing registered for it.
void forgetPool(const Allocator* pool);
// A block of an indexed pool; a block the index has no room for makes the
// pool not indexed.
void addBlock(const Allocator* pool, const unsigned char* first, const unsigned char* last, std::size_t step);
bool indexed(const Allocator* pool);
// The registered block whose chunk span (first up to last) holds address;
// false when none does.
bool find(const void* address, Block& block);

}  // namespace PoolBlocks

}  // namespace MemMngt

#endif
