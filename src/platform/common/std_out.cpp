#include "platform/common/std_out.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int failure_g = 0;
bool said_g = false;
void (*hook_g)() = nullptr;
bool dropBrokenPipe_g = false;
bool dropped_g = false;

// What closing the stream reports (a network file system's deferred write
// error), learnt by closing a copy: the number stays taken, so no file opened
// after the end can become the program's standard output. Without a free
// descriptor for the copy there is nothing more to learn.
int closeCopy(int fd) {
  const int copy = ::dup(fd);
  if (copy < 0) return 0;
  return ::close(copy) != 0 && errno != EINTR ? errno : 0;
}

// The C library's buffer and error flag, then the close.
int endStream(std::FILE* stream, int fd) {
  errno = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) return errno != 0 ? errno : EIO;
  return closeCopy(fd);
}

void say(const char* program, const char* stream, int error) {
  const std::string text = std_out_failure_text(program, stream, error) + "\n";
  // Standard error may be the stream that failed: nothing better is left to try.
  static_cast<void>(::write(STDERR_FILENO, text.data(), text.size()));
}

}  // namespace

bool std_out_write(const char* data, std::size_t length) {
  if (failure_g != 0) return false;
  if (dropped_g) return true;
  // What a writer left in the C library's stream goes first, in its order.
  if (std::fflush(stdout) != 0) std_out_note_failure(errno != 0 ? errno : EIO);
  std::size_t done = 0;
  while (failure_g == 0 && done < length) {
    const ssize_t n = ::write(STDOUT_FILENO, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE && dropBrokenPipe_g) {
      dropped_g = true;
      return true;
    }
    if (n <= 0) std_out_note_failure(n < 0 ? errno : EIO);
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  return failure_g == 0;
}

int std_out_vprintf(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  if (n > 0) {
    std::vector<char> text(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    static_cast<void>(std_out_write(text.data(), static_cast<std::size_t>(n)));  // kept in std_out_failure
  }
  va_end(again);
  return n;
}

int std_out_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std_out_vprintf(format, args);
  va_end(args);
  return n;
}

int std_out_failure() { return failure_g; }

void std_out_note_failure(int error) {
  if (failure_g != 0) return;
  failure_g = error != 0 ? error : EIO;
  if (hook_g != nullptr) hook_g();
}

void std_out_on_failure(void (*hook)()) { hook_g = hook; }

void std_out_peer_may_leave() { dropBrokenPipe_g = true; }

std::string std_out_failure_text(const char* program, const char* stream, int error) {
  return std::string(program) + ": " + stream + ": " + std::strerror(error);
}

bool std_out_close(const char* program, StdStreams streams) {
  if (const int error = endStream(stdout, STDOUT_FILENO)) std_out_note_failure(error);
  const int errorFailure = streams == StdStreams::outputAndError ? endStream(stderr, STDERR_FILENO) : 0;
  if (!said_g && failure_g != 0) say(program, "standard output", failure_g);
  if (!said_g && errorFailure != 0) say(program, "standard error", errorFailure);
  said_g = said_g || failure_g != 0 || errorFailure != 0;
  return failure_g == 0 && errorFailure == 0;
}

void std_out_ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }
