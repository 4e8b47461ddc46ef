/*
 * Helpers the extras tests call from the init task. Task creation aborts the whole process on any
 * failure, and block_forever parks a task until it is deleted. There are two ways to collect
 * output. capture_stdout swaps descriptor 1 for a scratch file around one call. run_in_child
 * forks, so a scenario that ends the process leaves its stdout and trace log in a scratch
 * directory for the parent to read before removing it.
 */
#include "cpu_extras_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "test_files.h"

namespace cpux {

rtems_id create_task(const char name[4]) {
  rtems_id id = 0;
  // The four characters become the object name; the task is more urgent than the init task (50
  // against 100).
  rtems_status_code status = rtems_task_create(rtems_build_name(name[0], name[1], name[2], name[3]),
                                               urgentPriority, testStackSize, RTEMS_DEFAULT_MODES,
                                               RTEMS_DEFAULT_ATTRIBUTES, &id);
  // Any failure aborts the test process, so callers either get a valid id or never return.
  if (status != RTEMS_SUCCESSFUL) {
    std::fprintf(stderr, "cannot create task %.4s: %d\n", name, status);
    std::abort();
  }
  return id;
}

rtems_id start_task(const char name[4], rtems_task_entry entry, rtems_task_argument argument) {
  rtems_id id = create_task(name);
  if (rtems_task_start(id, entry, argument) != RTEMS_SUCCESSFUL) std::abort();
  return id;
}

Exec_task_info task_info(rtems_id id) {
  Exec_task_info info{};
  if (exec_task_info(id, &info) != RTEMS_SUCCESSFUL) std::abort();
  return info;
}

void block_forever() {
  rtems_event_set got = 0;
  // Waits with no timeout for one event bit; the task stays blocked here until it is deleted.
  rtems_event_receive(0x80000000u, RTEMS_DEFAULT_OPTIONS, RTEMS_NO_TIMEOUT, &got);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string capture_stdout(void (*fn)(int), int argument) {
  // Flushing first keeps text buffered before the call out of the capture file.
  std::fflush(stdout);
  std::string path = testsupport::scratchBase() + "/cpuxoutXXXXXX";
  int fd = mkstemp(path.data());
  // A duplicate of the real descriptor 1 lets it be restored after fn runs.
  int saved = dup(1);
  dup2(fd, 1);
  fn(argument);
  // Flushing again before the restore sends what fn buffered into the file, not to the terminal.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(fd);
  std::string text = read_file(path);
  unlink(path.c_str());
  return text;
}

Child_result run_in_child(void (*fn)(), bool nodebug) {
  const std::string base = testsupport::makeScratchDir("cpux");
  if (base.empty()) std::abort();
  // Both streams are flushed before fork so buffered text is not written twice, once by each
  // process.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    // Status 120 marks a child that could not enter the scratch directory or redirect stdout to
    // "out".
    if (chdir(base.c_str()) != 0 || std::freopen("out", "w", stdout) == nullptr) _exit(120);
    if (nodebug) setenv("RTEMS_NODEBUG", "1", 1); else unsetenv("RTEMS_NODEBUG");
    fn();
    std::fflush(stdout);
    // _exit skips the atexit handlers and static destructors inherited from the test process.
    _exit(0);
  }
  Child_result result{};
  // Waiting first makes the child's files complete; a missing file reads as an empty string.
  waitpid(pid, &result.wait_status, 0);
  result.out = read_file(base + "/out");
  result.trc_log = read_file(base + "/trc.log");
  testsupport::removeScratchDir(base);
  return result;
}

}  // namespace cpux
