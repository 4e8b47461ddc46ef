// The file system's glue to the executive, inside the node: the real
// start-up, then the tests as the body of "ROOT", which first starts the
// file system the way the tool's root does. The clock moves only when a test
// announces ticks itself.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "exec/exec_port.h"
#include "migrator/MigrStart.h"
#include "platform/common/err_service.h"
#include "platform/common/os_calls.h"
#include "platform/fshost/fs_host.h"
#include "platform/fsapi/fs_mutex.h"
#include "platform/fsapi/fs_psos.h"
#include "platform/psos/psos.h"

namespace {

// The directory made in main; root, which the executive runs in place of a return from main,
// changes out of it and removes it.
std::filesystem::path testDir;

}  // namespace

// Whatever the start-up or a test leaves on disk stays in a directory of its own.
// The start-up does not return, so nothing local may own memory here.
int main(int argc, char** argv) {
  {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fsglueXXXXXX").string();
    // mkdtemp fills in the six X characters in place, so it needs the string's own writable
    // buffer; without a directory the run ends before the start-up.
    if (!mkdtemp(&tmpl[0])) return 1;
    testDir = tmpl;
  }
  // Relative names used by the start-up and the tests resolve inside the private directory from
  // here on.
  std::filesystem::current_path(testDir);
  MigrStartNode(argc, argv);
}

void root() {
  FSinit();
  fs_reset();
  fs_init(100);
  // With idle advance off, only tm_tick moves the clock.
  exec_set_idle_advance(false);
  testing::InitGoogleTest(&argcount, argarray);
  int status = RUN_ALL_TESTS();
  // The current directory must leave testDir before testDir can be removed.
  std::filesystem::current_path(testDir.parent_path());
  std::error_code ec;
  // The error_code form reports a failed removal instead of throwing, so the exit status stays the
  // tests' own.
  std::filesystem::remove_all(testDir, ec);
  // Exits the process here, since control never returns to main.
  std::exit(status);
}

namespace {

constexpr std::uint32_t root_prio = 255;  // as "ROOT": a started task runs when ROOT yields

// One error report as the handler received it.
struct Report {
  std::uint32_t type, cls;
  std::string user, file;
  int line;
};
std::vector<Report> reports;

// Stands in as the error handler: it stores each report for the test to inspect, ignores the last
// argument and returns 0.
std::uint32_t recordReport(std::uint32_t type, std::uint32_t cls, const char* name, const char* file, int line,
                           const char*) {
  reports.push_back({type, cls, name, file, line});
  return 0;
}

// Starts a task of ROOT's priority and lets it run until it blocks or ends.
void runTask(const char* name, psos_task_entry entry) {
  std::uint32_t tid = 0;
  ASSERT_EQ(0u, t_create(name, root_prio, 0, 0, 0, &tid));
  const kword args[4] = {};
  ASSERT_EQ(0u, t_start(tid, 0, entry, args));
  // The zero-tick wait yields the processor, so the new task of equal priority runs now.
  tm_wkafter(0);
}

void ticks(int n) {
  for (int i = 0; i < n; ++i) tm_tick();
}

TEST(FsGlue, ConvertTaskIdComposesTheProcessIdHalves) {
  T_logical_task_id savedTask[FS_TASK_SLOTS];
  std::memcpy(savedTask, t_task, sizeof t_task);
  initTaskId();
  T_logical_task_id first{1, 0};
  T_logical_task_id second{2, 0};
  EXPECT_EQ(convertTaskId(&first), 1);
  EXPECT_EQ(convertTaskId(&second), 2);
  T_logical_task_id id{5, 2};
  // Slots 1 and 2 are taken, so {5, 2} lands in slot 3, with pluscode 2 * 512 + 5 = 1029.
  EXPECT_EQ(convertTaskId(&id), 3);
  EXPECT_EQ(id.pluscode, 1029);
  EXPECT_EQ(id.task_id, 3);
  EXPECT_EQ(t_task[3].task_id, 5);
  EXPECT_EQ(t_task[3].pluscode, 2);
  EXPECT_EQ(t_task_count[3], 1);
  T_logical_task_id wide{0x1FF, 0xFF};
  EXPECT_EQ(convertTaskId(&wide), 4);
  // Only the low seven bits of 0xFF reach the pluscode: 0x7F * 512 + 0x1FF.
  EXPECT_EQ(wide.pluscode, 0x7F * 512 + 0x1FF);
  std::memcpy(t_task, savedTask, sizeof t_task);
}

TEST(FsGlue, NoFreeSlotIsReported) {
  T_logical_task_id savedTask[FS_TASK_SLOTS];
  std::memcpy(savedTask, t_task, sizeof t_task);
  // The handler is restored before the ASSERT below, so a failing test cannot leave it installed.
  err_handler_type old = err_set_handler(recordReport);
  reports.clear();
  for (int slot = 1; slot <= 254; ++slot) t_task[slot].task_id = 0;
  T_logical_task_id id{5, 2};
  EXPECT_EQ(convertTaskId(&id), 0);
  err_set_handler(old);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].type, 0x10004u);
  EXPECT_EQ(reports[0].cls, 2u);
  EXPECT_EQ(reports[0].user, "fpss");
  EXPECT_EQ(reports[0].file, "src/KRNLMISC/fs_psos");
  EXPECT_EQ(reports[0].line, 194);
  std::memcpy(t_task, savedTask, sizeof t_task);
}

