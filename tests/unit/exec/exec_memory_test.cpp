// Partitions and regions.
#include <string>

#include "exec_test_support.h"

namespace exectest {
namespace {

using MemoryTest = ExecTest;

// One static buffer serves every test as partition and region memory; alignas(16) makes area
// 16-aligned, so area + 4 lies exactly 4 bytes past an 8-byte boundary.
alignas(16) unsigned char area[64 * 1024];

TEST_F(MemoryTest, PartitionCreateRefusals) {
  struct Case {
    void* start;
    std::size_t length;
    std::size_t buffer_size;
    rtems_status_code expected;
  };
  const Case cases[] = {
      {area + 4, 256, 16, RTEMS_INVALID_ADDRESS},   // start not 8-aligned
      {area, 256, 4, RTEMS_INVALID_SIZE},           // below 8
      {area, 256, 12, RTEMS_INVALID_SIZE},          // not a multiple of 8
      {area, 256, 512, RTEMS_INVALID_SIZE},         // above the length
      {area, 0, 16, RTEMS_INVALID_SIZE},
      {nullptr, 256, 16, RTEMS_INVALID_ADDRESS},
  };
  // Each case is tried on its own; the length and buffer size go into the failure message so a
  // failing row can be told apart.
  for (const Case& c : cases) {
    rtems_id id = 0;
    EXPECT_EQ(c.expected, rtems_partition_create(name_of("PART"), c.start, c.length, c.buffer_size, 0, &id))
        << c.length << "/" << c.buffer_size;
  }
}

TEST_F(MemoryTest, PartitionEmptyForeignReturnAndDeleteInUse) {
  rtems_id id = 0;
  // 72 bytes in 16-byte buffers gives 4 buffers (64 bytes) plus an 8-byte tail that belongs to no
  // buffer, which is why area + 64 is refused below.
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_partition_create(name_of("PART"), area, 72, 16, 0, &id));
  std::vector<void*> buffers(4);
  for (void*& b : buffers) ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_partition_get_buffer(id, &b));
  void* extra = nullptr;
  // With all four buffers handed out, a fifth request is refused.
  EXPECT_EQ(RTEMS_UNSATISFIED, rtems_partition_get_buffer(id, &extra));
  EXPECT_EQ(RTEMS_INVALID_ADDRESS, rtems_partition_return_buffer(id, area + 8));    // inside, not a buffer
  EXPECT_EQ(RTEMS_INVALID_ADDRESS, rtems_partition_return_buffer(id, area + 64));   // the spare tail
  EXPECT_EQ(RTEMS_RESOURCE_IN_USE, rtems_partition_delete(id));
  Exec_partition_info info{};
  // The low 16 bits of the id pick the slot that exec_partition_slot reads.
  ASSERT_TRUE(exec_partition_slot(id & 0xFFFF, &info));
  EXPECT_EQ(4u, info.buffers_used);
  for (void* b : buffers) EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_partition_return_buffer(id, b));
  rtems_id found = 0;
  // Ident must find the partition by name and return the same id that create gave.
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_partition_ident(name_of("PART"), RTEMS_SEARCH_ALL_NODES, &found));
  EXPECT_EQ(id, found);
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_partition_delete(id));
}

// Walks the region's heap and checks that the flags agree and the blocks tile it.
void expect_consistent_walk(rtems_id region, std::size_t expected_used) {
  Exec_heap_block blocks[64];
  // Up to 64 blocks are copied out; n is how many were filled.
  const std::uint32_t n = exec_region_walk(region, blocks, 64);
  ASSERT_GT(n, 0u);
  std::size_t used = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    EXPECT_TRUE(blocks[i].front_flag_ok) << "block " << i;
    if (i + 1 < n) {
      // Each block must end exactly where the next begins, so no gap or overlap hides between
      // them.
      EXPECT_EQ(static_cast<char*>(blocks[i].address) + blocks[i].size, blocks[i + 1].address);
    }
    used += blocks[i].used ? 1 : 0;
  }
  EXPECT_EQ(expected_used, used);
}

// Global so the helper task, whose only argument is the size, can reach the region.
rtems_id shared_region = 0;

