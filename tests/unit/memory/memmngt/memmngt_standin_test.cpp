// The block allocator that stands in for the memory manager's pools and
// heaps in tests that need no memory set-up.
#include <gtest/gtest.h>

#include <cstdlib>

#include "memory/memmngt/memmngt_block.h"
#include "memory/memmngt/memmngt_flat.h"

namespace {

// A request of 112 bytes reports a size of 140, the chunk size this allocator was built with, at a
// 16-byte boundary. Once freed, the chunk is refused by a second free and by getSize, and the next
// request, even of one byte, gets the same address back. An address outside the block is refused
// with Status_NotAllowed rather than Status_Chunk_NotInUse.
TEST(BlockAllocator, SizesRoundUpToTheChunkAndReleasedChunksAreReused) {
  MemMngt::BlockAllocator alloc(4096, 140);
  void* a = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, alloc.malloc(112, a, 0, 0, nullptr));
  std::size_t size = 0;
  EXPECT_EQ(MemMngt::Status_OK, alloc.getSize(a, size, 0));
  EXPECT_EQ(140u, size);
  EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(a) % 16);
  EXPECT_TRUE(alloc.contains(a));
  ASSERT_EQ(MemMngt::Status_OK, alloc.free(a, 0, nullptr));
  EXPECT_EQ(MemMngt::Status_Chunk_NotInUse, alloc.free(a, 0, nullptr));
  EXPECT_EQ(MemMngt::Status_Chunk_NotInUse, alloc.getSize(a, size, 0));
  void* b = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, alloc.malloc(1, b, 0, 0, nullptr));
  EXPECT_EQ(a, b);
  int outside = 0;
  EXPECT_EQ(MemMngt::Status_NotAllowed, alloc.free(&outside, 0, nullptr));
}

// Each chunk costs its 16 bytes plus a 16-byte head, so 256 / 32 gives the 8 counted; the refused
// ninth call leaves the buffer null.
TEST(BlockAllocator, RefusesWhenTheBlockIsUsedUp) {
  MemMngt::BlockAllocator alloc(256, 16);
  void* p = nullptr;
  int taken = 0;
  while (alloc.malloc(16, p, 0, 0, nullptr) == MemMngt::Status_OK) ++taken;
  EXPECT_EQ(8, taken);  // 16 bytes of head with each
  EXPECT_EQ(nullptr, p);
}

// Settings add to the mask already there: Resize adds 0x20 to 0xFFFF000E, and No_ErrorHandling
// then takes 0x02 away while 0x20 stays.
TEST(BlockAllocator, DefaultOptionsCombineWithTheCallersMask) {
  MemMngt::BlockAllocator alloc(256, 16);
  EXPECT_EQ(0xFFFF000Eu, alloc.getDefaultOptions());
  alloc.setDefaultOptions(MemMngt_Option_Resize);
  EXPECT_EQ(0xFFFF002Eu, alloc.getDefaultOptions());
  alloc.setDefaultOptions(MemMngt_Option_No_ErrorHandling);
  EXPECT_EQ(0xFFFF002Cu, alloc.getDefaultOptions());
}

}  // namespace
