/*
 * Tests pSOS task services from inside "ROOT": name packing, stack sizes, priority mapping, start
 * and restart arguments, an entry that returns, and t_ident. Tasks are created at low_prio, so
 * they run only while "ROOT" waits; a test starts one, then blocks in wait_done until the task
 * sends done_event to "ROOT". Entries that must not return then wait on an event that is never
 * sent, until the test deletes them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "exec/exec_port.h"
#include "node_test_support.h"
#include "platform/psos/psos.h"

namespace {

constexpr std::uint32_t done_event = 0x1;
constexpr std::uint32_t low_prio = 100;  // below "ROOT", so tasks run only while it waits

std::uint32_t root_tid() {
  std::uint32_t tid = 0;
  EXPECT_EQ(0u, t_ident("ROOT", 0, &tid));
  return tid;
}

// A timeout of 0 waits without limit until done_event arrives.
void wait_done() {
  std::uint32_t got = 0;
  ASSERT_EQ(0u, ev_receive(done_event, RTEMS_EVENT_ANY, 0, &got));
}

// The first character goes into the most significant byte, and bytes are taken as unsigned, so
// 0xC3 and 0xFF do not spread sign bits; a null name packs to 0.
TEST(PsosNames, PackFirstCharacterMostSignificantAndUnsigned) {
  struct Case {
    const char* name;
    rtems_name packed;
  } const cases[] = {
      {"ROOT", 0x524F4F54}, {"EVTM", 0x4556544D}, {"RN#0", 0x524E2330}, {"\x41\x42\xC3\x44", 0x4142C344},
      {"\xFF\x01\x80\x7F", 0xFF01807F}, {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.packed, _char4_to_rtemsname(c.name)) << (c.name ? c.name : "null");
}

// The stack is sstack plus ustack plus 0x19000, but at least 0x32000: 0x10000 + 0x10000 + 0x19000
// = 0x39000, while 0x8000 + 0x8000 + 0x19000 = 0x29000 is raised to the minimum, as is 0 + 0. The
// executive's size is that times EXEC_STACK_SANITIZE_FACTOR.
TEST(PsosTasks, StackIsBothStacksPlusExtraAtLeastTheMinimum) {
  struct Case {
    std::uint32_t sstack, ustack;
    std::size_t expected;
  } const cases[] = {{0, 0, 0x32000}, {0x10000, 0x10000, 0x39000}, {0x8000, 0x8000, 0x32000}};
  for (const Case& c : cases) {
    std::uint32_t tid = 0;
    ASSERT_EQ(0u, t_create("STCK", low_prio, c.sstack, c.ustack, 0, &tid));
    EXPECT_EQ(c.expected * EXEC_STACK_SANITIZE_FACTOR, task_info(tid).stack_size) << c.sstack << "+" << c.ustack;
    EXPECT_EQ(0u, t_delete(tid));
  }
}

// "ROOT" has a stack of 0x1B000 times the factor and executive priority 1.
TEST(PsosTasks, RootStackKeepsItsFormulaAndPriority) {
  const Exec_task_info root = task_info(root_tid());
  EXPECT_EQ(0x1B000u * EXEC_STACK_SANITIZE_FACTOR, root.stack_size);
  EXPECT_EQ(1u, root.current_priority);
}

// A new priority of 0 only reads the old one. The executive priority is 256 minus the pSOS one:
// 100 gives 156 and 200 gives 56. On a deleted task the call fails and old keeps its value.
TEST(PsosTasks, SetpriReadsSetsAndLeavesOldAloneOnFailure) {
  std::uint32_t tid = 0;
  ASSERT_EQ(0u, t_create("PRIO", low_prio, 0, 0, 0, &tid));
  std::uint32_t old = 0;
  EXPECT_EQ(0u, t_setpri(tid, 0, &old));
  EXPECT_EQ(low_prio, old);
  EXPECT_EQ(256 - low_prio, task_info(tid).current_priority);

  EXPECT_EQ(0u, t_setpri(tid, 200, &old));
  EXPECT_EQ(low_prio, old);
  EXPECT_EQ(56u, task_info(tid).current_priority);

  ASSERT_EQ(0u, t_delete(tid));
  old = 0xABCD;
  EXPECT_EQ(std::uint32_t(RTEMS_INVALID_ID), t_setpri(tid, 0, &old));
  EXPECT_EQ(0xABCDu, old);
}

// What the started task saw.
struct StartRecord {
  int runs = 0;
  kword args[4] = {};
  kword entry_note = 0;
};
StartRecord started;
std::uint32_t starter = 0;

// Records the arguments and the entry-address note, tells the starter, then blocks on an event
// nobody sends, so the task stays alive until it is restarted or deleted.
void record_start(kword a, kword b, kword c, kword d) {
  ++started.runs;
  const kword args[4] = {a, b, c, d};
  std::memcpy(started.args, args, sizeof args);
  t_getreg(0, PSOS_NOTE_ENTRY, &started.entry_note);
  ev_send(starter, done_event);
  std::uint32_t never;
  ev_receive(0x8000, 0, 0, &never);
}

// t_restart runs the same entry again with the new arguments (runs reaches 2), and the task keeps
// the RTEMS_NO_PREEMPT mode it was started with.
TEST(PsosTasks, RestartRunsTheSameEntryWithNewArguments) {
  starter = root_tid();
  started = StartRecord();
  std::uint32_t tid = 0;
  ASSERT_EQ(0u, t_create("STRT", low_prio, 0, 0, 0, &tid));
  const kword first[4] = {1, 2, 3, kword(-1)};
  ASSERT_EQ(0u, t_start(tid, RTEMS_NO_PREEMPT, record_start, first));
  wait_done();
  EXPECT_EQ(1, started.runs);
  EXPECT_EQ(0, std::memcmp(first, started.args, sizeof first));
  EXPECT_EQ(reinterpret_cast<kword>(&record_start), started.entry_note);
  EXPECT_EQ(RTEMS_NO_PREEMPT, task_info(tid).modes & RTEMS_NO_PREEMPT);

  const kword second[4] = {5, 6, 7, 8};
  ASSERT_EQ(0u, t_restart(tid, second));
  wait_done();
  EXPECT_EQ(2, started.runs);
  EXPECT_EQ(0, std::memcmp(second, started.args, sizeof second));
  EXPECT_EQ(0u, t_delete(tid));
}

// A null argument pointer passes four zeros, even after the first argument note was set to 9
// before the start.
TEST(PsosTasks, StartWithoutArgumentsPassesZeros) {
  starter = root_tid();
  started = StartRecord();
  std::uint32_t tid = 0;
  ASSERT_EQ(0u, t_create("ZERO", low_prio, 0, 0, 0, &tid));
  const kword junk[4] = {9, 9, 9, 9};
  ASSERT_EQ(0u, t_setreg(tid, PSOS_NOTE_ARG0, junk[0]));
  ASSERT_EQ(0u, t_start(tid, 0, record_start, nullptr));
  wait_done();
  const kword zeros[4] = {};
  EXPECT_EQ(0, std::memcmp(zeros, started.args, sizeof zeros));
  EXPECT_EQ(0u, t_delete(tid));
}

void return_at_once(kword, kword, kword, kword) {}

// The first argument is the task to signal; the task then blocks like record_start.
void tell_root(kword root, kword, kword, kword) {
  ev_send(static_cast<std::uint32_t>(root), done_event);
  std::uint32_t never;
  ev_receive(0x8000, 0, 0, &never);
}

// The returning entry runs first, since the follower's priority is one lower; the follower still
// runs and signals "ROOT", so the other tasks go on. Exactly one line, ending in "\n\r" (39
// characters), reaches standard error once sanitizer lines are removed.
TEST(PsosTasks, EntryThatReturnsIsReportedAndOthersGoOn) {
  std::uint32_t returner = 0, follower = 0;
  ASSERT_EQ(0u, t_create("RETN", low_prio, 0, 0, 0, &returner));
  ASSERT_EQ(0u, t_create("FOLO", low_prio - 1, 0, 0, 0, &follower));
  const kword follower_args[4] = {root_tid(), 0, 0, 0};
  const std::string text = without_sanitizer_notes(capture_stderr([&] {
    ASSERT_EQ(0u, t_start(returner, 0, return_at_once, nullptr));
    ASSERT_EQ(0u, t_start(follower, 0, tell_root, follower_args));
    wait_done();
  }));
  EXPECT_EQ(std::string("Task entry point function returned !!\n\r"), text);
  EXPECT_EQ(39u, text.size());
  t_delete(returner);
  EXPECT_EQ(0u, t_delete(follower));
}

// A null name gives the running task, here "ROOT"; an unknown name gives a nonzero status.
TEST(PsosTasks, IdentOfNoNameIsTheRunningTask) {
  std::uint32_t self = 0;
  ASSERT_EQ(0u, t_ident(nullptr, 0, &self));
  EXPECT_EQ(root_tid(), self);
  std::uint32_t none = 0;
  EXPECT_NE(0u, t_ident("NONE", 0, &none));
}

}  // namespace
