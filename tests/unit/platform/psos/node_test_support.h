// Helpers for tests that run inside "ROOT".
#ifndef KELDO_TESTS_PSOS_NODE_TEST_SUPPORT_H
#define KELDO_TESTS_PSOS_NODE_TEST_SUPPORT_H

#include <cstdint>
#include <string>

#include "exec/exec.h"
#include "exec/exec_show.h"

// The executive's view of a task (0 = running task); fails the test when it has none.
Exec_task_info task_info(rtems_id id);

// Announces n clock ticks.
void ticks(int n);

// Events pending for the running task, taken without waiting (0 when none).
std::uint32_t take_events(std::uint32_t mask);

// Runs body with standard error going to a file; returns what was written.
template <class Body>
std::string capture_stderr(Body body);

void capture_stderr_begin();  // implementation details of capture_stderr
std::string capture_stderr_end();

// The text less the lines a sanitizer adds (they start with "==").
std::string without_sanitizer_notes(const std::string& text);

template <class Body>
std::string capture_stderr(Body body) {
  capture_stderr_begin();
  body();
  return capture_stderr_end();
}

#endif
