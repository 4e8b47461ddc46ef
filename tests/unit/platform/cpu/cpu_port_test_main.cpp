// Test main of the CPU port tests. The tests run inside the executive's init
// task (task contexts need a task to switch from). With "--child=NAME" the
// program instead plays one of the fatal scenarios the tests start in a
// subprocess.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu_port_test_support.h"
#include "exec_start.h"

namespace {

// The init task of "--child=init-returns": its entry just returns.
void return_at_once(rtems_task_argument) {}

}  // namespace

int main(int argc, char** argv) {
  ExecStartConfig config;
  config.workspace = 4 * 1024 * 1024;
  config.tasks = 8;
  config.priority = cputest::test_priority;
  if (argc > 1 && std::strcmp(argv[1], cputest::child_init_returns) == 0) {
    config.entry = return_at_once;
    return exec_start(config);
  }
  return exec_run_gtest(argc, argv, config);
}
