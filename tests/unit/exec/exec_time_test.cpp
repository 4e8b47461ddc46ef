// Time-outs, timers and the clock, ticked by the test itself.
#include <string>

#include "exec_test_support.h"

namespace exectest {
namespace {

class TimeTest : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    // With idle advance off, the clock moves only through tick(), so each test controls exactly
    // when time-outs and timers expire.
    exec_set_idle_advance(false);
  }
  static void tick(int n) {
    for (int i = 0; i < n; ++i) rtems_clock_tick();
  }
};

// A task entry takes one argument, which these tests use for a tick count, so the semaphore or
// queue that the waiter uses is passed through this global instead.
rtems_id shared_id = 0;

// Priority 10 is above the test task's 100, so the waiter runs and blocks inside spawn. Its status
// is logged later, when the wait ends.
void obtain_with_timeout(rtems_task_argument ticks) {
  const rtems_status_code status = rtems_semaphore_obtain(shared_id, RTEMS_DEFAULT_OPTIONS, ticks);
  note(std::to_string(status));
  park();
}

TEST_F(TimeTest, TimeoutOfFiveTicks) {
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_create(name_of("TOUT"), 0, 0, &shared_id));
  const rtems_id waiter = spawn("WAIT", 10, obtain_with_timeout, 5);
  tick(4);
  EXPECT_TRUE(events.empty());
  const Exec_task_info info = info_of(waiter);
  EXPECT_EQ(EXEC_STATE_WAITING_FOR_SEMAPHORE, info.state);
  EXPECT_EQ(shared_id, info.wait_id);
  // Four of the five ticks are gone, so one remains. The fifth tick ends the wait with
  // RTEMS_TIMEOUT.
  EXPECT_EQ(1, info.remaining_ticks);
  tick(1);
  EXPECT_EQ(std::vector<std::string>{std::to_string(RTEMS_TIMEOUT)}, events);
}

void receive_with_timeout(rtems_task_argument ticks) {
  rtems_event_set out = 0;
  note(std::to_string(rtems_event_receive(1, RTEMS_DEFAULT_OPTIONS, ticks, &out)));
  rtems_message m{};
  note(std::to_string(rtems_message_queue_receive(shared_id, &m, RTEMS_DEFAULT_OPTIONS, ticks)));
  park();
}

TEST_F(TimeTest, EventAndQueueWaitsTimeOut) {
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_create(name_of("TOUT"), 0, 0, &shared_id));
  spawn("WAIT", 10, receive_with_timeout, 2);
  // Each wait gets its own 2 ticks: the event wait ends after ticks 1–2 and then the queue wait
  // starts, so the log gains one status per pair of ticks.
  tick(2);
  EXPECT_EQ(std::vector<std::string>{"6"}, events);
  tick(2);
  EXPECT_EQ((std::vector<std::string>{"6", "6"}), events);
}

int fired = 0;
rtems_interval fired_at = 0;

void count_firing(rtems_id, void*) {
  ++fired;
  fired_at = rtems_clock_get_ticks_since_boot();
}

// Worked example with start S: fire_after 3 fires at S+3. One more tick reaches S+4, and reset
// re-arms the same 3-tick interval from there, so the second firing is at S+7.
TEST_F(TimeTest, TimerFiresAfterThreeTicksAndAgainAfterReset) {
  rtems_id timer = 0;
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_timer_create(name_of("TMR1"), &timer));
  EXPECT_EQ(RTEMS_NOT_DEFINED, rtems_timer_reset(timer));   // never fired-after
  // A zero-tick interval is refused, and it does not arm the timer.
  EXPECT_EQ(RTEMS_INVALID_NUMBER, rtems_timer_fire_after(timer, 0, count_firing, nullptr));
  fired = 0;
  const rtems_interval start = rtems_clock_get_ticks_since_boot();
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_timer_fire_after(timer, 3, count_firing, nullptr));
  tick(2);
  EXPECT_EQ(0, fired);
  tick(1);
  EXPECT_EQ(1, fired);
  EXPECT_EQ(start + 3, fired_at);
  tick(1);
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_timer_reset(timer));
  tick(3);
  EXPECT_EQ(2, fired);
  EXPECT_EQ(start + 7, fired_at);
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_timer_fire_after(timer, 2, count_firing, nullptr));
  // Cancelled before its 2 ticks are up, so 3 more ticks leave the count at 2.
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_timer_cancel(timer));
  tick(3);
  EXPECT_EQ(2, fired);
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_timer_delete(timer));
}

rtems_status_code delete_status = RTEMS_INTERNAL_ERROR;
void delete_own_timer(rtems_id id, void* data) {
  delete_status = rtems_timer_delete(id);
  ++*static_cast<int*>(data);
}

