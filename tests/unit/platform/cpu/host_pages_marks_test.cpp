// A host block given back leaves no marks behind (platform/common/heap_marks.h):
// the allocators mark most of a block unusable, and a block the host maps at
// the same address later must not read as unusable. Built in the sanitizer
// build alone, where the cases run.
#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <cstddef>

#include "platform/common/heap_marks.h"
#include "platform/cpu/host_pages.h"

namespace {

bool usable(void* p, std::size_t n) { return __asan_region_is_poisoned(p, n) == nullptr; }

TEST(HostBlockMarks, ABlockGivenBackLeavesNoMarksForTheNextAtItsAddress) {
  // A block the host maps whole, and one smaller than a page.
  for (std::size_t length : {std::size_t{1} << 20, std::size_t{100}}) {
    SCOPED_TRACE(length);
    void* block = host_block_take(length);
    ASSERT_NE(nullptr, block);
    HEAP_MARK_UNUSABLE(block, length);
    host_block_give(block, length);
    EXPECT_TRUE(usable(block, length)) << "the address given back";
    // Most hosts hand the same address out again at once.
    void* again = host_block_take(length);
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(usable(again, length)) << (again == block ? "the same address" : "another address");
    host_block_give(again, length);
  }
}

}  // namespace
