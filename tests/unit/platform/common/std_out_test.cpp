// The one writer of standard output and the programs' one end. Each case runs
// in a child process of its own (the first failure is kept for the process's
// life), with standard output on a pipe whose reader went away: the host's
// EPIPE, as for "| head".
#include "platform/common/std_out.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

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

TEST(StdOut, TheFirstFailureIsKeptAndNothingIsWrittenAfterIt) {
  EXPECT_EXIT(
      {
        onClosedPipe();
        std_out_on_failure([] { ++hooks_g; });
        const bool first = std_out_write("a", 1);
        std_out_note_failure(EIO);
        const bool second = std_out_write("b", 1);
        std::_Exit(!first && !second && std_out_failure() == EPIPE && hooks_g == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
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

// A text whose product is on standard error: its failure fails the end too.
TEST(StdOut, TheEndChecksStandardErrorWhereAsked) {
  EXPECT_EXIT(
      {
        onClosedPipe(STDERR_FILENO);
        std::fputs("usage: prog\n", stderr);
        const bool outputOnly = std_out_close("prog", StdStreams::output);
        std::_Exit(outputOnly && !std_out_close("prog", StdStreams::outputAndError) ? 0 : 1);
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

TEST(StdOut, TheMessageNamesProgramStreamAndReason) {
  EXPECT_EQ("keldo_dump: standard output: No space left on device",
            std_out_failure_text("keldo_dump", "standard output", ENOSPC));
  EXPECT_EQ("fsshell: standard input: Input/output error", std_out_failure_text("fsshell", "standard input", EIO));
}

}  // namespace
