// Host CPU port: contexts, emulated level, pending vectors, per-task errno
// and signal mask, stacks, fatal ends (in subprocesses).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "cpu_port_test_support.h"
#include "exec/exec_show.h"
#include "platform/cpu/cpu_port.h"

namespace {

// ---- Raw contexts, switched by hand from the test task -------------------

Context_Control here;
// The context ping_pong runs on; Raw_context allocates and frees it.
Context_Control* fresh = nullptr;
int rounds = 0;
std::uint32_t level_inside = 99;

// Each round counts itself, records its emulated level and switches back to here, so the next
// switch into fresh resumes after that call.
void ping_pong() {
  for (;;) {
    ++rounds;
    level_inside = _CPU_ISR_Get_level();
    _CPU_Context_switch(fresh, &here);
  }
}

// Builds a context that starts in ping_pong at the given level on a port stack, and gives here the
// calling task's stack bounds.
struct Raw_context {
  explicit Raw_context(std::uint32_t level) {
    stack = _CPU_Stack_allocate(0, &size);
    fresh = _CPU_Port_get()->context_allocate();
    _CPU_Context_Initialize(fresh, stack, size, level, ping_pong);
    Exec_task_info self{};
    exec_task_info(0, &self);
    here.stack_low = self.stack_area;
    here.stack_size = self.stack_size;
  }
  ~Raw_context() {
    _CPU_Port_get()->context_free(fresh);
    _CPU_Stack_free(stack, size);
  }
  void* stack = nullptr;
  std::size_t size = 0;
};

TEST(CpuContext, FreshContextStartsAtItsOwnLevelAndSwitchesBackAndForth) {
  Raw_context raw(1);
  kword sp = 0, ip = 0, fp = 1;
  // A context that never ran reports a zero frame pointer.
  _CPU_Context_registers(fresh, &sp, &ip, &fp);
  EXPECT_EQ(0u, fp);   // a backtrace of a task that never ran stops at once
  rounds = 0;
  // Disabling and re-enabling at once reads the test task's level without changing it.
  const std::uint32_t mine = _CPU_ISR_Disable();
  _CPU_ISR_Enable(mine);
  // First switch: ping_pong counts round 1 at level 1 and switches back; the test task's own level
  // comes back, not 1.
  _CPU_Context_switch(&here, fresh);
  EXPECT_EQ(1, rounds);
  EXPECT_EQ(1u, level_inside);
  EXPECT_EQ(mine, _CPU_ISR_Get_level());
  // The second switch resumes the loop, so round 2 is counted and the saved stack pointer lies
  // inside the allocated stack.
  _CPU_Context_switch(&here, fresh);
  EXPECT_EQ(2, rounds);
  _CPU_Context_registers(fresh, &sp, &ip, &fp);
  const kword low = reinterpret_cast<kword>(raw.stack);
  EXPECT_GT(sp, low);
  EXPECT_LT(sp, low + raw.size);
  EXPECT_NE(0u, ip);
}

TEST(CpuContext, StackHasTheMinimumSizeInWholePages) {
  std::size_t size = 0;
  void* area = _CPU_Stack_allocate(100, &size);
  ASSERT_NE(nullptr, area);
  EXPECT_GE(size, CPU_STACK_MINIMUM_SIZE);
  // The 100 bytes asked for grow to at least the minimum in whole pages; writing the first and
  // last byte checks the whole range is mapped.
  EXPECT_EQ(0u, size % static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  static_cast<char*>(area)[0] = 1;
  static_cast<char*>(area)[size - 1] = 1;
  _CPU_Stack_free(area, size);
}

TEST(CpuContext, GuardPageBelowTheStackFaults) {
  std::size_t size = 0;
  char* area = static_cast<char*>(_CPU_Stack_allocate(0, &size));
  // The fault happens in a child so the expected SIGSEGV kills only the child.
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGSEGV, SIG_DFL);
    *(volatile char*)(area - 1) = 1;
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  _CPU_Stack_free(area, size);
}

TEST(CpuContext, FfsCountsFromZero) {
  const struct {
    std::uint32_t value;
    int expected;
  } cases[] = {{0, -1}, {1, 0}, {0x80000000u, 31}, {0x30, 4}};
  for (const auto& c : cases) EXPECT_EQ(c.expected, _CPU_ffs(c.value)) << c.value;
}

// ---- Level and pending vectors ------------------------------------------------

volatile std::uint32_t pending = 0;
int vector_runs = 0;
// Counts the pending vectors it was called for and clears them.
void run_vectors() {
  vector_runs += static_cast<int>(pending);
  pending = 0;
}

TEST(CpuLevel, PendingVectorsRunOnlyWhenTheLevelDropsToZero) {
  cpu_install_pending_vectors(&pending, run_vectors);
  vector_runs = 0;
  // Only the enable matching this outermost disable brings the level to zero; setting level 1 or
  // ending the nested disable keeps the vector pending.
  const std::uint32_t outer = _CPU_ISR_Disable();
  ASSERT_EQ(0u, outer);
  EXPECT_EQ(CPU_LEVEL_CLOSED, _CPU_ISR_Get_level());
  pending = 1;
  _CPU_ISR_Set_level(1);
  EXPECT_EQ(0, vector_runs);
  const std::uint32_t inner = _CPU_ISR_Disable();
  _CPU_ISR_Enable(inner);
  EXPECT_EQ(0, vector_runs);
  _CPU_ISR_Enable(outer);
  EXPECT_EQ(1, vector_runs);
  // Removes the pending word and handler so other tests see no vectors.
  cpu_install_pending_vectors(nullptr, nullptr);
}

// ---- Per-task errno and signal mask ---------------------------------------------

int seen_errno = 0;
bool saw_usr1_blocked = true;

// In a fresh task: checks SIGUSR1 is not inherited as blocked, blocks SIGUSR2, sets errno, yields,
// then reads errno back.
void errno_task(rtems_task_argument) {
  errno = EAGAIN;
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  sigprocmask(SIG_BLOCK, &block, nullptr);
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  saw_usr1_blocked = sigismember(&now, SIGUSR1) == 1;
  // The test task has the same priority, so this yields to it.
  rtems_task_wake_after(0);
  seen_errno = errno;
  rtems_task_suspend(RTEMS_SELF);
}

TEST(CpuTask, EachTaskKeepsItsErrnoAndSignalMask) {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigprocmask(SIG_BLOCK, &block, nullptr);   // a fresh task starts without this
  rtems_id id = 0;
  // Same priority as the test task, so each runs only when the other yields with
  // rtems_task_wake_after(0).
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_create(rtems_build_name('E', 'R', 'N', 'O'), cputest::test_priority, 0, 0, 0, &id));
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_start(id, errno_task, 0));
  rtems_task_wake_after(0);   // it sets errno and its mask, then yields back
  EXPECT_FALSE(saw_usr1_blocked);
  errno = EDOM;
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  EXPECT_EQ(0, sigismember(&now, SIGUSR2));
  EXPECT_EQ(1, sigismember(&now, SIGUSR1));
  // The second yield lets errno_task read its errno and suspend; EAGAIN there and EDOM here show
  // errno is kept per task.
  rtems_task_wake_after(0);
  EXPECT_EQ(EAGAIN, seen_errno);
  EXPECT_EQ(EDOM, errno);
  // Undoes this test's block of SIGUSR1.
  sigprocmask(SIG_UNBLOCK, &block, nullptr);
  rtems_task_delete(id);
}

