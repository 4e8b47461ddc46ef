// The one writer of standard output and the programs' one end. Each case runs
// in a child process of its own (the first failure is kept for the process's
// life), with standard output on a pipe whose reader went away: the host's
// EPIPE, as for "| head".
#include "platform/common/std_out.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/common/run_stop.h"

namespace {

// Standard output (or the descriptor given) on a pipe nobody reads any more.
void onClosedPipe(int fd = STDOUT_FILENO) {
  int ends[2];
  if (::pipe(ends) != 0) std::_Exit(90);
  ::close(ends[0]);
  std::signal(SIGPIPE, SIG_IGN);
  if (::dup2(ends[1], fd) < 0) std::_Exit(91);
  ::close(ends[1]);
}

int hooks_g = 0;

// After the first failure nothing goes out: a later text stays off standard
// output, even one that would take it again (a pipe with a reader). A later
// failure (the end's flush of what the C library holds, on a descriptor
// open for reading only: EBADF) neither takes the first one's place nor
// runs the hook again.
TEST(StdOut, TheFirstFailureIsKeptAndNothingIsWrittenAfterIt) {
  EXPECT_EXIT(
      {
        onClosedPipe();
        std_out_on_failure([] { ++hooks_g; });
        const bool first = std_out_write("a", 1);
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(90);
        const bool second = std_out_write("b", 1);
        if (::dup2(ends[0], STDOUT_FILENO) < 0) std::_Exit(91);
        ::close(ends[1]);
        char byte;
        const bool nothingAfter = ::read(ends[0], &byte, 1) == 0;
        std::fputs("held in the buffer", stdout);
        const bool ended = std_out_close("prog", StdStreams::output);
        std::_Exit(!first && !second && nothingAfter && !ended && std_out_failure() == EPIPE && hooks_g == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^prog: standard output: Broken pipe\n$");
}

TEST(StdOut, TheEndSaysTheFailureOfAnEarlierWrite) {
  EXPECT_EXIT(
      {
        onClosedPipe();
        static_cast<void>(std_out_printf("%d lines\n", 3));
        std::_Exit(std_out_close("prog", StdStreams::output) ? 1 : 0);
      },
      testing::ExitedWithCode(0), "^prog: standard output: Broken pipe\n$");
}

// What the C library still holds is written at the end, and its failure counts.
TEST(StdOut, TheEndFlushesTheStreamAndChecksIt) {
  EXPECT_EXIT(
      {
        onClosedPipe();
        std::fputs("held in the buffer\n", stdout);
        const bool clean = std_out_failure() == 0;
        std::_Exit(clean && !std_out_close("prog", StdStreams::output) && std_out_failure() == EPIPE ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^prog: standard output: Broken pipe\n$");
}

// A text whose product is on standard error: its failure fails the end too,
// with the error its write met, whatever errno and the C library's error
// flag say by the end.
TEST(StdOut, TheEndChecksStandardErrorWhereAsked) {
  EXPECT_EXIT(
      {
        onClosedPipe(STDERR_FILENO);
        const bool written = std_err_write("usage: prog\n", 12);
        std::fputs("more\n", stderr);
        errno = ENOENT;
        const bool outputOnly = std_out_close("prog", StdStreams::output);
        const bool both = std_out_close("prog", StdStreams::outputAndError);
        std::_Exit(!written && outputOnly && !both && std_err_failure() == EPIPE ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Each message to standard error is tried, also after a failure: the first
// failure's error is the one kept.
TEST(StdOut, StandardErrorKeepsTheFirstFailure) {
  EXPECT_EXIT(
      {
        int ends[2];
        if (::pipe(ends) != 0) std::_Exit(90);
        std::signal(SIGPIPE, SIG_IGN);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[0]);
        const bool first = std_err_write("a", 1);
        ::close(STDERR_FILENO);
        std_err_printf("%s", "b");
        std::_Exit(!first && std_err_failure() == EPIPE && std_out_failure() == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The hook of a program that stops at its output's failure runs once, also
// when the failure came before it was given; a stop signal after that does
// not take the request's place: the end says the output's failure.
TEST(StdOut, AFailureRequestsTheRunsStopOnce) {
  EXPECT_EXIT(
      {
        onClosedPipe();
        run_stop_take_signals();
        static_cast<void>(std_out_write("a", 1));
        std_out_on_failure([] {
          ++hooks_g;
          run_stop_stream_failed();
        });
        static_cast<void>(std_out_write("b", 1));
        std::raise(SIGTERM);
        std::_Exit(hooks_g == 1 && run_stop_pending() == RUN_STOP_STREAM_FAILED ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(StdOut, NothingWrittenToAClosedStandardOutputIsNoFailure) {
  EXPECT_EXIT(
      {
        ::close(STDOUT_FILENO);
        std::_Exit(std_out_close("prog", StdStreams::output) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

// Without a free descriptor for a copy the end closes the stream itself for
// its report (the reader sees the end), and the number stays taken.
TEST(StdOut, AnEndWithoutADescriptorForACopyClosesTheStreamItself) {
  EXPECT_EXIT(
      {
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(90);
        const int highest = std::max(ends[0], ends[1]);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(highest + 1);
        for (int fd = 0; fd <= highest; ++fd) {
          if (::fcntl(fd, F_GETFD) < 0 && ::dup2(ends[0], fd) < 0) std::_Exit(91);
        }
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(92);
        std::fputs("held\n", stdout);
        const bool ended = std_out_close("prog", StdStreams::output);
        char bytes[8];
        if (::fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) std::_Exit(93);  // a write end left open: no wait
        const bool whole = ::read(ends[0], bytes, sizeof bytes) == 5;
        ::close(ends[1]);
        const bool closed = ::read(ends[0], bytes, sizeof bytes) == 0;
        std::_Exit(ended && whole && closed && ::fcntl(STDOUT_FILENO, F_GETFD) >= 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

TEST(StdOut, ABrokenPipeDroppedWhereTheProgramSaysSo) {
  EXPECT_EXIT(
      {
        onClosedPipe();
        std_out_peer_may_leave();
        const bool written = std_out_write("a", 1) && std_out_write("b", 1);
        std::_Exit(written && std_out_failure() == 0 && std_out_close("prog", StdStreams::output) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

// Standard output on a pipe whose reader stays but takes nothing (a pager
// not scrolled), full already where asked: its reading end.
int onStalledPipe(bool full) {
  int ends[2];
  if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(90);
  ::close(ends[1]);
  if (!full) return ends[0];
  if (::fcntl(STDOUT_FILENO, F_SETFL, O_NONBLOCK) != 0) std::_Exit(91);
  static const char page[4096] = {};
  while (::write(STDOUT_FILENO, page, sizeof page) > 0) {
  }
  if (::fcntl(STDOUT_FILENO, F_SETFL, 0) != 0) std::_Exit(92);
  return ends[0];
}

int held(int readEnd) {
  int bytes = -1;
  return ::ioctl(readEnd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// A stop request ends the writing of standard output at once, a failure of
// the stream only once the outcome was decided: a long text is given up
// after the piece the stream took, a wait for a reader that takes nothing
// ends at a request that came before it or while it waits, and a text
// begun after the request goes as far as the stream takes it without a
// wait. A write that would wait for ever fails the case by its alarm.
TEST(StdOut, AStopRequestEndsTheWritingAtOnce) {
  struct Case {
    const char* name;
    bool full;         // the pipe takes nothing
    bool before;       // the request is made before the write
    bool settled;      // the outcome was decided before it
    std::size_t size;  // the text's length
    int heldAtMost;    // what the pipe may hold after it
  } cases[] = {
      {"a long text, the request made", false, true, false, 1 << 20, 64 * 1024},
      {"a short text after the request", false, true, false, 100, 100},
      {"a reader that takes nothing, the request made", true, true, false, 100, 64 * 1024},
      {"a reader that takes nothing, the request while waiting", true, false, false, 100, 64 * 1024},
      {"the outcome decided", true, true, true, 100, 64 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          ::alarm(30);
          run_stop_take_signals();
          const int readEnd = onStalledPipe(c.full);
          const int before = held(readEnd);
          if (c.before) run_stop_request(SIGTERM);
          if (c.settled) run_stop_settle();
          if (!c.before && ::fork() == 0) {
            // The request comes once the writer waits, or before it began: either ends it.
            ::usleep(100 * 1000);
            ::kill(::getppid(), SIGTERM);
            std::_Exit(0);
          }
          const std::string text(c.size, 'x');
          const bool written = std_out_write(text.data(), text.size());
          const int after = held(readEnd);
          const bool shortWhole = c.size == 100 && !c.full;
          const bool asked = shortWhole ? written && after == before + 100 : !written && after <= c.heldAtMost;
          const int failure = c.settled ? EINTR : 0;
          std::_Exit(asked && std_out_failure() == failure ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

// Without a request, a text longer than a piece goes whole, piece by piece,
// to a reader that takes it at its own pace.
TEST(StdOut, ALongTextGoesWholeToASlowReader) {
  EXPECT_EXIT(
      {
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(90);
        ::close(ends[1]);
        const pid_t reader = ::fork();
        if (reader == 0) {
          ::close(STDOUT_FILENO);
          char buffer[4096];
          std::size_t total = 0;
          for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) total += static_cast<std::size_t>(n);
          std::_Exit(total == 3 * 100 * 1000 + 7 ? 0 : 1);
        }
        ::close(ends[0]);
        const std::string text(3 * 100 * 1000 + 7, 'y');
        const bool written = std_out_write(text.data(), text.size());
        ::close(STDOUT_FILENO);
        int status = 0;
        ::waitpid(reader, &status, 0);
        std::_Exit(written && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(StdOut, TheMessageNamesProgramStreamAndReason) {
  EXPECT_EQ("keldo_dump: standard output: No space left on device",
            std_out_failure_text("keldo_dump", "standard output", ENOSPC));
  EXPECT_EQ("fsshell: standard input: Input/output error", std_out_failure_text("fsshell", "standard input", EIO));
}

}  // namespace
