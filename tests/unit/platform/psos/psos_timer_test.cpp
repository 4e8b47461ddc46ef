/*
 * Exercises the timer calls against the task's own events. Each case arms timers that send event
 * bits to the running task, moves the clock on with ticks() and reads the bits back with
 * take_events(), which also clears them. SetUp drains all three bits, so every case starts with
 * none pending. The cases cover a zero interval, ids that go dead once a timer fires or is
 * cancelled, running out of the 100 timer records, and a timer due at a set date and time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "node_test_support.h"
#include "platform/psos/psos.h"

namespace {

constexpr std::uint32_t ev_a = 0x10, ev_b = 0x20, ev_c = 0x40;
constexpr std::uint32_t all_events = ev_a | ev_b | ev_c;
constexpr int timer_records = 100;  // the tool's kc_ntimer

class PsosTimers : public testing::Test {
 protected:
  void SetUp() override { take_events(all_events); }
};

TEST_F(PsosTimers, ZeroTicks) {
  kword id = 0x1234;
  // A one-shot timer of zero ticks sends its event at once and arms nothing, so the id comes back
  // as 0 rather than a live handle.
  EXPECT_EQ(0u, tm_evafter(0, ev_a, &id));
  EXPECT_EQ(0u, id);
  EXPECT_EQ(ev_a, take_events(all_events));

  id = 0x1234;
  // A periodic timer of period zero is refused with RTEMS_INVALID_CLOCK; the caller's id keeps
  // 0x1234 and no event is sent.
  EXPECT_EQ(std::uint32_t(RTEMS_INVALID_CLOCK), tm_evevery(0, ev_b, &id));
  EXPECT_EQ(0x1234u, id);
  EXPECT_EQ(0u, take_events(all_events));
}

TEST_F(PsosTimers, AfterSendsAtTheTickAndThenItsIdIsDead) {
  kword a = 0, b = 0;
  ASSERT_EQ(0u, tm_evafter(5, ev_a, &a));
  ASSERT_EQ(0u, tm_evafter(8, ev_b, &b));
  EXPECT_NE(0u, a);
  EXPECT_NE(a, b);
  // At tick 4 neither timer is due; tick 5 fires a alone, while b, armed for 8, still has 3 ticks
  // to go.
  ticks(4);
  EXPECT_EQ(0u, take_events(all_events));
  ticks(1);
  EXPECT_EQ(ev_a, take_events(all_events));

  // A new timer may take the fired one's record; the old id must not reach it.
  kword c = 0;
  ASSERT_EQ(0u, tm_evafter(2, ev_c, &c));
  EXPECT_EQ(std::uint32_t(RTEMS_INVALID_ID), tm_cancel(a));
  // c is armed at tick 5 for 2 ticks, so it fires at tick 7; b follows one tick later at tick 8.
  ticks(2);
  EXPECT_EQ(ev_c, take_events(all_events));
  ticks(1);
  EXPECT_EQ(ev_b, take_events(all_events));
}

TEST_F(PsosTimers, CancelOnceThenTheIdIsDead) {
  kword a = 0, b = 0;
  ASSERT_EQ(0u, tm_evafter(3, ev_a, &a));
  ASSERT_EQ(0u, tm_cancel(a));
  ASSERT_EQ(0u, tm_evafter(3, ev_b, &b));
  EXPECT_EQ(std::uint32_t(RTEMS_INVALID_ID), tm_cancel(a));
  ticks(3);
  EXPECT_EQ(ev_b, take_events(all_events));
}

TEST_F(PsosTimers, IdsThatNameNoRecordAreRefused) {
  // None of these came from an arming call: zero, a small value, one past the record count and the
  // all-ones value must each be refused.
  const kword ids[] = {0, 1, kword(timer_records) + 1, ~kword(0)};
  for (kword id : ids) EXPECT_EQ(std::uint32_t(RTEMS_INVALID_ID), tm_cancel(id)) << id;
}

TEST_F(PsosTimers, EverySendsEachPeriodUntilCancelled) {
  kword id = 0;
  ASSERT_EQ(0u, tm_evevery(3, ev_a, &id));
  for (int tick = 1; tick <= 9; ++tick) {
    ticks(1);
    // With a period of 3 the event arrives at ticks 3, 6 and 9 and at no other tick.
    EXPECT_EQ(tick % 3 == 0 ? ev_a : 0u, take_events(all_events)) << "tick " << tick;
  }
  EXPECT_EQ(0u, tm_cancel(id));
  ticks(3);
  EXPECT_EQ(0u, take_events(all_events));
  EXPECT_EQ(std::uint32_t(RTEMS_INVALID_ID), tm_cancel(id));
}

TEST_F(PsosTimers, OneMoreThanTheRecordsArmsNothing) {
  std::vector<kword> ids(timer_records);
  for (kword& id : ids) ASSERT_EQ(0u, tm_evafter(1000, ev_a, &id));
  void* probe = nullptr;
  // With all 100 records taken, the partition holding them is empty, so pt_getbuf fails; its
  // status is what both arming calls must hand back.
  const std::uint32_t partition_status = pt_getbuf(ev_timer_partition, &probe);
  ASSERT_NE(0u, partition_status);

  kword extra = 0x55;
  // On failure the id is overwritten with 0, not left as 0x55.
  EXPECT_EQ(partition_status, tm_evafter(7, ev_b, &extra));
  EXPECT_EQ(0u, extra);
  EXPECT_EQ(partition_status, tm_evevery(7, ev_b, &extra));

  for (kword id : ids) ASSERT_EQ(0u, tm_cancel(id));
  // Every record and every executive timer is free again.
  for (kword& id : ids) ASSERT_EQ(0u, tm_evafter(1, ev_a, &id));
  // All 100 one-tick timers send ev_a, so the bits merge and take_events sees a single ev_a
  // however many fired.
  ticks(7);
  EXPECT_EQ(ev_a, take_events(all_events));
}

TEST_F(PsosTimers, WhenFiresAtTheDate) {
  // The date packs year, month and day as high 16 bits, then one byte each; the time packs hour,
  // minute and second the same way.
  ASSERT_EQ(0u, tm_set(2024 << 16 | 3 << 8 | 9, 10 << 16 | 20 << 8 | 30, 0));
  std::uint32_t date = 0, time = 0, tick = 0;
  ASSERT_EQ(0u, tm_get(&date, &time, &tick));
  EXPECT_EQ(std::uint32_t(2024 << 16 | 3 << 8 | 9), date);
  EXPECT_EQ(std::uint32_t(10 << 16 | 20 << 8 | 30), time);

  kword id = 0;
  // time + 1 is one second later; the event comes only on the 100th tick, so a second is 100 ticks
  // here, and the fired one-shot id is then dead.
  ASSERT_EQ(0u, tm_evwhen(date, time + 1, 0, ev_c, &id));
  ticks(99);
  EXPECT_EQ(0u, take_events(all_events));
  ticks(1);
  EXPECT_EQ(ev_c, take_events(all_events));
  EXPECT_EQ(std::uint32_t(RTEMS_INVALID_ID), tm_cancel(id));
}

}  // namespace