// ---- Fatal ends, each in a subprocess -----------------------------------------------

struct Exit {
  int status;
  std::string err;
};

// Runs body in a child with RTEMS_NODEBUG set as asked; standard error is kept.
Exit in_child(void (*body)(std::uint32_t), std::uint32_t code, bool nodebug) {
  // Standard error goes into a pipe that the parent reads to end of file before waiting, so a
  // child writing much cannot stall on a full pipe.
  int fds[2];
  EXPECT_EQ(0, pipe(fds));
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    if (nodebug)
      setenv("RTEMS_NODEBUG", "1", 1);
    else
      unsetenv("RTEMS_NODEBUG");
    // Default SIGABRT action, so an abort shows in the wait status as death by that signal.
    signal(SIGABRT, SIG_DFL);
    body(code);
    // Status 120 marks a body that returned instead of ending the process.
    _exit(120);
  }
  // The parent must close its write end, or read would never see end of file.
  close(fds[1]);
  Exit result{0, {}};
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.err.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

void port_fatal(std::uint32_t code) { _CPU_Fatal_error(code); }

TEST(CpuFatal, ExitCodesNeverReadAsSuccess) {
  const struct {
    std::uint32_t code;
    bool nodebug;
    // Exit statuses follow the low eight bits of the code, with 1 when those are zero: 258 gives
    // 2, and 512 and 0 give 1. Code 22 aborts when RTEMS_NODEBUG is unset.
    int exit_status;   // -1: aborted
  } cases[] = {
      {22, true, 22}, {22, false, -1}, {258, false, 2}, {258, true, 2},
      {512, true, 1}, {0, true, 1},    {0x53544B42u, true, 66},
  };
  for (const auto& c : cases) {
    const Exit e = in_child(port_fatal, c.code, c.nodebug);
    if (c.exit_status < 0) {
      EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == SIGABRT) << c.code;
    } else {
      EXPECT_TRUE(WIFEXITED(e.status)) << c.code;
      EXPECT_EQ(c.exit_status, WEXITSTATUS(e.status)) << c.code;
    }
  }
}

