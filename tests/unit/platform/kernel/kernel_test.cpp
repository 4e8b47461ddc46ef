/*
 * Tests the kernel API on the calling ROOT task: fast identity and notepad calls, preemption saved
 * and put back, lookups by object kind, the slot index and printed name of a task, task counts,
 * and the rows get_task_data gives for running and waiting tasks. Tests create and delete their
 * own tasks at low_prio, which stays below ROOT's 255, so those tasks only run when ROOT lowers
 * itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../psos/node_test_support.h"
#include "platform/kernel/kernel_api.h"
#include "platform/psos/psos.h"

namespace {

// Priority of every task the tests create; RowsOfWaitingTasks expects it back in each row.
constexpr std::uint32_t low_prio = 100;

// Asserts inside, so a failing t_ident_fast is reported in the calling test; the answer is 0 then.
std::uint32_t self_id() {
  std::uint32_t tid = 0;
  EXPECT_EQ(0u, t_ident_fast(&tid));
  return tid;
}

TEST(KernelFast, IdentFastIsTheRunningTask) {
  std::uint32_t root = 0;
  ASSERT_EQ(0u, t_ident("ROOT", 0, &root));
  EXPECT_EQ(root, self_id());
}

TEST(KernelFast, OnlyNotepadsZeroToSevenAreReachable) {
  for (std::uint32_t num = 0; num <= 7; ++num) {
    // All-ones minus num gives each register its own value with the high bits set, so a register
    // kept narrower than kword would show.
    const kword value = ~kword(0) - num;
    ASSERT_EQ(0u, t_setreg_fast(num, value));
    kword got = 0;
    ASSERT_EQ(0u, t_getreg_fast(num, &got));
    EXPECT_EQ(value, got) << num;
  }
  // Numbers past 7 answer 10 from both calls and leave the output untouched, as 0x5A5A staying
  // proves.
  for (std::uint32_t num : {8u, 11u, 15u, 16u}) {
    kword v = 0x5A5A;
    EXPECT_EQ(10u, t_getreg_fast(num, &v)) << num;
    EXPECT_EQ(0x5A5Au, v);
    EXPECT_EQ(10u, t_setreg_fast(num, 1)) << num;
  }
}

// task_info(0) names the running task, as 0 does for t_ident_name and find_task_id below.
std::uint32_t preemption_bit() { return task_info(0).modes & RTEMS_NO_PREEMPT; }

TEST(KernelFast, EnablePreemptionPutsBackWhatDisableFound) {
  std::uint32_t original = 0, ignored = 0;
  ASSERT_EQ(0u, t_mode(0, 0, &original));
  // Both starting states are tried, so enable must restore what disable found rather than always
  // switch preemption back on.
  for (std::uint32_t before : {0u, std::uint32_t(RTEMS_NO_PREEMPT)}) {
    ASSERT_EQ(0u, t_mode(RTEMS_NO_PREEMPT, before, &ignored));
    std::uint32_t prev = 0;
    ASSERT_EQ(0u, t_disable_preemption(&prev));
    EXPECT_EQ(std::uint32_t(RTEMS_NO_PREEMPT), preemption_bit());
    ASSERT_EQ(0u, t_enable_preemption(prev));
    EXPECT_EQ(before, preemption_bit());
  }
  // Puts back the mode read with a zero mask at the start, so later tests run as before.
  ASSERT_EQ(0u, t_mode(RTEMS_NO_PREEMPT, original, &ignored));
}

TEST(KernelFast, IdentNameGivesTheFourCharacters) {
  char name[5] = "????";
  ASSERT_EQ(0u, t_ident_name(0, name));
  EXPECT_STREQ("ROOT", name);
  std::uint32_t tid = 0;
  ASSERT_EQ(0u, t_create("TNAM", low_prio, 0, 0, 0, &tid));
  ASSERT_EQ(0u, t_ident_name(tid, name));
  EXPECT_STREQ("TNAM", name);
  ASSERT_EQ(0u, t_delete(tid));
  std::strcpy(name, "????");
  // A deleted task's tid answers 4 and leaves the buffer as it was.
  EXPECT_EQ(4u, t_ident_name(tid, name));
  EXPECT_STREQ("????", name);
  EXPECT_EQ(0u, os_api_init());
}

TEST(KernelLookup, FindObjectLooksOnlyAmongItsKind) {
  Thread_Control* root = task_info(0).tcb;
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(root, find_object("ROOT", KRNL_OBJ_TASK));
  EXPECT_EQ(root, find_task("ROOT"));
  EXPECT_EQ(root, find_task_id(0));
  EXPECT_EQ(root, find_task_id(self_id()));
  EXPECT_EQ(nullptr, find_object("ROOT", KRNL_OBJ_QUEUE));
  EXPECT_NE(nullptr, find_object("EVTM", KRNL_OBJ_PARTITION));
  EXPECT_NE(nullptr, find_object("RN#0", KRNL_OBJ_REGION));
  EXPECT_EQ(nullptr, find_object("EVTM", KRNL_OBJ_REGION));
  // Kinds 0, 6 and -1 find nothing even for a name that exists.
  for (int kind : {0, 6, -1}) EXPECT_EQ(nullptr, find_object("ROOT", kind)) << kind;
  EXPECT_EQ(nullptr, find_task("NONE"));
}

TEST(KernelLookup, TaskIndexAndNameOfASlot) {
  const std::uint32_t root = self_id();
  const std::uint8_t index = convert_tid_to_char(0);
  // The running task's slot index is the low byte of its tid, whether asked by 0 or by the tid.
  EXPECT_EQ(root & 0xFF, index);
  EXPECT_EQ(index, convert_tid_to_char(root));
  char text[15];
  ASSERT_EQ(text, convert_char_to_name(index, text));
  char expected[15];
  // Name, "-#" and eight hex digits make 14 characters, which with the terminator fill text[15].
  std::snprintf(expected, sizeof expected, "ROOT-#%08x", root);
  EXPECT_STREQ(expected, text);

  std::uint32_t tid = 0;
  ASSERT_EQ(0u, t_create("AB\0\0", low_prio, 0, 0, 0, &tid));
  ASSERT_EQ(text, convert_char_to_name(tid & 0xFFFF, text));
  // A name with zero bytes prints them as spaces.
  EXPECT_EQ(std::string("AB  -#"), std::string(text, 6));
  ASSERT_EQ(0u, t_delete(tid));
  // Once the task is deleted its slot gives no name and the call answers nullptr.
  EXPECT_EQ(nullptr, convert_char_to_name(tid & 0xFFFF, text));
}

TEST(KernelLookup, TaskCountFollowsCreateAndDelete) {
  const std::uint32_t before = get_nroftasks();
  EXPECT_EQ(before, get_current_nroftasks());
  std::uint32_t tid = 0;
  ASSERT_EQ(0u, t_create("CNT1", low_prio, 0, 0, 0, &tid));
  EXPECT_EQ(before + 1, get_nroftasks());
  ASSERT_EQ(0u, t_delete(tid));
  EXPECT_EQ(before, get_current_nroftasks());
}

TEST(KernelLookup, RowOfTheRunningTask) {
  task_limit_data row{};
  ASSERT_EQ(0u, get_task_data("ROOT", &row));
  EXPECT_EQ(0, std::memcmp("ROOT", row.name, 4));
  EXPECT_EQ(self_id(), row.tid);
  EXPECT_EQ(255u, row.pri);
  EXPECT_EQ(' ', row.susp);
  EXPECT_EQ(TASK_STATUS_RUNNING, row.status);
  EXPECT_EQ(1u, get_task_data("NONE", &row));
}

// Global because a task's entry takes only four kwords.
std::uint32_t waiter_sem = 0;

void wait_on_semaphore(kword, kword, kword, kword) { sm_p(waiter_sem, 0, 0); }
void wait_for_events(kword, kword, kword, kword) {
  std::uint32_t got;
  // The row of this wait is expected to show 0x30 as its data and 25 ticks.
  ev_receive(0x30, RTEMS_EVENT_ANY, 25, &got);
}

TEST(KernelLookup, RowsOfWaitingTasks) {
  ASSERT_EQ(0u, sm_create("SEMW", 0, 0, &waiter_sem));
  std::uint32_t on_sem = 0, on_events = 0;
  ASSERT_EQ(0u, t_create("WSEM", low_prio, 0, 0, 0, &on_sem));
  ASSERT_EQ(0u, t_create("WEVT", low_prio, 0, 0, 0, &on_events));
  ASSERT_EQ(0u, t_start(on_sem, 0, wait_on_semaphore, nullptr));
  ASSERT_EQ(0u, t_start(on_events, 0, wait_for_events, nullptr));
  // Below them for a moment, so both run up to their waits.
  std::uint32_t root_prio = 0, ignored = 0;
  // ROOT drops to 99, below the created tasks, so both run to their waits, then takes its old
  // priority back.
  ASSERT_EQ(0u, t_setpri(0, low_prio - 1, &root_prio));
  ASSERT_EQ(0u, t_setpri(0, root_prio, &ignored));
  // Suspending the event waiter adds TASK_STATUS_SUSPENDED to its status and 'Y' to its row.
  ASSERT_EQ(0u, t_suspend(on_events));

  struct Case {
    const char* name;
    std::uint16_t status;
    char susp;
    // data holds the awaited semaphore's name for a semaphore wait and the awaited event set for
    // an event wait.
    std::uint32_t data, queue_sem_id;
    std::int32_t ticks;
  } const cases[] = {
      {"WSEM", TASK_STATUS_SWAIT, ' ', _char4_to_rtemsname("SEMW"), waiter_sem, -1},
      {"WEVT", TASK_STATUS_EVWAIT | TASK_STATUS_SUSPENDED, 'Y', 0x30, 0, 25},
  };
  for (const Case& c : cases) {
    task_limit_data row{};
    ASSERT_EQ(0u, get_task_data(c.name, &row));
    EXPECT_EQ(c.status, row.status) << c.name;
    EXPECT_EQ(c.susp, row.susp) << c.name;
    EXPECT_EQ(c.data, row.data) << c.name;
    EXPECT_EQ(c.queue_sem_id, row.queue_sem_id) << c.name;
    EXPECT_EQ(c.ticks, row.ticks) << c.name;
    // Adding 0u makes the row's priority unsigned to compare with low_prio.
    EXPECT_EQ(low_prio, row.pri + 0u) << c.name;
  }
  // Deletes both waiting tasks and the semaphore, so later tests see the counts as before.
  EXPECT_EQ(0u, t_delete(on_sem));
  EXPECT_EQ(0u, t_delete(on_events));
  EXPECT_EQ(0u, sm_delete(waiter_sem));
}

}  // namespace
