/*
 * Holds what the executive tests share: a log that each test's tasks append to, task creation and
 * inspection wrapped in gtest checks, and the fixture that puts the object tables back after each
 * test. SetUp clears the log and records the task count. TearDown deletes every other task,
 * deletes all semaphores and queues, resets the test task's modes and pending events, turns idle
 * advance back on, and expects the recorded task count again.
 */
#include "exec_test_support.h"

namespace exectest {

std::vector<std::string> events;

void note(const std::string& what) { events.push_back(what); }

rtems_id spawn(const char (&name)[5], rtems_task_priority priority, rtems_task_entry entry,
               rtems_task_argument argument, rtems_mode modes) {
  rtems_id id = 0;
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_create(name_of(name), priority, 0, modes, 0, &id));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_start(id, entry, argument));
  return id;
}

Exec_task_info info_of(rtems_id id) {
  Exec_task_info info{};
  EXPECT_EQ(RTEMS_SUCCESSFUL, exec_task_info(id, &info));
  return info;
}

void park() {
  rtems_event_set got = 0;
  for (;;) rtems_event_receive(0x80000000u, RTEMS_DEFAULT_OPTIONS, RTEMS_NO_TIMEOUT, &got);
}

void ExecTest::SetUp() {
  events.clear();
  tasks_before_ = exec_task_count();
}

void ExecTest::TearDown() {
  rtems_id self = 0;
  rtems_task_ident(0, RTEMS_SEARCH_ALL_NODES, &self);
  Exec_task_info task{};
  for (std::uint32_t i = 1; i <= exec_task_table_size(); ++i)
    if (exec_task_slot(i, &task) && task.id != self) rtems_task_delete(task.id);
  Exec_semaphore_info sem{};
  for (std::uint32_t i = 1; i <= exec_object_table_size(EXEC_CLASS_SEMAPHORE); ++i) {
    if (!exec_semaphore_slot(i, &sem)) continue;
    // Releases for as long as the test task holds it and each release succeeds, so a nested hold
    // is fully undone before the delete.
    while (sem.holder == self && rtems_semaphore_release(sem.id) == RTEMS_SUCCESSFUL) {
    }
    rtems_semaphore_delete(sem.id);
  }
  Exec_queue_info queue{};
  for (std::uint32_t i = 1; i <= exec_object_table_size(EXEC_CLASS_QUEUE); ++i)
    if (exec_queue_slot(i, &queue)) rtems_message_queue_delete(queue.id);
  rtems_task_mode(0, RTEMS_ALL_MODE_MASKS, &task.modes);
  rtems_event_set drained = 0;
  rtems_event_receive(0xFFFFFFFFu, RTEMS_NO_WAIT | RTEMS_EVENT_ANY, 0, &drained);
  exec_set_idle_advance(true);
  EXPECT_EQ(tasks_before_, exec_task_count());
}

}  // namespace exectest