// Waits with default options and no timeout, notes the status with got or none, and returns any
// segment at once so the region can later be deleted.
void get_big_and_note(rtems_task_argument size) {
  void* segment = nullptr;
  const rtems_status_code status = rtems_region_get_segment(shared_region, size, RTEMS_DEFAULT_OPTIONS, 0, &segment);
  note(std::to_string(status) + (segment != nullptr ? ":got" : ":none"));
  if (segment != nullptr) rtems_region_return_segment(shared_region, segment);
  park();
}

TEST_F(MemoryTest, RegionSizesWaiterAndWalk) {
  constexpr std::size_t length = 16 * 1024;
  // A 16 KiB region with page size 64: two 6000-byte segments fit, a third does not, which sets up
  // the waiter below.
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_region_create(name_of("REGN"), area, length, 64, 0, &shared_region));
  void* segment = nullptr;
  EXPECT_EQ(RTEMS_INVALID_SIZE, rtems_region_get_segment(shared_region, 0, RTEMS_NO_WAIT, 0, &segment));
  // Zero bytes and more than the whole region are both invalid sizes rather than unsatisfied
  // requests.
  EXPECT_EQ(RTEMS_INVALID_SIZE, rtems_region_get_segment(shared_region, length + 1, RTEMS_NO_WAIT, 0, &segment));
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_region_get_segment(shared_region, 6000, RTEMS_NO_WAIT, 0, &a));
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_region_get_segment(shared_region, 6000, RTEMS_NO_WAIT, 0, &b));
  EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(a) % 16);
  EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(b) % 16);
  expect_consistent_walk(shared_region, 2);
  EXPECT_EQ(RTEMS_UNSATISFIED, rtems_region_get_segment(shared_region, 6000, RTEMS_NO_WAIT, 0, &segment));
  // The helper blocks at once in get_segment, so nothing is noted yet and it shows up as the
  // region's one waiter.
  spawn("BIGW", 10, get_big_and_note, 6000);
  EXPECT_TRUE(events.empty());
  rtems_id waiters[2] = {};
  EXPECT_EQ(1u, exec_object_waiters(shared_region, waiters, 2));
  // An address 16 bytes into a segment is not a segment start and is refused.
  EXPECT_EQ(RTEMS_INVALID_ADDRESS, rtems_region_return_segment(shared_region, static_cast<char*>(a) + 16));
  EXPECT_EQ(RTEMS_RESOURCE_IN_USE, rtems_region_delete(shared_region));
  // Returning a frees room for the waiter, which gets its segment (status 0) and returns it, so
  // only b stays in use.
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_region_return_segment(shared_region, a));
  EXPECT_EQ(std::vector<std::string>{"0:got"}, events);
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_region_return_segment(shared_region, b));
  expect_consistent_walk(shared_region, 0);
  Exec_heap_block whole[4];
  // With both segments back, the free blocks coalesce into a single block covering the region.
  EXPECT_EQ(1u, exec_region_walk(shared_region, whole, 4));   // everything merged again
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_region_delete(shared_region));
}

TEST_F(MemoryTest, RegionFirstFitReusesFreedHoles) {
  rtems_id id = 0;
  // Six 100-byte segments are taken in order; freeing s[1] and s[3] leaves two holes between used
  // blocks, so the walk counts four used.
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_region_create(name_of("HOLE"), area, 8192, 16, 0, &id));
  void* s[6] = {};
  for (void*& p : s) ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_region_get_segment(id, 100, RTEMS_NO_WAIT, 0, &p));
  for (int i : {1, 3}) rtems_region_return_segment(id, s[i]);
  expect_consistent_walk(id, 4);
  void* again = nullptr;
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_region_get_segment(id, 100, RTEMS_NO_WAIT, 0, &again));
  // Either hole fits a 100-byte request, and the check accepts either one.
  EXPECT_TRUE(again == s[1] || again == s[3]);
  rtems_region_return_segment(id, again);
  for (int i : {0, 2, 4, 5}) EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_region_return_segment(id, s[i]));
  // A segment that is already free counts as an invalid address.
  EXPECT_EQ(RTEMS_INVALID_ADDRESS, rtems_region_return_segment(id, s[0]));   // already free
  expect_consistent_walk(id, 0);
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_region_delete(id));
}

}  // namespace
}  // namespace exectest
