// The file system's own small memory under AddressSanitizer: a write past a
// block it handed out, or a read of a block after its free, is reported as it
// would be for host memory. Built in the sanitizer build alone, where the
// cases run.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "platform/fshost/fs_extmem.h"

namespace {

// A block with rounding behind it, and one the next head follows at once.
const unsigned sizes[] = {10, 32};

volatile char* at(std::uintptr_t address) { return reinterpret_cast<volatile char*>(address); }

TEST(ExtraMemoryMarks, AWriteOneBytePastABlockIsReported) {
  for (unsigned size : sizes) {
    SCOPED_TRACE(size);
    void* block = fs_alloc(size);
    ASSERT_NE(nullptr, block);
    const auto end = reinterpret_cast<std::uintptr_t>(block) + size;
    EXPECT_DEATH(*at(end) = 1, "AddressSanitizer: use-after-poison.*WRITE of size 1");
    fs_free(block);
  }
}

TEST(ExtraMemoryMarks, AReadOfABlockAfterItsFreeIsReported) {
  for (unsigned size : sizes) {
    SCOPED_TRACE(size);
    void* block = fs_alloc(size);
    ASSERT_NE(nullptr, block);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    fs_free(block);
    EXPECT_DEATH(static_cast<void>(*at(address + size / 2)), "AddressSanitizer: use-after-poison.*READ of size 1");
  }
}

}  // namespace
