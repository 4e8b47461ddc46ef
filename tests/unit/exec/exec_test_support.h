// Helpers of the executive tests, which run inside the init task "TEST".
#ifndef KELDO_TESTS_UNIT_EXEC_EXEC_TEST_SUPPORT_H
#define KELDO_TESTS_UNIT_EXEC_EXEC_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec/exec.h"
#include "exec/exec_show.h"

namespace exectest {

constexpr rtems_task_priority test_priority = 100;   // the init task's
constexpr std::size_t workspace_size = 8 * 1024 * 1024;
constexpr std::uint32_t maximum_tasks = 20;
constexpr std::uint32_t maximum_timers = 6;
constexpr std::uint32_t maximum_semaphores = 10;
constexpr std::uint32_t maximum_queues = 6;
constexpr std::uint32_t pool_messages = 10;

inline rtems_name name_of(const char (&text)[5]) {
  return rtems_build_name(text[0], text[1], text[2], text[3]);
}

// What the tasks of one test did, in order.
extern std::vector<std::string> events;
void note(const std::string& what);

// Creates and starts a task; a priority below test_priority runs at once.
rtems_id spawn(const char (&name)[5], rtems_task_priority priority, rtems_task_entry entry,
               rtems_task_argument argument = 0, rtems_mode modes = RTEMS_DEFAULT_MODES);
Exec_task_info info_of(rtems_id id);

// Blocks the calling task until it is deleted.
[[noreturn]] void park();

// Clears the log and, afterwards, deletes every task but the test's own and
// every semaphore and queue left, so each test starts from the same tables.
class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::uint32_t tasks_before_ = 0;
};

}  // namespace exectest

#endif
