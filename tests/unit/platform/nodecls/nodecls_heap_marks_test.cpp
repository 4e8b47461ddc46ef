// The node's heap under AddressSanitizer: a write past a block the node's new
// handed out, or a read of a block after its delete, is reported as it would
// be for host memory, for blocks of the XAPI pools and of the heap behind
// them alike. Built in the sanitizer build alone: elsewhere the node's heap
// carries no marks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "platform/xapi/xapi_memory.h"
#include "unit/platform/xapi/xapi_test_support.h"

namespace {

// A block of the pools and one of the heap.
const std::size_t sizes[] = {24, 5000};

volatile char* at(std::uintptr_t address) { return reinterpret_cast<volatile char*>(address); }

class NodeHeapMarks : public testing::Test {
 protected:
  void SetUp() override { xt::allowOsCalls(true); }
  void TearDown() override { xt::allowOsCalls(false); }
};

TEST_F(NodeHeapMarks, AWriteOneBytePastABlockIsReported) {
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    char* block = new char[size];
    ASSERT_TRUE(xm_ismem(block));
    const auto end = reinterpret_cast<std::uintptr_t>(block) + size;
    EXPECT_DEATH(*at(end) = 1, "AddressSanitizer: use-after-poison.*WRITE of size 1");
    delete[] block;
  }
}

TEST_F(NodeHeapMarks, AReadOfABlockAfterItsDeleteIsReported) {
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    char* block = new char[size];
    ASSERT_TRUE(xm_ismem(block));
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    delete[] block;
    EXPECT_DEATH(static_cast<void>(*at(address + size / 2)), "AddressSanitizer: use-after-poison.*READ of size 1");
  }
}

}  // namespace
