// Test main of the executive: the tests call directives, so they run inside
// the executive's init task; the process ends with their result.
#include "exec_start.h"
#include "exec_test_support.h"

int main(int argc, char** argv) {
  ExecStartConfig config;
  config.workspace = exectest::workspace_size;
  config.tasks = exectest::maximum_tasks;
  config.timers = exectest::maximum_timers;
  config.semaphores = exectest::maximum_semaphores;
  config.queues = exectest::maximum_queues;
  config.messages = exectest::pool_messages;
  config.partitions = 4;
  config.regions = 4;
  config.priority = exectest::test_priority;
  return exec_run_gtest(argc, argv, config);
}
