// Test main of the executive: the tests call directives, so they run inside
// the executive's init task; the process ends with their result.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "exec/exec.h"
#include "exec_test_support.h"
#include "platform/cpu/cpu_port.h"

namespace {

int argc_m;
char** argv_m;

void test_init_task(rtems_task_argument) {
  testing::InitGoogleTest(&argc_m, argv_m);
  const int rc = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::exit(rc);
}

const rtems_initialization_tasks_table init_tasks[] = {
    {rtems_build_name('T', 'E', 'S', 'T'), 256 * 1024, exectest::test_priority, RTEMS_DEFAULT_ATTRIBUTES,
     test_init_task, RTEMS_DEFAULT_MODES, 0},
};

}  // namespace

int main(int argc, char** argv) {
  argc_m = argc;
  argv_m = argv;
  static rtems_configuration_table config = {};
  config.work_space_size = exectest::workspace_size;
  config.maximum_tasks = exectest::maximum_tasks;
  config.maximum_timers = exectest::maximum_timers;
  config.maximum_semaphores = exectest::maximum_semaphores;
  config.maximum_message_queues = exectest::maximum_queues;
  config.maximum_messages = exectest::pool_messages;
  config.maximum_partitions = 4;
  config.maximum_regions = 4;
  config.maximum_user_extensions = 2;
  config.microseconds_per_tick = 10000;
  config.ticks_per_timeslice = 10;
  config.number_of_initialization_tasks = 1;
  config.User_initialization_tasks_table = init_tasks;
  static const rtems_cpu_table cpu_table = {};
  cpu_port_install();
  if (rtems_initialize_executive_early(&config, &cpu_table) != RTEMS_SUCCESSFUL) return 98;
  rtems_initialize_executive_late();
}
