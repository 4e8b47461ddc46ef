/*
 * Runs code in forked children to watch its system calls. One child puts itself under strict
 * seccomp before calling fn, so any call outside the strict set kills it and the parent sees no
 * normal exit. The other child is traced, and its syscall-entry stops are counted by call number.
 * system_call_name turns those numbers into names from a fixed table. Both paths flush stdio
 * before forking, so buffered output is not written twice.
 */
#include "syscall_probe.h"

#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

bool runs_without_system_calls(void (*fn)(), int rounds, bool (*done)()) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Status 2 marks a child that could not enter strict mode; the parent reads it as failure,
    // like any other nonzero exit.
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) syscall(SYS_exit, 2);
    for (int i = 0; i < rounds; ++i) fn();
    // exit_group is not among the calls strict mode allows.
    syscall(SYS_exit, done == nullptr || done() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A child killed for a forbidden call ends by a signal, so WIFEXITED is false and so is the
  // result; status 1 means done() returned false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// The calls a table costs, by name; any other shows as "sys<number>".
struct CallName {
  long number;
  const char* name;
};
const CallName callNames[] = {
    {SYS_read, "read"},         {SYS_write, "write"},       {SYS_openat, "openat"},
    {SYS_close, "close"},       {SYS_lseek, "lseek"},       {SYS_pread64, "pread64"},
    {SYS_pwrite64, "pwrite64"}, {SYS_newfstatat, "newfstatat"}, {SYS_fstat, "fstat"},
    {SYS_statx, "statx"},       {SYS_unlinkat, "unlinkat"}, {SYS_linkat, "linkat"},
    {SYS_renameat, "renameat"}, {SYS_renameat2, "renameat2"}, {SYS_mkdirat, "mkdirat"},
    {SYS_getdents64, "getdents64"}, {SYS_ioctl, "ioctl"},   {SYS_fsync, "fsync"},
    {SYS_fdatasync, "fdatasync"}, {SYS_sync, "sync"},       {SYS_umask, "umask"},
    {SYS_fchmod, "fchmod"},     {SYS_fcntl, "fcntl"},       {SYS_dup3, "dup3"},
    {SYS_ftruncate, "ftruncate"}, {SYS_utimensat, "utimensat"}, {SYS_fchown, "fchown"},
#ifdef SYS_open
    {SYS_open, "open"},         {SYS_stat, "stat"},         {SYS_lstat, "lstat"},
    {SYS_unlink, "unlink"},     {SYS_link, "link"},         {SYS_rename, "rename"},
    {SYS_mkdir, "mkdir"},
#endif
    {SYS_rt_sigreturn, "rt_sigreturn"}, {SYS_rt_sigprocmask, "rt_sigprocmask"},
    {SYS_clock_gettime, "clock_gettime"}, {SYS_mmap, "mmap"}, {SYS_munmap, "munmap"},
    {SYS_brk, "brk"},           {SYS_madvise, "madvise"},
};

}  // namespace

std::string system_call_name(long number) {
  // Linear search through the table; a number absent from it, such as 9999, gives "sys9999".
  for (const CallName& c : callNames)
    if (c.number == number) return c.name;
  return "sys" + std::to_string(number);
}

int count_system_calls(char* const argv[], std::map<long, unsigned long>& counts) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    // With PTRACE_TRACEME a successful exec stops the child with SIGTRAP; a failed exec ends it
    // through _exit before any stop, so the waitpid below returns -1.
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  // The stop at the exec.
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return -1;
  // TRACESYSGOOD marks syscall stops as SIGTRAP|0x80 so they differ from real SIGTRAPs; EXITKILL
  // kills the tracee if the tracer exits.
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  int signal = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal))) != 0) return -1;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    signal = 0;
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // Any other stop is a signal meant for the program: it is handed back on the next
      // PTRACE_SYSCALL instead of being dropped.
      signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    // Each call stops twice, at entry and at exit; only the entry stop is counted, so counts gets
    // one per call made.
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
        info.op == PTRACE_SYSCALL_INFO_ENTRY)
      ++counts[static_cast<long>(info.entry.nr)];
  }
}