// Both timers expire on the same tick. The first one's routine deletes its own timer during
// expiry, and the second timer must still fire exactly once.
TEST_F(TimeTest, TimerRoutineDeletesItsOwnTimer) {
  rtems_id timer = 0, other = 0;
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_timer_create(name_of("SELF"), &timer));
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_timer_create(name_of("OTHR"), &other));
  int runs = 0;
  fired = 0;
  rtems_timer_fire_after(timer, 1, delete_own_timer, &runs);
  rtems_timer_fire_after(other, 1, count_firing, nullptr);   // expires on the same tick
  tick(3);
  EXPECT_EQ(1, runs);
  EXPECT_EQ(1, fired);
  EXPECT_EQ(RTEMS_SUCCESSFUL, delete_status);
  EXPECT_EQ(RTEMS_INVALID_ID, rtems_timer_cancel(timer));
  rtems_timer_delete(other);
}

TEST_F(TimeTest, ClockAndWallTimeRules) {
  rtems_time_of_day now{};
  rtems_id timer = 0;
  rtems_timer_create(name_of("WHEN"), &timer);
  const rtems_time_of_day when = {2001, 2, 3, 4, 5, 6, 0};
  // The clock may already have been set by an earlier test in the process, so the not-defined
  // checks run only while it is still unset.
  const bool set_before = rtems_clock_get_tod(&now) == RTEMS_SUCCESSFUL;
  if (!set_before) {
    EXPECT_EQ(RTEMS_NOT_DEFINED, rtems_timer_fire_when(timer, &when, count_firing, nullptr));
    EXPECT_EQ(RTEMS_NOT_DEFINED, rtems_task_wake_when(&when));
  }
  // Rejected in turn: a year before 1988, month 13, February 29 of the non-leap year 2001, hour
  // 24, and 100 ticks. At 100 ticks per second the ticks field runs 0 to 99.
  const rtems_time_of_day bad[] = {
      {1987, 1, 1, 0, 0, 0, 0}, {2001, 13, 1, 0, 0, 0, 0}, {2001, 2, 29, 0, 0, 0, 0},
      {2001, 1, 1, 24, 0, 0, 0}, {2001, 1, 1, 0, 0, 0, 100},
  };
  for (const rtems_time_of_day& t : bad) EXPECT_EQ(RTEMS_INVALID_CLOCK, rtems_clock_set(&t));
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_clock_set(&when));
  // 100 ticks make one second here, so 04:05:06 becomes 04:05:07.
  tick(100);
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_clock_get_tod(&now));
  EXPECT_EQ(7u, now.second);
  EXPECT_EQ(RTEMS_INVALID_CLOCK, rtems_task_wake_when(&when));   // in the past
  const rtems_time_of_day later = {2001, 2, 3, 4, 5, 9, 0};
  fired = 0;
  // later is 2 seconds after the clock's 04:05:07, which is 200 ticks, so it is still pending
  // after 199 ticks and fires on the 200th.
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_timer_fire_when(timer, &later, count_firing, nullptr));
  tick(199);
  EXPECT_EQ(0, fired);
  tick(1);
  EXPECT_EQ(1, fired);
  rtems_timer_delete(timer);
}

// Idle advances the clock to each delay's end; an hour of node time of
// delays alone counts as stuck, unless the task says it made progress.
int stuck_calls = 0;
void count_stuck() { ++stuck_calls; }

class IdleStall : public ExecTest {
 protected:
  void TearDown() override {
    // The handler is cleared before the base teardown, so no later test can call count_stuck.
    exec_set_stuck_handler(nullptr);
    ExecTest::TearDown();
  }
  // Just over an hour of delays of 1,000 ticks, progress noted before each
  // or not; the stuck handler's calls.
  static int delaysForAnHour(bool noteProgress) {
    stuck_calls = 0;
    exec_set_stuck_handler(count_stuck);
    // 361 delays of 1,000 ticks make 361,000 ticks, which is 3,610 seconds at 100 ticks per
    // second: just over the hour.
    for (int i = 0; i < 361; ++i) {
      if (noteProgress) exec_note_progress();
      rtems_task_wake_after(1000);
    }
    return stuck_calls;
  }
};

// The stuck handler runs once for the whole stall, not once for each delay past the hour.
TEST_F(IdleStall, DelaysAloneForAnHourAreStuck) { EXPECT_EQ(1, delaysForAnHour(false)); }

TEST_F(IdleStall, NotedProgressBetweenDelaysIsNotStuck) { EXPECT_EQ(0, delaysForAnHour(true)); }

}  // namespace
}  // namespace exectest
