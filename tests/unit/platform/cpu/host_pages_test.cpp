// Fresh memory mapped ahead of a walk's fill: which pages a call maps, seen
// through the host's residency map of a mapping no one has touched.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/cpu/host_pages.h"

namespace {

// Four stretches of fresh memory on a stretch boundary.
class HostPages : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::size_t span = 5 * host_pages_stretch;
    raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, raw);
    const auto a = reinterpret_cast<std::uintptr_t>(raw);
    base = reinterpret_cast<unsigned char*>((a + host_pages_stretch - 1) / host_pages_stretch * host_pages_stretch);
    // A host without the call maps nothing ahead (the fill takes its faults).
    if (madvise(base + 4 * host_pages_stretch, 4096, 23 /* MADV_POPULATE_WRITE */) != 0) GTEST_SKIP();
  }
  void TearDown() override { munmap(raw, 5 * host_pages_stretch); }
  // The resident pages of stretch n.
  std::size_t resident(std::size_t n) const {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> map(host_pages_stretch / page);
    if (mincore(base + n * host_pages_stretch, host_pages_stretch, map.data()) != 0) return ~std::size_t{0};
    std::size_t count = 0;
    for (unsigned char m : map) count += m & 1;
    return count;
  }
  std::size_t pages() const { return host_pages_stretch / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
  unsigned char* at(std::size_t stretch, std::size_t offset) const {
    return base + stretch * host_pages_stretch + offset;
  }
  void* raw = nullptr;
  unsigned char* base = nullptr;
};

// A walk down: a piece within the stretch already reached maps nothing; one
// that reaches into the stretch below maps that stretch down to low.
TEST_F(HostPages, AWalkDownMapsEachStretchItReaches) {
  unsigned char* const low = at(0, 100);
  unsigned char* const high = at(4, 0);
  host_pages_populate_stretches(at(3, 2000), at(3, 1000), at(3, 2000), low, high);
  EXPECT_EQ(0u, resident(3));
  host_pages_populate_stretches(at(3, 1000), at(2, 5000), at(3, 1000), low, high);
  EXPECT_EQ(pages(), resident(2));
  EXPECT_EQ(0u, resident(1));
  host_pages_populate_stretches(at(1, 0), at(0, 200), at(1, 0), low, high);
  EXPECT_EQ(pages() - 1, resident(0)) << "the page holding low is not whole";
}

// A walk up maps the stretch it reaches into, up to high.
TEST_F(HostPages, AWalkUpMapsEachStretchItReaches) {
  unsigned char* const low = at(1, 0);
  unsigned char* const high = at(2, 8192);
  host_pages_populate_stretches(at(1, 0) - 1, at(1, 0), at(1, 300), low, high);
  EXPECT_EQ(pages(), resident(1));
  host_pages_populate_stretches(at(2, 0) - 1, at(2, 0), at(2, 300), low, high);
  EXPECT_EQ(8192 / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), resident(2));
}

}  // namespace
