// Tasks and scheduling.
#include <algorithm>
#include <string>

#include "exec_test_support.h"

namespace exectest {
namespace {

// Notes and then parks instead of returning, unlike note_and_return, whose task ends when its
// entry returns.
void note_and_park(rtems_task_argument tag) {
  note("ran " + std::to_string(tag));
  park();
}

void note_and_return(rtems_task_argument tag) { note("ran " + std::to_string(tag)); }

using TaskTest = ExecTest;

struct Start_case {
  rtems_task_priority priority;
  bool runs_before_start_returns;
};

TEST_F(TaskTest, StartedTaskRunsAtOnceOnlyWhenMoreUrgent) {
  // Lower numbers are more urgent: only test_priority - 1 runs before spawn returns; the yield
  // then lets the equal one run, while the less urgent one still waits.
  const Start_case cases[] = {{test_priority - 1, true}, {test_priority, false}, {test_priority + 1, false}};
  for (const Start_case& c : cases) {
    events.clear();
    const rtems_id id = spawn("STRT", c.priority, note_and_park, c.priority);
    EXPECT_EQ(c.runs_before_start_returns, !events.empty()) << "priority " << c.priority;
    rtems_task_wake_after(0);   // yield: an equal task runs now, a less urgent one does not
    EXPECT_EQ(c.priority <= test_priority, !events.empty()) << "priority " << c.priority;
    // Deleting the task and clearing events keeps each case separate.
    rtems_task_delete(id);
  }
}

TEST_F(TaskTest, PreemptionOffDefersTheUrgentTaskToTheModeCall) {
  rtems_mode previous = 0;
  // previous reports the mode before the change, so NO_PREEMPT is clear here and set in the second
  // call.
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_mode(RTEMS_NO_PREEMPT, RTEMS_NO_PREEMPT, &previous));
  EXPECT_EQ(0u, previous & RTEMS_NO_PREEMPT);
  spawn("URGT", test_priority - 10, note_and_park, 1);
  rtems_id sem = 0;
  rtems_semaphore_create(name_of("SEMA"), 1, 0, &sem);   // another directive: still no switch
  EXPECT_TRUE(events.empty());
  // Clearing NO_PREEMPT is the point where the urgent task finally runs.
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_mode(0, RTEMS_NO_PREEMPT, &previous));
  EXPECT_EQ(RTEMS_NO_PREEMPT, previous & RTEMS_NO_PREEMPT);
  EXPECT_EQ(std::vector<std::string>{"ran 1"}, events);
}

TEST_F(TaskTest, PreemptionOffStillSwitchesWhenTheCallerYields) {
  rtems_mode previous = 0;
  rtems_task_mode(RTEMS_NO_PREEMPT, RTEMS_NO_PREEMPT, &previous);
  spawn("URGT", test_priority - 10, note_and_park, 1);
  EXPECT_TRUE(events.empty());
  // A yield gives up the processor by choice, which NO_PREEMPT does not block.
  rtems_task_wake_after(0);
  EXPECT_EQ(1u, events.size());
}

TEST_F(TaskTest, CreateRefusals) {
  struct Case {
    rtems_name name;
    rtems_task_priority priority;
    rtems_attribute attributes;
    rtems_status_code expected;
  };
  // Name 0 is invalid, priorities 0 and 256 lie outside the valid range, and a global task is
  // refused with MP_NOT_CONFIGURED.
  const Case cases[] = {
      {0, 10, 0, RTEMS_INVALID_NAME},
      {name_of("BADP"), 0, 0, RTEMS_INVALID_PRIORITY},
      {name_of("BADP"), 256, 0, RTEMS_INVALID_PRIORITY},
      {name_of("GLOB"), 10, RTEMS_GLOBAL, RTEMS_MP_NOT_CONFIGURED},
  };
  for (const Case& c : cases) {
    rtems_id id = 0;
    EXPECT_EQ(c.expected, rtems_task_create(c.name, c.priority, 0, 0, c.attributes, &id));
  }
}

TEST_F(TaskTest, StackBudgetExhaustedIsUnsatisfied) {
  rtems_id id = 0;
  // One byte more than the free stack budget cannot be allocated.
  EXPECT_EQ(RTEMS_UNSATISFIED,
            rtems_task_create(name_of("HUGE"), 10, exec_stack_budget_free() + 1, 0, 0, &id));
}

