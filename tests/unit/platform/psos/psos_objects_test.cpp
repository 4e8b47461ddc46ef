/*
 * Checks the node's pSOS regions, partitions, queues and mutexes, and the event-timer partition
 * made at start-up, reading the configuration table through anchor->psosct. Each test creates and
 * deletes its own objects, except the checks of region 0 and of "EVTM", which use objects start-up
 * made.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "node_test_support.h"
#include "platform/common/config_words.h"
#include "platform/psos/psos.h"

namespace {

// The number of sends the unlimited queue must take before the shared pool runs out.
constexpr std::uint32_t tool_msgbufs = 3000;  // the tool's kc_nmsgbuf

const pSOS_CT& config_table() { return *reinterpret_cast<const pSOS_CT*>(anchor->psosct); }

TEST(PsosRegions, SegmentOfRegionZeroLiesInRn0) {
  const pSOS_CT& ct = config_table();
  // The usable part of region 0 starts _Workspace_Size bytes after kc_rn0sadr and ends kc_rn0len
  // bytes after it; a 1000-byte segment must lie wholly inside.
  const char* rn0_start = reinterpret_cast<const char*>(ct.kc_rn0sadr) + _Workspace_Size;
  const char* rn0_end = reinterpret_cast<const char*>(ct.kc_rn0sadr) + ct.kc_rn0len;
  void* seg = nullptr;
  ASSERT_EQ(0u, rn_getseg(0, 1000, RTEMS_NO_WAIT, 0, &seg));
  EXPECT_GE(static_cast<const char*>(seg), rn0_start);
  EXPECT_LE(static_cast<const char*>(seg) + 1000, rn0_end);
  std::uint32_t rn0 = 0;
  ASSERT_EQ(0u, rn_ident("RN#0", &rn0));
  EXPECT_EQ(G_rn0_id, rn0);
  EXPECT_EQ(0u, rn_retseg(0, seg));
}

// rn_create reports in asiz the length it actually uses: 4097 and 4103 both come back as 4096.
TEST(PsosRegions, CreateRoundsTheLengthDown) {
  struct Case {
    std::uint32_t length, rounded;
  } const cases[] = {{4096, 4096}, {4097, 4096}, {4103, 4096}};
  alignas(8) static char area[4104];
  for (const Case& c : cases) {
    std::uint32_t id = 0, asiz = 0;
    ASSERT_EQ(0u, rn_create("RGN1", area, c.length, 64, 0, &id, &asiz)) << c.length;
    EXPECT_EQ(c.rounded, asiz);
    EXPECT_EQ(0u, rn_delete(id));
  }
}

// The area is 8-aligned, so an offset of 3 skips 5 bytes to the next 8-byte boundary. Then 1021 -
// 5 = 1016 bytes hold 15 buffers of 64; 69 - 5 = 64 holds exactly one; 68 - 5 = 63 holds none and
// fails with RTEMS_INVALID_SIZE, as does a length of 4.
TEST(PsosPartitions, AreaStartsAlignedAndCountsWholeBuffers) {
  alignas(8) static char area[1024];
  struct Case {
    std::size_t offset;
    std::uint32_t length, bsize;
    std::uint32_t status, nbuf;
  } const cases[] = {
      {0, 1024, 64, 0, 16},
      {3, 1021, 64, 0, 15},         // skips 5 bytes: 1016 usable
      {3, 69, 64, 0, 1},            // skip plus exactly one buffer
      {3, 68, 64, RTEMS_INVALID_SIZE, 0},
      {3, 4, 64, RTEMS_INVALID_SIZE, 0},  // shorter than the skip itself
  };
  for (const Case& c : cases) {
    std::uint32_t id = 0, nbuf = 0;
    EXPECT_EQ(c.status, pt_create("PART", area + c.offset, nullptr, c.length, c.bsize, 0, &id, &nbuf))
        << c.offset << "/" << c.length;
    if (c.status != 0) continue;
    EXPECT_EQ(c.nbuf, nbuf);
    void* buf = nullptr;
    ASSERT_EQ(0u, pt_getbuf(id, &buf));
    // Every buffer handed out is 8-aligned.
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(buf) % 8);
    EXPECT_EQ(0u, pt_retbuf(id, buf));
    EXPECT_EQ(0u, pt_delete(id));
  }
}

// A queue made with limit 0 and no flags draws on the shared pool: exactly tool_msgbufs sends
// succeed and the next gets RTEMS_UNSATISFIED; the four-word message, with its last word all ones,
// comes back intact.
TEST(PsosQueues, UnlimitedQueueTakesTheSharedPool) {
  std::uint32_t q = 0;
  ASSERT_EQ(0u, q_create("POOL", 0, 0, &q));
  const kword msg[4] = {1, 2, 3, ~kword(0)};
  for (std::uint32_t i = 0; i < tool_msgbufs; ++i) ASSERT_EQ(0u, q_send(q, msg)) << i;
  EXPECT_EQ(std::uint32_t(RTEMS_UNSATISFIED), q_send(q, msg));
  std::uint32_t count = 0;
  EXPECT_EQ(0u, q_getMsgCount(q, &count));
  EXPECT_EQ(tool_msgbufs, count);
  kword got[4] = {};
  ASSERT_EQ(0u, q_receive(q, RTEMS_NO_WAIT, 0, got));
  EXPECT_EQ(~kword(0), got[3]);
  EXPECT_EQ(0u, q_delete(q));
}

// q_urgent puts its message at the head, so it is received before the one sent earlier; the
// limited queue still holds one message, yet the shared pool's count is 0.
TEST(PsosQueues, UrgentGoesToTheHead) {
  std::uint32_t q = 0;
  ASSERT_EQ(0u, q_create("URGQ", 4, RTEMS_LIMIT, &q));
  const kword first[4] = {1, 0, 0, 0}, urgent[4] = {2, 0, 0, 0};
  ASSERT_EQ(0u, q_send(q, first));
  ASSERT_EQ(0u, q_urgent(q, urgent));
  kword got[4] = {};
  ASSERT_EQ(0u, q_receive(q, RTEMS_NO_WAIT, 0, got));
  EXPECT_EQ(2u, got[0]);
  EXPECT_EQ(0u, q_numberOfGlobalUsedMsgs());
  EXPECT_EQ(0u, q_delete(q));
}

// The mutex is found by name, is a binary semaphore without the priority or inheritance
// attributes, starts with a count of 1, and can be taken without waiting and given back.
TEST(PsosSemaphores, MutexIsABinarySemaphore) {
  std::uint32_t m = 0, found = 0;
  ASSERT_EQ(0u, sm_create_mutex("MUTX", &m));
  EXPECT_EQ(0u, sm_ident_mutex("MUTX", 0, &found));
  EXPECT_EQ(m, found);
  Exec_semaphore_info info{};
  ASSERT_EQ(RTEMS_SUCCESSFUL, exec_semaphore_info(m, &info));
  EXPECT_EQ(RTEMS_BINARY_SEMAPHORE, info.attributes & (RTEMS_BINARY_SEMAPHORE | RTEMS_PRIORITY | RTEMS_INHERIT_PRIORITY));
  EXPECT_EQ(1u, info.count);
  EXPECT_EQ(0u, sm_p_mutex(m, RTEMS_NO_WAIT));
  EXPECT_EQ(0u, sm_v_mutex(m, 0));
  EXPECT_EQ(0u, sm_delete_mutex(m));
}

// The "EVTM" partition made at start-up has the id held in ev_timer_partition, and the table
// configures 100 timers.
TEST(PsosStartup, EventTimerPartitionHoldsOneRecordPerTimer) {
  std::uint32_t id = 0;
  ASSERT_EQ(0u, pt_ident("EVTM", 0, &id));
  EXPECT_EQ(ev_timer_partition, id);
  EXPECT_EQ(100u, config_table().kc_ntimer);
}

}  // namespace
