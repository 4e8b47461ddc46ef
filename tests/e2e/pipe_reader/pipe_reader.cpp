// Reads a program's standard output as a slow or a stalled reader does, and
// sends the program a stop signal while it prints, for signal_faults.sh.
//   pipe_reader MODE SIGNAL BYTES PROGRAM [ARG...]
// PROGRAM runs with its standard output on a pipe of this reader's (its
// standard input and error are this one's), the stop signals at their
// default. MODE:
//   slow   64 KiB every 50 ms, as a terminal over a slow link takes them;
//          SIGNAL once BYTES were read, then on at the same pace until the
//          program ends;
//   stall  BYTES read, then nothing more: SIGNAL once the program stands
//          still in its output (it sleeps and the pipe holds what it held
//          a moment before); read again only once it ended.
// It prints "status S after N": the program's status as a shell gives it
// (128+N for a signal's end) and the bytes read after the signal was sent.
// A program that ends before its signal, or has not ended a minute after
// it (then killed), ends the reader with status 1 and a line that says so.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr std::size_t slowPiece = 64 * 1024;
constexpr int slowPaceMs = 50;
constexpr int stallLookMs = 10;
constexpr int hangLimitMs = 60 * 1000;

struct Run {
  pid_t pid = -1;
  int out = -1;  // the pipe's reading end
  int status = -1;
};

void sleepMs(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Whether the program ended; its status then kept as a shell gives it.
bool ended(Run& run, bool wait) {
  int raw = 0;
  const pid_t got = ::waitpid(run.pid, &raw, wait ? 0 : WNOHANG);
  if (got != run.pid) return false;
  run.status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
  return true;
}

// Up to limit bytes the pipe holds now, without waiting: how many.
std::size_t take(int fd, std::size_t limit) {
  static char buffer[slowPiece];
  std::size_t got = 0;
  while (got < limit) {
    pollfd in{fd, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0) break;
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool start(Run& run, char** command) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  run.pid = ::fork();
  if (run.pid < 0) return false;
  if (run.pid == 0) {
    // A stop signal ignored at a program's start stays ignored (a script's
    // background job starts with SIGINT and SIGQUIT so): here it must not be.
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) std::signal(sig, SIG_DFL);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[0]);
    ::close(ends[1]);
    ::execv(command[0], command);
    std::_Exit(127);
  }
  ::close(ends[1]);
  run.out = ends[0];
  return true;
}

// Whether the process sleeps (state S): in its output phase, a wait for a
// pipe that takes nothing, whatever call it waits in.
bool sleeping(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* stat = std::fopen(path, "r");
  if (stat == nullptr) return false;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, stat) != nullptr;
  std::fclose(stat);
  // The state follows the command's name, which ends with the last ')'.
  const char* close = read ? std::strrchr(line, ')') : nullptr;
  return close != nullptr && close[1] == ' ' && close[2] == 'S';
}

// Reads as MODE says until BYTES were read and the moment for the signal came:
// false where the program ended first.
bool readUntilSignal(Run& run, bool slow, std::size_t bytes) {
  std::size_t read = 0;
  while (read < bytes) {
    read += take(run.out, std::min(slowPiece, bytes - read));
    if (ended(run, false)) return false;
    sleepMs(slow ? slowPaceMs : stallLookMs);
  }
  if (slow) return true;
  for (int last = -1;;) {
    int held = -1;
    if (::ioctl(run.out, FIONREAD, &held) != 0) held = -1;
    if (held > 0 && held == last && sleeping(run.pid)) return true;
    last = held;
    if (ended(run, false)) return false;
    sleepMs(stallLookMs);
  }
}

// After the signal: the bytes read until the program ended (slow: at the
// pace; stall: none until it ended, then what the pipe holds), or -1 once
// it outlived the hang limit (killed).
long afterSignal(Run& run, bool slow) {
  long read = 0;
  for (int waited = 0;; waited += slow ? slowPaceMs : stallLookMs) {
    if (slow) read += static_cast<long>(take(run.out, slowPiece));
    if (ended(run, false)) break;
    if (waited >= hangLimitMs) {
      ::kill(run.pid, SIGKILL);
      static_cast<void>(ended(run, true));
      return -1;
    }
    sleepMs(slow ? slowPaceMs : stallLookMs);
  }
  for (std::size_t n; (n = take(run.out, slowPiece)) > 0;) read += static_cast<long>(n);
  return read;
}

int signalNamed(const char* name) {
  for (int sig = 1; sig < NSIG; ++sig) {
    const char* abbrev = ::sigabbrev_np(sig);
    if (abbrev != nullptr && std::strcmp(abbrev, name) == 0) return sig;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool slow = argc > 4 && std::strcmp(argv[1], "slow") == 0;
  const int sig = argc > 4 ? signalNamed(argv[2]) : 0;
  if (argc < 5 || (!slow && std::strcmp(argv[1], "stall") != 0) || sig == 0) {
    std::fprintf(stderr, "usage: pipe_reader slow|stall SIGNAL BYTES PROGRAM [ARG...]\n");
    return 2;
  }
  const std::size_t bytes = std::strtoul(argv[3], nullptr, 10);
  std::signal(SIGPIPE, SIG_IGN);
  Run run;
  if (!start(run, argv + 4)) {
    std::perror("pipe_reader");
    return 1;
  }
  if (!readUntilSignal(run, slow, bytes)) {
    std::printf("ended before the signal: status %d\n", run.status);
    return 1;
  }
  ::kill(run.pid, sig);
  const long after = afterSignal(run, slow);
  if (after < 0) {
    std::printf("still running %d s after the signal: killed\n", hangLimitMs / 1000);
    return 1;
  }
  std::printf("status %d after %ld\n", run.status, after);
  return 0;
}
