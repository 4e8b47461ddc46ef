// Test main of the CPU port tests. The tests run inside the executive's init
// task (task contexts need a task to switch from). With "--child=NAME" the
// program instead plays one of the fatal scenarios the tests start in a
// subprocess.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu_port_test_support.h"
#include "exec/exec.h"
#include "platform/cpu/cpu_port.h"

namespace {

int argc_m;
char** argv_m;

void run_tests(rtems_task_argument) {
  testing::InitGoogleTest(&argc_m, argv_m);
  const int rc = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::exit(rc);
}

// The init task of "--child=init-returns": its entry just returns.
void return_at_once(rtems_task_argument) {}

[[noreturn]] void start_executive(rtems_task_entry init_entry) {
  static rtems_initialization_tasks_table init_task = {
      rtems_build_name('T', 'E', 'S', 'T'), 256 * 1024, cputest::test_priority, RTEMS_DEFAULT_ATTRIBUTES,
      nullptr, RTEMS_DEFAULT_MODES, 0};
  init_task.entry_point = init_entry;
  static rtems_configuration_table config = {};
  config.work_space_size = 4 * 1024 * 1024;
  config.maximum_tasks = 8;
  config.maximum_semaphores = 2;
  config.maximum_user_extensions = 2;
  config.microseconds_per_tick = 10000;
  config.number_of_initialization_tasks = 1;
  config.User_initialization_tasks_table = &init_task;
  static const rtems_cpu_table cpu_table = {};
  cpu_port_install();
  rtems_initialize_executive_early(&config, &cpu_table);
  rtems_initialize_executive_late();
}

}  // namespace

int main(int argc, char** argv) {
  argc_m = argc;
  argv_m = argv;
  if (argc > 1 && std::strcmp(argv[1], cputest::child_init_returns) == 0) start_executive(return_at_once);
  start_executive(run_tests);
}