TEST_F(TaskTest, MaximumPlusOneIsTooMany) {
  std::vector<rtems_id> ids;
  rtems_id id = 0;
  while (rtems_task_create(name_of("FILL"), 10, 0, 0, 0, &id) == RTEMS_SUCCESSFUL) ids.push_back(id);
  EXPECT_EQ(RTEMS_TOO_MANY, rtems_task_create(name_of("FILL"), 10, 0, 0, 0, &id));
  // The loop stops at the first failure; the task count then equals maximum_tasks, which includes
  // tasks that existed before the loop.
  EXPECT_EQ(maximum_tasks, exec_task_count());
  for (rtems_id each : ids) rtems_task_delete(each);
}

TEST_F(TaskTest, DeletedIdAnswersInvalidAfterItsSlotIsReused) {
  rtems_id old_id = 0;
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_create(name_of("OLD "), 10, 0, 0, 0, &old_id));
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_delete(old_id));
  rtems_id new_id = 0;
  // Creates and deletes up to maximum_tasks + 1 times until a new task lands in the old slot (the
  // low 16 bits); the full id must still differ.
  for (std::uint32_t i = 0; i <= maximum_tasks; ++i) {
    ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_create(name_of("NEW "), 10, 0, 0, 0, &new_id));
    if ((new_id & 0xFFFF) == (old_id & 0xFFFF)) break;
    rtems_task_delete(new_id);
  }
  ASSERT_EQ(old_id & 0xFFFF, new_id & 0xFFFF);
  EXPECT_NE(old_id, new_id);
  EXPECT_EQ(RTEMS_INVALID_ID, rtems_task_suspend(old_id));
  EXPECT_EQ(RTEMS_INVALID_ID, rtems_task_delete(old_id));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_delete(new_id));
}

void delete_self(rtems_task_argument) {
  // Deleting itself means the note below is never reached.
  rtems_task_delete(RTEMS_SELF);
  note("after self-delete");
}

TEST_F(TaskTest, ThousandSelfEndingTasksLeakNoSlotOrStack) {
  const std::size_t budget = exec_stack_budget_free();
  for (int i = 0; i < 1000; ++i) {
    // Half return from their entry, half delete themselves; both end the same way.
    spawn("SELF", test_priority - 1, i % 2 ? note_and_return : delete_self, i);
  }
  EXPECT_EQ(500u, events.size());
  // Equal task counts and an equal stack budget show each ended task gave back its slot and stack.
  EXPECT_EQ(tasks_before_, exec_task_count());
  EXPECT_EQ(budget, exec_stack_budget_free());
}

TEST_F(TaskTest, StartOnlyFromDormantAndRestartNotFromDormant) {
  rtems_id id = 0;
  rtems_task_create(name_of("DORM"), 10, 0, 0, 0, &id);
  // A dormant task cannot be restarted; once started it cannot be started again, but restart
  // reruns its entry with the new argument 8.
  EXPECT_EQ(RTEMS_INCORRECT_STATE, rtems_task_restart(id, 0));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_start(id, note_and_park, 7));
  EXPECT_EQ(RTEMS_INCORRECT_STATE, rtems_task_start(id, note_and_park, 7));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_restart(id, 8));
  EXPECT_EQ((std::vector<std::string>{"ran 7", "ran 8"}), events);
}

void restart_self_once(rtems_task_argument round) {
  note("round " + std::to_string(round));
  // Only round 0 restarts, with argument 1, so round 1 parks and the sequence ends.
  if (round == 0) rtems_task_restart(RTEMS_SELF, 1);
  park();
}

TEST_F(TaskTest, TaskRestartsItself) {
  spawn("RSLF", 10, restart_self_once, 0);
  EXPECT_EQ((std::vector<std::string>{"round 0", "round 1"}), events);
}

