/*
 * Implements part of the flat interface. createPool builds a block allocator, and the pool queries
 * read it back through a cast that accepts only block allocators with a nonzero chunk count. A
 * fixed table of sixteen bindings keeps a caller's handle array under its name, and look-ups
 * compare names by content.
 */
#include "memory/memmngt/memmngt_flat.h"

#include <cstring>

#include "memory/memmngt/memmngt_block.h"

namespace {

// Gives null for any other allocator, and for a block allocator with no chunks; the callers then
// return 0.
MemMngt::BlockAllocator* asPool(MemMngt_Allocator_ifc alloc) {
  auto pool = dynamic_cast<MemMngt::BlockAllocator*>(alloc);
  return pool != nullptr && pool->maxChunks() != 0 ? pool : nullptr;
}

struct Binding {
  const char* name;
  MemMngt_Allocator_ifc* handles;
  int count;
};
constexpr int maxBindings = 16;
Binding bindings_g[maxBindings];

}  // namespace

MemMngt_Allocator_ifc MemMngt_createPool(MemMngt_MemoryType, MemMngt_LockType, MemMngt_ChunkType,
                                         unsigned long elementSize, unsigned long initialNrElem,
                                         std::uint16_t, std::uint16_t) {
  // A zero size or count gives null without allocating anything.
  if (elementSize == 0 || initialNrElem == 0) return nullptr;
  // Room for every element with its head, each rounded up to 16 bytes.
  std::size_t stride = (elementSize + 16 + 15) / 16 * 16;
  return MemMngt::BlockAllocator::create(stride * initialNrElem, elementSize, elementSize, initialNrElem);
}

std::uint32_t MemMngt_PoolGetChunkSize(MemMngt_Allocator_ifc alloc) {
  auto pool = asPool(alloc);
  return pool ? static_cast<std::uint32_t>(pool->chunkSize()) : 0;
}

std::uint32_t MemMngt_PoolGetTotalChunks(MemMngt_Allocator_ifc alloc) {
  auto pool = asPool(alloc);
  return pool ? static_cast<std::uint32_t>(pool->maxChunks()) : 0;
}

std::uint32_t MemMngt_PoolGetFreeChunks(MemMngt_Allocator_ifc alloc) {
  auto pool = asPool(alloc);
  return pool ? static_cast<std::uint32_t>(pool->maxChunks() - pool->chunksInUse()) : 0;
}

void MemMngt_addToNameServer(const char* name, MemMngt_Allocator_ifc* handles, int count) {
  if (name == nullptr || handles == nullptr) return;
  for (Binding& b : bindings_g) {
    // When the name is already bound, or all 16 slots are full, the table stays unchanged and no
    // error is given.
    if (b.name != nullptr && std::strcmp(b.name, name) == 0) return;  // no duplicates
    if (b.name == nullptr) {
      b = Binding{name, handles, count};
      return;
    }
  }
}

// Name goes straight to strcmp, so it must not be null.
bool MemMngt_findBinding(const char* name, MemMngt_Allocator_ifc** handles, int* count) {
  for (const Binding& b : bindings_g) {
    if (b.name != nullptr && std::strcmp(b.name, name) == 0) {
      *handles = b.handles;
      *count = b.count;
      return true;
    }
  }
  return false;
}
