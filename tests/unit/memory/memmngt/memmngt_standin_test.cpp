// The block allocator that stands in for the memory manager's pools and
// heaps, and the flat pool and naming calls over it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "memory/memmngt/memmngt_block.h"
#include "memory/memmngt/memmngt_flat.h"

namespace {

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

TEST(BlockAllocator, RefusesWhenTheBlockIsUsedUp) {
  MemMngt::BlockAllocator alloc(256, 16);
  void* p = nullptr;
  int taken = 0;
  while (alloc.malloc(16, p, 0, 0, nullptr) == MemMngt::Status_OK) ++taken;
  EXPECT_EQ(8, taken);  // 16 bytes of head with each
  EXPECT_EQ(nullptr, p);
}

TEST(BlockAllocator, DefaultOptionsCombineWithTheCallersMask) {
  MemMngt::BlockAllocator alloc(256, 16);
  EXPECT_EQ(0xFFFF000Eu, alloc.getDefaultOptions());
  alloc.setDefaultOptions(MemMngt_Option_Resize);
  EXPECT_EQ(0xFFFF002Eu, alloc.getDefaultOptions());
  alloc.setDefaultOptions(MemMngt_Option_No_ErrorHandling);
  EXPECT_EQ(0xFFFF002Cu, alloc.getDefaultOptions());
}

TEST(StandInPool, HoldsItsElementsAndCountsThem) {
  MemMngt_Allocator_ifc pool = MemMngt_createPool(MemMngt_MemoryType_Normal, MemMngt_LockType_Intr,
                                                  MemMngt_ChunkType_Raw, 44, 2, 0, 0);
  ASSERT_NE(nullptr, pool);
  EXPECT_EQ(2u, MemMngt_PoolGetTotalChunks(pool));
  void *a = nullptr, *b = nullptr, *c = nullptr;
  EXPECT_EQ(MemMngt::Status_TooBig, pool->malloc(45, a, 0, 0, nullptr));
  ASSERT_EQ(MemMngt::Status_OK, pool->malloc(44, a, 0, 0, nullptr));
  ASSERT_EQ(MemMngt::Status_OK, pool->malloc(10, b, 0, 0, nullptr));
  EXPECT_EQ(MemMngt::Status_Empty, pool->malloc(10, c, 0, 0, nullptr));
  EXPECT_EQ(0u, MemMngt_PoolGetFreeChunks(pool));
  pool->free(a, 0, nullptr);
  EXPECT_EQ(1u, MemMngt_PoolGetFreeChunks(pool));
  std::size_t size = 0;
  pool->getSize(b, size, 0);
  EXPECT_EQ(44u, size);

  MemMngt::BlockAllocator heap(256, 16);
  EXPECT_EQ(0u, MemMngt_PoolGetTotalChunks(&heap));  // no pool
  pool->~Allocator_ifc();  // made in host memory by BlockAllocator::create
  std::free(pool);
}

TEST(StandInNaming, BindsANameOnce) {
  MemMngt_Allocator_ifc first[2] = {};
  MemMngt_Allocator_ifc second[3] = {};
  MemMngt_addToNameServer("pools", first, 2);
  MemMngt_addToNameServer("pools", second, 3);
  MemMngt_Allocator_ifc* found = nullptr;
  int count = 0;
  ASSERT_TRUE(MemMngt_findBinding("pools", &found, &count));
  EXPECT_EQ(first, found);
  EXPECT_EQ(2, count);
  EXPECT_FALSE(MemMngt_findBinding("other", &found, &count));
}

}  // namespace