TEST_F(TaskTest, SuspendAndResumeStates) {
  rtems_id id = spawn("SUSP", test_priority + 1, note_and_park, 1);
  // The less urgent task has not run yet, so it is not suspended and resume is INCORRECT_STATE.
  EXPECT_EQ(RTEMS_INCORRECT_STATE, rtems_task_resume(id));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_suspend(id));
  EXPECT_EQ(RTEMS_ALREADY_SUSPENDED, rtems_task_suspend(id));
  EXPECT_EQ(RTEMS_ALREADY_SUSPENDED, rtems_task_is_suspended(id));
  rtems_task_priority old = 0;
  // Raising it to priority 1 while suspended must not let it run; it runs as soon as resume makes
  // it ready.
  rtems_task_set_priority(id, 1, &old);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_resume(id));
  EXPECT_EQ(1u, events.size());
}

TEST_F(TaskTest, SetPriorityZeroOnlyReads) {
  rtems_task_priority old = 0;
  // RTEMS_CURRENT_PRIORITY keeps the priority and only reports it through old.
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_set_priority(RTEMS_SELF, RTEMS_CURRENT_PRIORITY, &old));
  EXPECT_EQ(test_priority, old);
  EXPECT_EQ(RTEMS_INVALID_PRIORITY, rtems_task_set_priority(RTEMS_SELF, 256, &old));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_set_priority(RTEMS_SELF, 90, &old));
  // Setting it back returns the 90 set just before as old.
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_set_priority(RTEMS_SELF, test_priority, &old));
  EXPECT_EQ(90u, old);
}

TEST_F(TaskTest, IdentRules) {
  rtems_id self = 0, found = 0, first = 0, second = 0;
  // Name 0 identifies the calling task.
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_ident(0, RTEMS_SEARCH_ALL_NODES, &self));
  EXPECT_EQ(name_of("TEST"), exec_task_name(exec_find_task(name_of("TEST"))));
  rtems_task_create(name_of("TWIN"), 10, 0, 0, 0, &first);
  rtems_task_create(name_of("TWIN"), 10, 0, 0, 0, &second);
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_ident(name_of("TWIN"), RTEMS_SEARCH_ALL_NODES, &found));
  // The one in the lower slot; a reused slot's id carries a higher count above it.
  EXPECT_EQ(std::min(first & 0xFFFF, second & 0xFFFF), found & 0xFFFF);
  // Node 5 is refused as INVALID_NODE.
  EXPECT_EQ(RTEMS_INVALID_NODE, rtems_task_ident(name_of("TWIN"), 5, &found));
  EXPECT_EQ(RTEMS_INVALID_NAME, rtems_task_ident(name_of("NONE"), RTEMS_SEARCH_ALL_NODES, &found));
  EXPECT_EQ(self, info_of(0).id);
}

TEST_F(TaskTest, NotepadsHoldAFullWordAndStopAtFifteen) {
  kword value = 0;
  // Notepad 16 is refused for both get and set.
  EXPECT_EQ(RTEMS_INVALID_NUMBER, rtems_task_get_note(RTEMS_SELF, 16, &value));
  EXPECT_EQ(RTEMS_INVALID_NUMBER, rtems_task_set_note(RTEMS_SELF, 16, 1));
  // A 64-bit pattern cast to kword must survive set and get unchanged.
  const kword wide = static_cast<kword>(0xFEDCBA9876543210ull);
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_set_note(RTEMS_SELF, 11, wide));
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_get_note(RTEMS_SELF, 11, &value));
  EXPECT_EQ(wide, value);
  // Resets notepad 11 to 0 after the check.
  rtems_task_set_note(RTEMS_SELF, 11, 0);
}

int slice_notes = 0;

// Each pass notes its tag and ticks the clock once; with RTEMS_TIMESLICE the ticks end the slice
// and switch to the other equal task, and the shared counter stops both after 40 notes.
void slice_worker(rtems_task_argument tag) {
  while (slice_notes < 40) {
    ++slice_notes;
    note(std::string(1, static_cast<char>(tag)));
    rtems_clock_tick();
  }
  park();
}

