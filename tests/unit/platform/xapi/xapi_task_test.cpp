// Tasks in task groups, logical ids, names, critical sections.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "exec/exec_show.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_notepad.h"
#include "platform/xapi/xapi_setup.h"
#include "platform/xapi/xapi_task.h"
#include "xapi_test_support.h"

namespace {

class XapiTask : public testing::Test {
 protected:
  void SetUp() override {
    xt::clearReports();
    xt::allowOsCalls(true);
  }
  void TearDown() override { xt::allowOsCalls(false); }
};

T_logical_task_id logicalId(const char* name) {
  // The fields are preset to 0xFFFF so a failed lookup stays visible in later comparisons.
  T_logical_task_id id{0xFFFF, 0xFFFF};
  EXPECT_EQ(0u, xt_ident_logical(name, 0, &id));
  return id;
}

TEST_F(XapiTask, ReusedBlockKeepsItsIndexAndCountsTheRelease) {
  std::uint32_t first = 0, second = 0;
  ASSERT_EQ(0u, xt_create("TSKA", 10, 4096, 0, 0, &first));
  T_logical_task_id before = logicalId("TSKA");
  ASSERT_EQ(0u, xt_delete(first));
  ASSERT_EQ(0u, xt_create("TSKB", 10, 4096, 0, 0, &second));
  T_logical_task_id after = logicalId("TSKB");
  // The block freed by deleting TSKA is reused by TSKB at the same index.
  EXPECT_EQ(before.task_id, after.task_id);
  // Each reuse raises pluscode by one. The cast to 16 bits keeps the comparison right when it
  // wraps.
  EXPECT_EQ(static_cast<std::uint16_t>(before.pluscode + 1), after.pluscode);
  xt_delete(second);
  EXPECT_TRUE(xt::reports().empty());
}

kword criticalWord() {
  Exec_task_info info{};
  // Id 0 means the running task.
  exec_task_info(0, &info);
  // The tests read the nesting depth from the low 31 bits of this word.
  return info.notepads[XAPI_EXEC_NOTEPAD_CRITICAL];
}

bool preemptive() {
  Exec_task_info info{};
  exec_task_info(0, &info);
  return (info.modes & RTEMS_NO_PREEMPT) == 0;
}

TEST_F(XapiTask, CriticalSectionsNestAndUnmatchedExitsDoNothing) {
  ASSERT_TRUE(preemptive());
  // An exit with no enter before it leaves the depth at 0 and the task preemptive.
  xt_exitcritical();
  EXPECT_EQ(0u, criticalWord() & 0x7FFFFFFF);
  EXPECT_TRUE(preemptive());

  xt_entercritical();
  xt_entercritical();
  // Two enters give depth 2 and turn preemption off until the last exit.
  EXPECT_EQ(2u, criticalWord() & 0x7FFFFFFF);
  EXPECT_FALSE(preemptive());
  xt_exitcritical();
  EXPECT_FALSE(preemptive());
  xt_exitcritical();
  EXPECT_TRUE(preemptive());
  EXPECT_EQ(0u, criticalWord() & 0x7FFFFFFF);
}

TEST_F(XapiTask, CriticalSectionsWaitForOsCalls) {
  xt::allowOsCalls(false);
  kword before = criticalWord();
  xt_entercritical();
  // With OS calls off, neither call changes the word or the mode.
  EXPECT_EQ(before, criticalWord());
  EXPECT_TRUE(preemptive());
  xt_exitcritical();
  EXPECT_EQ(before, criticalWord());
}

TEST_F(XapiTask, CriticalSectionOfANonPreemptiveTaskLeavesItSo) {
  std::uint32_t old = 0;
  t_mode(RTEMS_NO_PREEMPT, RTEMS_NO_PREEMPT, &old);
  xt_entercritical();
  xt_exitcritical();
  // A task that was already non-preemptive stays so after its critical section.
  EXPECT_FALSE(preemptive());
  // Preemption is switched back on so later tests start preemptive.
  t_mode(RTEMS_NO_PREEMPT, 0, &old);
}

// The mode a started task runs with, as it sees it.
std::uint32_t modeStartedWith(std::uint32_t mode) {
  // The entry is a capture-less lambda passed as a plain function, so the mode it reads is handed
  // back through a static. It is reset to all ones first so a task that never ran shows up.
  static std::uint32_t seen;
  seen = 0xFFFFFFFF;
  std::uint32_t tid = 0;
  EXPECT_EQ(0u, xt_create("MODE", 255, 4096, 0, 0, &tid));
  const kword args[4] = {};
  EXPECT_EQ(0u, xt_start(tid, mode, [](kword, kword, kword, kword) {
              t_mode(0, 0, &seen);
              // The task suspends itself so the mode stays readable until xt_delete.
              t_suspend(0);
            }, args));
  xt::yield();
  xt_delete(tid);
  // Only mode bits are compared, with the interrupt level masked off.
  return seen & RTEMS_ALL_MODE_MASKS & ~RTEMS_INTERRUPT_MASK;
}

TEST_F(XapiTask, StartModeKeepsTheAcceptedBitsAndAddsNoSignals) {
  // 0x10 is dropped silently and the task runs with 0x400.
  EXPECT_EQ(0x400u, modeStartedWith(0x10));
  EXPECT_TRUE(xt::reports().empty());
  // 0x1000 is dropped with a class-0 report numbered 0x10003, and the task again runs with 0x400.
  EXPECT_EQ(0x400u, modeStartedWith(0x1000));
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(0x10003u, r.number);
  EXPECT_EQ(0u, r.cls);
  EXPECT_EQ("xtst", r.user);
  xt::clearReports();
  // 0x300 is kept, and with 0x400 added gives 0x700.
  EXPECT_EQ(0x700u, modeStartedWith(0x300));
}

TEST_F(XapiTask, TaskGroupFromTheFirstMatchingPrefix) {
  struct Case {
    const char* text;
    T_task_group group;
    std::uint32_t rc;
  };
  // Matching is by case-sensitive prefix, in table order. "TG_PLATFORM_NO_DELAYx" still maps to
  // TG_PLATFORM_NO_DELAY. "TG_COUNT" is refused.
  const Case cases[] = {
      {"TG_PLATFORM_NO_DELAYx", TG_PLATFORM_NO_DELAY, 0},
      {"TG_PLATFORM", TG_PLATFORM, 0},
      {"tg_platform", TG_UNSPECIFIED, 0x11006},
      {"TG_LEGACY_SYNC", TG_LEGACY_SYNC, 0},
      {"TG_COUNT", TG_UNSPECIFIED, 0x11006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // TG_VCE is a start value that a failed conversion must overwrite with TG_UNSPECIFIED.
    T_task_group group = TG_VCE;
    EXPECT_EQ(c.rc, xt_string_to_taskgroup(c.text, &group));
    EXPECT_EQ(c.group, group);
  }
  EXPECT_STREQ("TG_MGMT_PHY", xt_taskgroup_to_string(TG_MGMT_PHY));
  // TG_COUNT has no name and converts to "NULL".
  EXPECT_STREQ("NULL", xt_taskgroup_to_string(TG_COUNT));
}

TEST_F(XapiTask, IllegalGroupIsReportedAndReadsAsUnspecified) {
  std::uint32_t tid = 0;
  // An out-of-range group still lets the task be created. The report carries the bad value 19 as
  // its number.
  ASSERT_EQ(0u, xt_create_group("GRPX", 10, 4096, 0, 0, &tid, static_cast<T_task_group>(19)));
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(19u, r.number);
  EXPECT_EQ(0u, r.cls);
  EXPECT_EQ("xcrg", r.user);
  EXPECT_EQ("Illegal task group", r.info);

  // A value of 25 written straight into the group notepad reads back as TG_UNSPECIFIED.
  ASSERT_EQ(0u, xt_setreg(tid, task_group_notepad, 25));
  T_task_group group = TG_VCE;
  EXPECT_EQ(0u, xt_gettaskgroup(tid, &group));
  EXPECT_EQ(TG_UNSPECIFIED, group);
  xt_delete(tid);
}

// Groups of a task created by the running task (a task with a block or without one).
void groupsOfChild(std::uint32_t* load, T_task_group* group) {
  std::uint32_t child = 0;
  ASSERT_EQ(0u, xt_create_group("CHLD", 10, 4096, 0, 0, &child, TG_PROTO_LL));
  EXPECT_EQ(0u, xt_getloadgroup(child, load));
  EXPECT_EQ(0u, xt_gettaskgroup(child, group));
  xt_delete(child);
}

TEST_F(XapiTask, ChildInheritsLoadGroupOnlyFromACreatorWithABlock) {
  std::uint32_t load = 99;
  T_task_group group = TG_VCE;
  xt::Task withBlock("PARX", [&] {
    xt_setloadgroup(0, 7);
    xt_settaskgroup(0, TG_MGMT_PHY);
    // The creator has a block with load group 7, so the child inherits 7 but keeps the TG_PROTO_LL
    // group it was created with.
    groupsOfChild(&load, &group);
  });
  xt::yield();
  ASSERT_TRUE(withBlock.done());
  EXPECT_EQ(7u, load);
  EXPECT_EQ(TG_PROTO_LL, group);

  xt::Task withoutBlock("PARR", [&] { groupsOfChild(&load, &group); }, xt::Task::raw);
  xt::yield();
  ASSERT_TRUE(withoutBlock.done());
  // A creator without a block passes load group 0, and the child's group reads TG_UNSPECIFIED even
  // though TG_PROTO_LL was asked for.
  EXPECT_EQ(0u, load);
  EXPECT_EQ(TG_UNSPECIFIED, group);
}

TEST_F(XapiTask, NameOfATaskWithoutBlockAndOfAnotherNode) {
  std::uint32_t raw = 0;
  ASSERT_EQ(0u, t_create("RAWT", 10, 4096, 0, 0, &raw));
  char name[5] = "xxxx";
  EXPECT_EQ(0u, xt_ident_name(raw, 0, name));
  EXPECT_STREQ("????", name);
  // Node 1 answers 21 with a class-1 report.
  EXPECT_EQ(21u, xt_ident_name(raw, 1, name));
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(21u, r.number);
  EXPECT_EQ(1u, r.cls);
  EXPECT_EQ("xtin", r.user);
  t_delete(raw);

  std::uint32_t named = 0;
  ASSERT_EQ(0u, xt_create("NAMD", 10, 4096, 0, 0, &named));
  EXPECT_EQ(0u, xt_ident_name(named, 0, name));
  EXPECT_STREQ("NAMD", name);
  xt_delete(named);
}

TEST_F(XapiTask, LogicalIdGivesABlockToATaskWithoutOne) {
  std::uint32_t raw = 0;
  ASSERT_EQ(0u, t_create("RAWL", 10, 4096, 0, 0, &raw));
  T_xapi_notepad_block* block = nullptr;
  ASSERT_EQ(0u, xapi_task_block(raw, &block));
  // A plain task starts without a block.
  EXPECT_EQ(nullptr, block);
  // Looking up its logical id gives it one, whose task_id matches the id returned.
  T_logical_task_id id = logicalId("RAWL");
  ASSERT_EQ(0u, xapi_task_block(raw, &block));
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(block->logical_id.task_id, id.task_id);
  xt_delete(raw);
  EXPECT_TRUE(xt::reports().empty());
}

TEST_F(XapiTask, NotepadIndexBeyondTheCountIsRefused) {
  kword value = 0;
  // 12 equals the notepad count, so the index is refused.
  EXPECT_EQ(0x11023u, xt_getreg_int(0, 12, &value));
  std::uint32_t raw = 0;
  ASSERT_EQ(0u, t_create("RAWN", 10, 4096, 0, 0, &raw));
  // Notepad 5 of a plain task is refused as well, with an "ntps" report.
  EXPECT_EQ(0x11023u, xt_setreg(raw, 5, 1));
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(2u, r.cls);
  EXPECT_EQ("ntps", r.user);
  t_delete(raw);
}

TEST_F(XapiTask, DeleteOfAnEndedTaskAnswersFourSilently) {
  std::uint32_t tid = 0;
  ASSERT_EQ(0u, xt_create("GONE", 10, 4096, 0, 0, &tid));
  ASSERT_EQ(0u, xt_delete(tid));
  // The second delete answers RTEMS_INVALID_ID and files no report.
  EXPECT_EQ(std::uint32_t(RTEMS_INVALID_ID), xt_delete(tid));
  EXPECT_TRUE(xt::reports().empty());
}

TEST_F(XapiTask, UnallocatedEventsAreReportedOnce) {
  std::uint32_t raw = 0;
  ASSERT_EQ(0u, t_create("EVCK", 10, 4096, 0, 0, &raw));
  t_setreg(raw, XAPI_EXEC_NOTEPAD_EVENTS, 0x1);
  // Only 0x1 is allocated, so checking 0x3 reports the leftover bit 0x2, printed as "event=2".
  check_non_allocated_events("evck", raw, 0x3, 0);
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(0x11030u, r.number);
  EXPECT_EQ(0u, r.cls);
  EXPECT_EQ("evck", r.user);
  char text[64];
  std::snprintf(text, sizeof text, "tid=%lx event=2", static_cast<unsigned long>(raw));
  EXPECT_EQ(text, r.info);
  xt::clearReports();
  // The same check again files nothing, since each case is reported once.
  check_non_allocated_events("evck", raw, 0x3, 0);
  EXPECT_TRUE(xt::reports().empty());

  // Global events appear shifted down by 20: 0x300000 reads as "global event=3".
  check_non_allocated_events("evck", raw, 0x300000, 0x1);
  std::snprintf(text, sizeof text, "tid=%lx global event=3", static_cast<unsigned long>(raw));
  EXPECT_EQ(text, xt::onlyReport().info);
  t_delete(raw);
}

TEST_F(XapiTask, RecoverableErrorsAreShownAsAskedFor) {
  // Setting mode 0 answers 1, and an unknown mode 3 answers 0x1101C. In the mode in effect after
  // this, a recoverable error files no report.
  EXPECT_EQ(1u, xapi_show_recoverable_error(0));
  EXPECT_EQ(0x1101Cu, xapi_show_recoverable_error(3));
  xapi_report_recoverable_error("as trace line", 0x11004, "test");
  EXPECT_TRUE(xt::reports().empty());
  // After mode 2, the error is filed as a class-1 report with its text as info.
  ASSERT_EQ(0u, xapi_show_recoverable_error(2));
  xapi_report_recoverable_error("as record", 0x11004, "test");
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(0x11004u, r.number);
  EXPECT_EQ(1u, r.cls);
  EXPECT_EQ("as record", r.info);
  // Mode 1 is set back for later tests.
  xapi_show_recoverable_error(1);
}

}  // namespace
