/*
 * Implements the helpers for tests run inside "ROOT": task lookup, clock ticks, taking pending
 * events without waiting, standard error capture into a temporary file, and removal of sanitizer
 * lines. capture_stderr_begin and capture_stderr_end share captured and saved_stderr, so each
 * begin must be followed by one end before another begin.
 */
#include "node_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/psos/psos.h"

namespace {

std::FILE* captured = nullptr;
int saved_stderr = -1;

}  // namespace

Exec_task_info task_info(rtems_id id) {
  Exec_task_info info{};
  EXPECT_EQ(RTEMS_SUCCESSFUL, exec_task_info(id, &info));
  return info;
}

void ticks(int n) {
  for (int i = 0; i < n; ++i) tm_tick();
}

std::uint32_t take_events(std::uint32_t mask) {
  std::uint32_t got = 0;
  // RTEMS_NO_WAIT makes the call return at once; any failure, such as no pending event, gives 0.
  if (ev_receive(mask, RTEMS_NO_WAIT | RTEMS_EVENT_ANY, 0, &got) != RTEMS_SUCCESSFUL) return 0;
  return got;
}

void capture_stderr_begin() {
  // Flushes first, so output already buffered goes to the old standard error rather than to the
  // capture file.
  std::fflush(stderr);
  captured = std::tmpfile();
  saved_stderr = dup(2);
  dup2(fileno(captured), 2);
}

std::string capture_stderr_end() {
  // Flushes so everything written through the stream is in the file before descriptor 2 is
  // restored and the file is read back.
  std::fflush(stderr);
  dup2(saved_stderr, 2);
  close(saved_stderr);
  std::string text;
  std::rewind(captured);
  for (int c; (c = std::fgetc(captured)) != EOF;) text += static_cast<char>(c);
  std::fclose(captured);
  return text;
}

std::string without_sanitizer_notes(const std::string& text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    // A line is dropped only when its first two characters are "==".
    if (text.compare(at, 2, "==") != 0) kept.append(text, at, end - at);
    at = end;
  }
  return kept;
}
