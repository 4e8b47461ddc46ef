// Helpers of the stack checker, backtrace and debugger-adapter tests: they run
// inside the executive's init task (see cpu_extras_main.cpp).
#ifndef KELDO_TESTS_UNIT_PLATFORM_CPU_CPU_EXTRAS_SUPPORT_H
#define KELDO_TESTS_UNIT_PLATFORM_CPU_CPU_EXTRAS_SUPPORT_H

#include <string>

#include "exec/exec.h"
#include "exec/exec_show.h"

namespace cpux {

constexpr rtems_task_priority testPriority = 100;  // the init task's
constexpr rtems_task_priority urgentPriority = 50;
constexpr std::size_t testStackSize = 64 * 1024;

// Creates a task of the test (more urgent than the init task, so a start runs it at once).
rtems_id create_task(const char name[4]);
rtems_id start_task(const char name[4], rtems_task_entry entry, rtems_task_argument argument = 0);
Exec_task_info task_info(rtems_id id);

// Blocks the calling task for good (until the test deletes it).
void block_forever();

// Standard output written while fn runs.
std::string capture_stdout(void (*fn)(int), int argument);

// Runs fn in a child process inside a fresh temporary directory, with
// RTEMS_NODEBUG set as asked; returns the wait status and the files the child
// left there (standard output is redirected to "out").
struct Child_result {
  int wait_status;
  std::string out;
  std::string trc_log;
};
Child_result run_in_child(void (*fn)(), bool nodebug);

std::string read_file(const std::string& path);

}  // namespace cpux

#endif