void note_fatal(std::uint32_t error) { std::fprintf(stderr, "fatal extension %u\n", error); }

// The fatal extension fills the last slot and is registered before the fatal call, so its line
// must reach the pipe before the child exits with 22.
void fatal_with_extension(std::uint32_t code) {
  static const rtems_extensions_table table = {nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, note_fatal};
  rtems_id id = 0;
  rtems_extension_create(rtems_build_name('F', 'A', 'T', 'L'), &table, &id);
  rtems_fatal_error_occurred(code);
}

TEST(CpuFatal, FatalExtensionsRunBeforeThePortEnds) {
  const Exit e = in_child(fatal_with_extension, 22, true);
  EXPECT_TRUE(WIFEXITED(e.status));
  EXPECT_EQ(22, WEXITSTATUS(e.status));
  EXPECT_EQ("fatal extension 22\n", e.err);
}

// Initializing the port without a CPU table ends the child with RTEMS_NOT_CONFIGURED as its exit
// status.
void null_cpu_table(std::uint32_t) { _CPU_Initialize(nullptr, nullptr); }

TEST(CpuFatal, NullCpuTableIsNotConfigured) {
  const Exit e = in_child(null_cpu_table, 0, true);
  EXPECT_TRUE(WIFEXITED(e.status));
  EXPECT_EQ(RTEMS_NOT_CONFIGURED, WEXITSTATUS(e.status));
}

// Re-executes this program with child_init_returns so a fresh executive runs an init task that
// returns; 121 and 122 mark a failed path lookup or exec.
void exec_init_returns(std::uint32_t) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof self - 1) _exit(121);   // no truncated path
  self[n] = '\0';
  execl(self, self, cputest::child_init_returns, static_cast<char*>(nullptr));
  _exit(122);
}

TEST(CpuFatal, InitTaskReturningIsTaskExitted) {
  const Exit e = in_child(exec_init_returns, 0, true);
  EXPECT_TRUE(WIFEXITED(e.status));
  EXPECT_EQ(RTEMS_TASK_EXITTED, WEXITSTATUS(e.status));
  EXPECT_NE(std::string::npos, e.err.find("Initialization task returned")) << e.err;
}

}  // namespace
