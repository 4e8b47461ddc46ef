#include <gtest/gtest.h>

#include "platform/common/owned_mem.h"

namespace {

// Each case works in its own static block, so that the registry's state from
// one case does not disturb another.
TEST(OwnedMem, RangesAreFoundByKindAndWholeExtent) {
  static unsigned char heap[256], stack[128];
  ASSERT_TRUE(owned_mem_add(heap, sizeof heap, OWNED_ALLOCATOR));
  ASSERT_TRUE(owned_mem_add(stack, sizeof stack, OWNED_TASK_STACK));
  EXPECT_TRUE(owned_mem_contains(heap, sizeof heap));
  EXPECT_TRUE(owned_mem_contains(heap + 255, 1, OWNED_ALLOCATOR));
  EXPECT_TRUE(owned_mem_contains(heap + 10, 0, OWNED_ALLOCATOR));
  EXPECT_FALSE(owned_mem_contains(heap + 200, 57));   // runs one byte past the end
  EXPECT_FALSE(owned_mem_contains(stack, 16, OWNED_ALLOCATOR));
  EXPECT_TRUE(owned_mem_contains(stack, 16, OWNED_TASK_STACK | OWNED_NODE_RAM));
  unsigned char local = 0;
  EXPECT_FALSE(owned_mem_contains(&local, 1));
  EXPECT_FALSE(owned_mem_contains(nullptr, 1));
  EXPECT_FALSE(owned_mem_contains(reinterpret_cast<void*>(~std::uintptr_t(0) - 3), 16));
  EXPECT_TRUE(owned_mem_remove(stack));
  EXPECT_FALSE(owned_mem_contains(stack, 1));
  EXPECT_FALSE(owned_mem_remove(stack));
  EXPECT_TRUE(owned_mem_remove(heap));
}

TEST(OwnedMem, OverlapsAreRefusedAndRepeatsAccepted) {
  static unsigned char block[64];
  ASSERT_TRUE(owned_mem_add(block + 16, 32, OWNED_NODE_RAM));
  EXPECT_TRUE(owned_mem_add(block + 16, 32, OWNED_NODE_RAM));
  EXPECT_FALSE(owned_mem_add(block + 16, 32, OWNED_ALLOCATOR));
  EXPECT_FALSE(owned_mem_add(block, 17, OWNED_NODE_RAM));
  EXPECT_FALSE(owned_mem_add(block + 47, 4, OWNED_NODE_RAM));
  EXPECT_FALSE(owned_mem_add(block, 0, OWNED_NODE_RAM));
  EXPECT_TRUE(owned_mem_add(block, 16, OWNED_NODE_RAM));
  EXPECT_TRUE(owned_mem_add(block + 48, 16, OWNED_NODE_RAM));
  // Adjacent ranges stay apart: a request over both is not inside one.
  EXPECT_FALSE(owned_mem_contains(block + 8, 16));
  EXPECT_TRUE(owned_mem_contains(block + 16, 32));
  for (int at : {0, 16, 48}) EXPECT_TRUE(owned_mem_remove(block + at));
}

// The range found last is remembered; ranges added or removed around it
// move it in the table, and a removed one is not found again.
TEST(OwnedMem, LookUpsStayRightWhileTheTableChanges) {
  static unsigned char block[96];
  ASSERT_TRUE(owned_mem_add(block + 32, 32, OWNED_ALLOCATOR));
  EXPECT_TRUE(owned_mem_contains(block + 40, 1, OWNED_ALLOCATOR));
  ASSERT_TRUE(owned_mem_add(block, 32, OWNED_TASK_STACK));
  EXPECT_TRUE(owned_mem_contains(block + 40, 1, OWNED_ALLOCATOR));
  EXPECT_FALSE(owned_mem_contains(block + 8, 1, OWNED_ALLOCATOR));
  EXPECT_TRUE(owned_mem_remove(block + 32));
  EXPECT_FALSE(owned_mem_contains(block + 40, 1));
  ASSERT_TRUE(owned_mem_add(block + 64, 32, OWNED_NODE_RAM));
  EXPECT_FALSE(owned_mem_contains(block + 40, 1));
  EXPECT_TRUE(owned_mem_contains(block + 70, 1, OWNED_NODE_RAM));
  EXPECT_TRUE(owned_mem_remove(block));
  EXPECT_TRUE(owned_mem_remove(block + 64));
}

}  // namespace