TEST_F(TaskTest, TimeSliceRotatesEqualTasks) {
  slice_notes = 0;
  rtems_mode previous = 0;
  // NO_PREEMPT holds both workers back until both are spawned, so A runs first with B queued
  // behind it.
  rtems_task_mode(RTEMS_NO_PREEMPT, RTEMS_NO_PREEMPT, &previous);
  spawn("SLCA", 10, slice_worker, 'A', RTEMS_TIMESLICE);
  spawn("SLCB", 10, slice_worker, 'B', RTEMS_TIMESLICE);
  rtems_task_mode(0, RTEMS_NO_PREEMPT, &previous);
  std::string order;
  for (const std::string& e : events) order += e;
  // 40 notes alternate in runs of 10, so one slice here lasts 10 ticks.
  EXPECT_EQ(std::string(10, 'A') + std::string(10, 'B') + std::string(10, 'A') + std::string(10, 'B'), order);
}

std::vector<std::string> hooks;
// Returns true so the task is created, and records whether it already has an id at this point.
bool on_create(Thread_Control*, Thread_Control* t) {
  hooks.push_back(exec_task_id(t) != 0 ? "create" : "create without id");
  return true;
}
void on_start(Thread_Control*, Thread_Control*) { hooks.push_back("start"); }
void on_delete(Thread_Control*, Thread_Control*) { hooks.push_back("delete"); }
void on_begin(Thread_Control*) { hooks.push_back("begin"); }
void on_exitted(Thread_Control*) { hooks.push_back("exitted"); }
int switches = 0;
void on_switch(Thread_Control*, Thread_Control*) { ++switches; }

TEST_F(TaskTest, UserExtensionsSeeATaskFromCreateToDelete) {
  // Hooks sit in table order; the nullptr entries are hooks this test leaves out.
  static const rtems_extensions_table table = {on_create, on_start,  nullptr,    on_delete,
                                               on_switch, on_begin, on_exitted, nullptr};
  rtems_id ext = 0;
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_extension_create(name_of("HOOK"), &table, &ext));
  hooks.clear();
  switches = 0;
  spawn("EXTS", 10, note_and_return, 1);
  // note_and_return ends by returning, so exitted comes after begin and is followed by delete.
  EXPECT_EQ((std::vector<std::string>{"create", "start", "begin", "exitted", "delete"}), hooks);
  EXPECT_EQ(2, switches);   // to the task and back
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_extension_delete(ext));
}

TEST_F(TaskTest, WakeWhenEndsAtTheWallTime) {
  const rtems_time_of_day start = {1999, 12, 31, 23, 59, 58, 0};
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_clock_set(&start));
  const rtems_time_of_day target = {2000, 1, 1, 0, 0, 1, 0};
  // The clock starts two seconds before the new year; wake_when blocks until 00:00:01, after which
  // the clock reads that second with 0 ticks.
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_wake_when(&target));
  rtems_time_of_day now{};
  rtems_clock_get_tod(&now);
  EXPECT_EQ(2000u, now.year);
  EXPECT_EQ(1u, now.second);
  EXPECT_EQ(0u, now.ticks);
}

TEST_F(TaskTest, DelayEndsAfterItsTicksAndIdleAdvancesTime) {
  const rtems_interval before = rtems_clock_get_ticks_since_boot();
  // The delay ends after exactly 50 ticks, so time advances while the caller sleeps.
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_wake_after(50));
  EXPECT_EQ(before + 50, rtems_clock_get_ticks_since_boot());
}

}  // namespace
}  // namespace exectest

namespace exectest {
namespace {

// Sleeps 5 ticks, then notes the tick count on waking.
void note_tick_after_delay(rtems_task_argument) {
  rtems_task_wake_after(5);
  note(std::to_string(rtems_clock_get_ticks_since_boot()));
  park();
}

TEST_F(TaskTest, IdleStopsAdvancingWhenATaskOfItsOwnPriorityIsReady) {
  const rtems_interval start = rtems_clock_get_ticks_since_boot();
  // The helper runs at RTEMS_MAXIMUM_PRIORITY, the least urgent level, so it gets to run only once
  // the caller sleeps.
  spawn("LAST", RTEMS_MAXIMUM_PRIORITY, note_tick_after_delay);
  rtems_task_wake_after(20);
  // The helper wakes at start + 5 and notes that tick, while the caller's own 20-tick delay still
  // ends at exactly start + 20.
  EXPECT_EQ(std::vector<std::string>{std::to_string(start + 5)}, events);
  EXPECT_EQ(start + 20, rtems_clock_get_ticks_since_boot());
}

}  // namespace
}  // namespace exectest