TEST(FsGlue, SecondCallReadsRegisterSeven) {
  // The first call claims a slot and stores the result in the calling task's register
  // FS_PID_REGISTER; the later call reads it back and leaves both tables unchanged.
  int pid = fs_get_pid();
  EXPECT_NE(pid, 0);
  kword reg = 0;
  ASSERT_EQ(0u, t_getreg(0, FS_PID_REGISTER, &reg));
  EXPECT_EQ(static_cast<int>(reg), pid);
  T_logical_task_id before[FS_TASK_SLOTS];
  std::uint8_t countBefore[FS_TASK_SLOTS];
  std::memcpy(before, t_task, sizeof t_task);
  std::memcpy(countBefore, t_task_count, sizeof t_task_count);
  EXPECT_EQ(fs_get_pid(), pid);
  EXPECT_EQ(std::memcmp(before, t_task, sizeof t_task), 0);
  EXPECT_EQ(std::memcmp(countBefore, t_task_count, sizeof t_task_count), 0);
}

TEST(FsGlue, NestedLockIsReleasedOnceAtTheEnd) {
  for (int i = 0; i < 3; ++i) fs_mutex_lock();
  char count = 0;
  // The depth of three nested locks comes back both as the result and through the out argument.
  EXPECT_EQ(fs_mutex_busy(&count), 3);
  EXPECT_EQ(count, 3);
  // Held: "FSSM" cannot be taken.
  EXPECT_NE(0u, sm_p(fs_sem, RTEMS_NO_WAIT, 0));
  for (int i = 0; i < 3; ++i) fs_mutex_unlock();
  EXPECT_EQ(fs_mutex_busy(&count), 0);
  EXPECT_EQ(actingThreadId, FS_NO_THREAD);
  // Signalled exactly once: one take succeeds, the next does not.
  EXPECT_EQ(0u, sm_p(fs_sem, RTEMS_NO_WAIT, 0));
  EXPECT_NE(0u, sm_p(fs_sem, RTEMS_NO_WAIT, 0));
  // Gives back the single take, so the semaphore ends as it began.
  EXPECT_EQ(0u, sm_v(fs_sem));
}

bool delayDone = false;
void delayTask(kword, kword, kword, kword) {
  EXPECT_EQ(1, fs_delay(50));
  delayDone = true;
  t_suspend(0);
}

TEST(FsGlue, DelayWaitsTheTicksOfItsHundredths) {
  delayDone = false;
  runTask("DLY ", delayTask);
  // fs_delay(50) still waits after 49 ticks and ends at the 50th; each wkafter(0) lets the woken
  // task run before the check.
  ticks(49);
  tm_wkafter(0);
  EXPECT_FALSE(delayDone);
  ticks(1);
  tm_wkafter(0);
  EXPECT_TRUE(delayDone);
}

TEST(FsGlue, AlarmHandlerIsHandedOn) {
  EXPECT_EQ(fs_registerAlarmHandler([](s_cf_error*) { return 0; }), 1);
}

FProc* otherRecord = nullptr;
int otherPid = 0;
void otherTask(kword, kword, kword, kword) {
  EXPECT_EQ(1, FSsync());
  otherRecord = fp;
  otherPid = fs_get_pid();
  t_suspend(0);
}

TEST(FsGlue, TasksGetRecordsOfTheirOwn) {
  std::uint32_t smid = 0;
  // The lock's semaphore is found by its name "FSSM".
  EXPECT_EQ(0u, sm_ident("FSSM", 0, &smid));
  EXPECT_EQ(smid, fs_sem);
  runTask("OTHR", otherTask);
  ASSERT_NE(otherRecord, nullptr);
  EXPECT_EQ(FSsync(), 1);
  EXPECT_NE(fp, otherRecord);
  EXPECT_NE(fp, &FProcContainer::fproc[0]);
  // The low 16 bits of a pid are its slot in t_task, so each task has a slot of its own.
  EXPECT_NE(otherPid & 0xFFFF, fs_get_pid() & 0xFFFF);
}

TEST(FsGlue, LockIsTakenOnceOperatingSystemCallsAreAllowed) {
  // set_pmd_flag returns the previous value, which is put back after the first FSsync.
  unsigned long before = set_pmd_flag(1);
  tid_of_fs_sem = FS_NO_THREAD;
  EXPECT_EQ(FSsync(), 1);
  EXPECT_EQ(tid_of_fs_sem, fs_mutex_findCurrentThreadId());
  char count = 0;
  EXPECT_EQ(fs_mutex_busy(&count), 0);
  set_pmd_flag(before);
  tid_of_fs_sem = FS_NO_THREAD;
  EXPECT_EQ(FSsync(), 1);
  EXPECT_EQ(tid_of_fs_sem, FS_NO_THREAD);
}

TEST(FsGlue, DuplicatedPidSharesTheSlot) {
  int pid = fs_get_pid();
  int slot = pid & 0xFFFF;
  std::uint32_t tid = 0;
  // The task is created but never started; it only receives the duplicated pid.
  ASSERT_EQ(0u, t_create("DUP ", 100, 0, 0, 0, &tid));
  std::uint8_t users = t_task_count[slot];
  EXPECT_EQ(fs_dup_pid(0, tid), 0u);
  kword reg = 0;
  ASSERT_EQ(0u, t_getreg(tid, FS_PID_REGISTER, &reg));
  EXPECT_EQ(static_cast<int>(reg), pid);
  EXPECT_EQ(t_task_count[slot], users + 1);
  // taskdel returns the pid and takes away the user that fs_dup_pid added.
  EXPECT_EQ(taskdel(tid), pid);
  EXPECT_EQ(t_task_count[slot], users);
  EXPECT_EQ(0u, t_delete(tid));
}

}  // namespace
