// Test main of the stack checker, backtrace and debugger-adapter tests: the
// tests call executive directives, so they run inside the init task of an
// executive started the way the tool starts it, stack checker included.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "cpu_extras_support.h"
#include "exec/exec_port.h"
#include "platform/cpu/cpu_port.h"
#include "platform/cpu/stack_check.h"

namespace {

int argc_m;
char** argv_m;

void test_init_task(rtems_task_argument) {
  testing::InitGoogleTest(&argc_m, argv_m);
  int rc = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::exit(rc);
}

const rtems_initialization_tasks_table initTasks[] = {
    {rtems_build_name('T', 'E', 'S', 'T'), cpux::testStackSize, cpux::testPriority, RTEMS_DEFAULT_ATTRIBUTES,
     test_init_task, RTEMS_DEFAULT_MODES, 0},
};

}  // namespace

#if KELDO_SANITIZE
// The leak checker scans the thread's stack, not the tasks' own stacks, so
// whatever only a task still points at looks leaked when a child process
// ends through a fatal error.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int main(int argc, char** argv) {
  argc_m = argc;
  argv_m = argv;
  static rtems_configuration_table config = {};
  config.work_space_size = 32 * 1024 * 1024;
  config.maximum_tasks = 16;
  config.maximum_timers = 4;
  config.maximum_semaphores = 4;
  config.maximum_message_queues = 4;
  config.maximum_messages = 16;
  config.maximum_partitions = 1;
  config.maximum_regions = 1;
  config.maximum_user_extensions = 4;
  config.microseconds_per_tick = 10000;
  config.ticks_per_timeslice = 10;
  config.number_of_initialization_tasks = 1;
  config.User_initialization_tasks_table = initTasks;
  static const rtems_cpu_table cpuTable = {};
  cpu_port_install();
  if (rtems_initialize_executive_early(&config, &cpuTable) != RTEMS_SUCCESSFUL) return 98;
  Stack_check_Initialize();
  rtems_initialize_executive_late();
}
