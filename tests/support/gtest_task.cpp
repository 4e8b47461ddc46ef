/*
 * Runs all Google Test cases inside the task that exec_start starts, passing argc and argv through
 * file-scope copies.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "exec_start.h"

namespace {

int argc_m;
char** argv_m;

void runTests(rtems_task_argument) {
  testing::InitGoogleTest(&argc_m, argv_m);
  const int rc = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::exit(rc);
}

}  // namespace

int exec_run_gtest(int argc, char** argv, ExecStartConfig config) {
  argc_m = argc;
  argv_m = argv;
  // The task entry gets no command line, so runTests reads the saved copies.
  config.entry = runTests;
  return exec_start(config);
}
