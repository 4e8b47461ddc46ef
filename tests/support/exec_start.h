// Starts the bare executive (no pSOS+ layer, no board) with one init task:
// what the executive's own tests, probes and benchmarks run in.
#ifndef KELDO_TESTS_SUPPORT_EXEC_START_H
#define KELDO_TESTS_SUPPORT_EXEC_START_H

#include <cstddef>
#include <cstdint>

#include "exec/exec.h"

struct ExecStartConfig {
  std::size_t workspace = 16 * 1024 * 1024;
  std::uint32_t tasks = 16;
  std::uint32_t timers = 4;
  std::uint32_t semaphores = 4;
  std::uint32_t queues = 4;
  std::uint32_t messages = 16;
  std::uint32_t partitions = 1;
  std::uint32_t regions = 1;
  std::uint32_t extensions = 2;
  bool stackChecker = false;   // start it before the init task runs, as the tool does
  rtems_name name = rtems_build_name('T', 'E', 'S', 'T');
  std::size_t stackSize = 256 * 1024;
  rtems_task_priority priority = 100;
  rtems_task_entry entry = nullptr;
};

// Returns only when early initialisation failed, with a line on standard error.
rtems_status_code exec_start(const ExecStartConfig& config);

// Runs GoogleTest inside the init task and ends the process with its result
// (library keldo_gtest_task).
int exec_run_gtest(int argc, char** argv, ExecStartConfig config);

#endif
