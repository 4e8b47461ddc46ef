#include "platform/common/std_out.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/common/run_stop.h"

namespace {

// One standard stream: its descriptor and the first failure met there.
struct Stream {
  int fd;
  const char* name;
  int failure;
  bool said;
  int mayWait;  // whether a write may wait for a reader: 1, 0, or -1 not yet looked at
};

Stream out_g{STDOUT_FILENO, "standard output", 0, false, -1};
Stream err_g{STDERR_FILENO, "standard error", 0, false, -1};
void (*hook_g)() = nullptr;
bool dropBrokenPipe_g = false;
bool dropped_g = false;
bool sigpipeIgnored_g = false;
// A name of the program's own stayed, said on standard error: no later run removes it.
bool nameLeft_g = false;

std::FILE* cStream(const Stream& stream) { return stream.fd == STDOUT_FILENO ? stdout : stderr; }

void noteFailure(Stream& stream, int error) {
  if (stream.failure != 0) return;
  stream.failure = error != 0 ? error : EIO;
  if (&stream == &out_g && hook_g != nullptr) hook_g();
}

// What a writer left in the C library's stream: flushed, a failure's error
// taken from the flush that met it.
void flushCStream(Stream& stream) {
  if (std::fflush(cStream(stream)) != 0) noteFailure(stream, errno);
}

// Standard output is written a piece at a time, each once the stream takes
// bytes: a reader that takes nothing (a pager not scrolled, a terminal under
// flow control) is waited on in a call a stop signal interrupts, where a
// write would be restarted. A wait asks for a stop request again at least
// this often, so that one that came just before it began ends it too.
constexpr std::size_t outputPiece = 64 * 1024;
constexpr int outputWaitMs = 200;

// Whether the stream takes bytes now, after a wait without limit: false
// once a stop was requested and it takes none.
bool outputTakes(int fd) {
  pollfd out{fd, POLLOUT, 0};
  // The first look waits for nothing, the cheap one when the stream takes bytes.
  for (int waitMs = 0;; waitMs = outputWaitMs) {
    const bool stopping = run_stop_requested() != 0;
    const int n = ::poll(&out, 1, stopping ? 0 : waitMs);
    // A poll the host fails leaves the write to say why.
    if (n > 0 || (n < 0 && errno != EINTR)) return true;
    if (stopping) return false;
  }
}

// A forked child may be given another standard output (a test's child
// process): it looks at its own again. Where the host would not register
// that (no memory), a child keeps its parent's look.
void forgetKinds() { out_g.mayWait = err_g.mayWait = -1; }

// Whether a write to the stream may wait for whoever reads it: a pipe, a
// socket, a terminal (under flow control), never a file or a device such as
// the null device. Looked at once a process: a program does not change what
// its standard output is, and a file's writes go without a look each.
bool mayWait(Stream& stream) {
  static const bool forgottenAtFork = ::pthread_atfork(nullptr, nullptr, forgetKinds) == 0;
  static_cast<void>(forgottenAtFork);
  if (stream.mayWait < 0) {
    struct stat st;
    const bool known = ::fstat(stream.fd, &st) == 0;
    const bool device = known && S_ISCHR(st.st_mode);
    stream.mayWait = !known || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (device && ::isatty(stream.fd)) ? 1 : 0;
  }
  return stream.mayWait == 1;
}

// Whether the next piece of standard output goes out: at a stop request the
// rest of a long text is given up, and a text begun after it goes only as
// far as the stream takes it without a wait.
bool pieceWanted(Stream& stream, std::size_t done) {
  if (&stream != &out_g) return true;
  if (done > 0 && run_stop_requested() != 0) return false;
  return !mayWait(stream) || outputTakes(stream.fd);
}

// Standard output given up at a stop request: the program ends by it at its
// next stop point, or, its outcome decided already, with a last text cut
// short, a failed write (EINTR) as any other, never read as success.
bool givenUp(Stream& stream) {
  if (run_stop_pending() == 0) noteFailure(stream, EINTR);
  return false;
}

// Every byte, an interrupted write again; false at the first failure, whose
// error is kept, and where standard output gave up at a stop request. A
// broken pipe is dropped where the program says so.
bool writeAll(Stream& stream, const char* data, std::size_t length) {
  flushCStream(stream);
  std::size_t done = 0;
  while (done < length) {
    if (!pieceWanted(stream, done)) return givenUp(stream);
    const std::size_t piece = &stream == &out_g ? std::min(outputPiece, length - done) : length - done;
    const ssize_t n = ::write(stream.fd, data + done, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE && &stream == &out_g && dropBrokenPipe_g) {
      dropped_g = true;
      return true;
    }
    if (n <= 0) {
      noteFailure(stream, n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return stream.failure == 0;
}

std::string formatted(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (n > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    text.assign(buffer.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
  return text;
}

// What closing the stream reports (a network file system's deferred write
// error), learnt by closing a copy: the number stays taken, so no file opened
// after the end can become the program's standard output. A stream already
// closed has nothing more to tell. Without a free descriptor for the copy the
// stream itself is closed for its report, and its number taken again at once
// by the null device, read only (a later write there fails): with no other
// number free it is the one the open gets.
int closeReport(int fd) { return ::close(fd) != 0 && errno != EINTR ? errno : 0; }

int closeCopy(int fd) {
  const int copy = ::dup(fd);
  if (copy >= 0) return closeReport(copy);
  if (errno == EBADF) return 0;
  const int report = closeReport(fd);
  const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (held >= 0 && held != fd) ::close(held);
  return report;
}

// The C library's buffer, then the close; the first failure of the stream's
// life is the one said.
void endStream(Stream& stream) {
  flushCStream(stream);
  if (const int error = closeCopy(stream.fd)) noteFailure(stream, error);
}

void say(const char* program, Stream& stream) {
  if (stream.said || stream.failure == 0) return;
  stream.said = true;
  const std::string text = std_out_failure_text(program, stream.name, stream.failure) + "\n";
  // Standard error may be the stream that failed: nothing better is left to try.
  std_err_write_signal_safe(text.data(), text.size());
}

}  // namespace

bool std_out_write(const char* data, std::size_t length) {
  if (out_g.failure != 0) return false;
  if (dropped_g) return true;
  return writeAll(out_g, data, length);
}

int std_out_vprintf(const char* format, va_list args) {
  const std::string text = formatted(format, args);
  // A failure is kept in std_out_failure.
  if (!text.empty()) static_cast<void>(std_out_write(text.data(), text.size()));
  return static_cast<int>(text.size());
}

int std_out_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std_out_vprintf(format, args);
  va_end(args);
  return n;
}

bool std_err_write(const char* data, std::size_t length) { return writeAll(err_g, data, length); }

void std_err_write_signal_safe(const char* data, std::size_t length) {
  ssize_t ignored = ::write(STDERR_FILENO, data, length);
  static_cast<void>(ignored);
}

void std_err_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  // A failure is kept in std_err_failure.
  if (!text.empty()) static_cast<void>(std_err_write(text.data(), text.size()));
}

int std_out_failure() { return out_g.failure; }

int std_err_failure() { return err_g.failure; }

void std_out_on_failure(void (*hook)()) {
  hook_g = hook;
  if (hook_g != nullptr && out_g.failure != 0) hook_g();
}

void std_out_peer_may_leave() { dropBrokenPipe_g = true; }

std::string std_out_failure_text(const char* program, const char* stream, int error) {
  return std::string(program) + ": " + stream + ": " + std::strerror(error);
}

bool std_out_close(const char* program, StdStreams streams) {
  const bool withError = streams == StdStreams::outputAndError;
  endStream(out_g);
  if (withError) endStream(err_g);
  say(program, out_g);
  if (withError) say(program, err_g);
  return out_g.failure == 0 && (!withError || err_g.failure == 0);
}

void std_out_ignore_sigpipe() {
  std::signal(SIGPIPE, SIG_IGN);
  sigpipeIgnored_g = true;
}

bool std_out_sigpipe_ignored() { return sigpipeIgnored_g; }

void std_err_left_line(const std::string& line) {
  std_err_printf("%s\n", line.c_str());
  nameLeft_g = true;
}

void std_err_left(const char* program, const std::string& name, const std::string& reason) {
  std_err_left_line(std::string(program) + ": could not remove " + name + ": " + reason);
}

int std_err_left_status(int status) { return status == 0 && nameLeft_g ? 1 : status; }
