#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/common/trc_printer.h"
#include "platform/log/Error.h"
#include "platform/log/LogStream.h"
#include "unit/platform/trace/trace_test_support.h"
#include "unprivileged.h"

namespace {

// The five header lines of the log and the trace file.
const std::string headerStart = "####################################################\n"
                                "##  Database migration and Consistency tool log file  \n"
                                "##  Version: ";

std::string afterHeader(const std::string& text) {
  std::size_t end = text.find("####################################################\n", 1);
  return end == std::string::npos ? text : text.substr(end + 53);
}

// Each case opens the log (and with tracing "trc.log") in a fresh directory
// and closes them again.
class LogStreams : public ::testing::Test {
 protected:
  void open(bool trace) {
    Error::installHandler();
    ASSERT_TRUE(Error::errorEarlyInit("run.log", 0));
    trc_set_opener(LogStream::traceOpener);
    trc_init(trace);
    ASSERT_EQ(LogStream::init("run.log", trace), 0);
    Error::initStreamError();
  }
  void TearDown() override {
    LogStream::close();
    trc_init(false);
  }
  tt::TempDir dir;
};

TEST_F(LogStreams, StatusGoesToTheLogAndTheTraceFile) {
  open(true);
  StatusStream status;
  status << "status " << 1;
  status.endl();
  LogStream progress;
  progress << "progress";
  progress.endl();
  EXPECT_EQ(afterHeader(tt::readFile("run.log")), "\nstatus 1\n");
  const std::string trace = tt::readFile("trc.log");
  EXPECT_EQ(trace.substr(0, headerStart.size()), headerStart);
  EXPECT_EQ(afterHeader(trace), "status 1\nprogress\n");
}

TEST_F(LogStreams, WithoutTracingProgressGoesNowhere) {
  open(false);
  LogStream progress;
  progress << "progress";
  progress.endl();
  StatusStream status;
  status << "status";
  status.endl();
  EXPECT_EQ(afterHeader(tt::readFile("run.log")), "\nstatus\n");
  EXPECT_FALSE(tt::fileExists("trc.log"));
}

TEST_F(LogStreams, NothingOnceTheLogIsClosed) {
  open(true);
  ASSERT_EQ(LogStream::close(), 0);
  const std::string log = tt::readFile("run.log");
  const std::string trace = tt::readFile("trc.log");
  StatusStream status;
  status << "late";
  status.endl();
  LogStream progress;
  progress << "late";
  progress.endl();
  EXPECT_EQ(tt::readFile("run.log"), log);
  EXPECT_EQ(tt::readFile("trc.log"), trace);
}

TEST_F(LogStreams, TextAfterTheLastEndlIsWrittenAtDestruction) {
  open(true);
  {
    StatusStream status;
    status << "first";
    status.endl();
    status << "tail";
  }
  { LogStream empty; }
  EXPECT_EQ(afterHeader(tt::readFile("run.log")), "\nfirst\ntail");
}

// Another writer of the same log (another run appending to it) gets its text
// in before or after a line, or a record the stream holds, never inside.
TEST_F(LogStreams, ALineAndHeldLinesReachTheLogWhole) {
  open(false);
  const int other = ::open("run.log", O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  const std::string longLine(1000, 'x');
  StatusStream status;
  status << longLine.c_str();
  ASSERT_EQ(2, ::write(other, "A\n", 2));
  status.endl();
  status.hold();
  status << "one";
  status.endl();
  ASSERT_EQ(2, ::write(other, "B\n", 2));
  status << "two";
  status.endl();
  status.release();
  ::close(other);
  EXPECT_EQ(afterHeader(tt::readFile("run.log")), "\nA\n" + longLine + "\nB\none\ntwo\n");
}

TEST_F(LogStreams, TracePrinterWritesIntoTheRecreatedFile) {
  Error::errorEarlyInit("run.log", 0);
  trc_set_opener(LogStream::traceOpener);
  trc_init(true);
  trc_def_printf("before\n");
  ASSERT_EQ(LogStream::init("run.log", true), 0);
  trc_def_printf("after\n");
  LogStream progress;
  progress << "line";
  progress.endl();
  trc_def_printf("later\n");
  EXPECT_EQ(afterHeader(tt::readFile("trc.log")), "after\nline\nlater\n");
  Error::initStreamError();
}

TEST_F(LogStreams, LongNamesAndAppendingToTheLog) {
  Error::installHandler();
  // 1023 characters through nested directories.
  std::string path;
  while (path.size() < 1000) {
    path += std::string(99, 'd');
    ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
    path += "/";
  }
  path += std::string(1023 - path.size(), 'f');
  ASSERT_EQ(path.size(), 1023u);
  ASSERT_TRUE(Error::errorEarlyInit(path.c_str(), 0));
  ASSERT_EQ(LogStream::init(path.c_str(), false), 0);
  EXPECT_EQ(LogStream::logFilename_m, path);
  Error::initStreamError();
  StatusStream status;
  status << "deep";
  status.endl();
  LogStream::close();
  EXPECT_EQ(afterHeader(tt::readFile(path)), "\ndeep\n");

  // Appending keeps an existing log even when its owner may not read it.
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);
  EXPECT_TRUE(testsupport::runUnprivileged([&] {
    ASSERT_TRUE(Error::errorEarlyInit(path.c_str(), 1));
    Error::initStreamError();
  }));
  chmod(path.c_str(), 0600);
  const std::string text = tt::readFile(path);
  EXPECT_NE(text.find("deep\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("deep\n\n\n" + headerStart), text.find("deep\n"));
}

TEST(LogStreamFailures, UnopenableFilesGiveMinusOne) {
  tt::TempDir dir;
  EXPECT_EQ(LogStream::init("/nonexistent/dir/run.log", false), -1);
  ASSERT_EQ(mkdir("trc.log", 0777), 0);  // a directory cannot be re-created as the trace file
  EXPECT_EQ(LogStream::init("run.log", true), -1);
  EXPECT_EQ(LogStream::close(), 0);
}

// A line the host refuses, in the early log's header or in a status line, is
// a lost line of the log, kept with its reason; a character device that takes
// everything is written as it is. The devices are the test's own.
TEST(LogStreamFailures, ALostLineIsKeptWithItsReason) {
  tt::TempDir dir;
  if (!testsupport::makeDevice("null", 1, 3) || !testsupport::makeDevice("full", 1, 7))
    GTEST_SKIP() << "devices of the test's own need the superuser";
  Error::installHandler();
  const struct {
    const char* early;
    const char* log;
    const char* failure;
  } cases[] = {
      {"null", "null", ""},
      {"full", "null", "full: No space left on device"},
      {"null", "full", "full: No space left on device"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Error::errorEarlyInit(c.early, 0));
    ASSERT_EQ(LogStream::init(c.log, false), 0);
    Error::initStreamError();
    {
      StatusStream status;
      status << "line";
      status.endl();
    }
    EXPECT_EQ(LogStream::close(), 0);
    EXPECT_EQ(LogStream::failure(), c.failure) << c.early << " " << c.log;
  }
}

// The tool's own log name is never opened through a link, nor is "trc.log";
// a FIFO never blocks the opening.
TEST(LogStreamFailures, OwnNamesAreNeverFollowedAndFifosAreRefused) {
  tt::TempDir dir;
  testsupport::writeFile("victim", "kept");
  ASSERT_EQ(symlink("victim", "own.log"), 0);
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  Error::installHandler();
  EXPECT_FALSE(Error::errorEarlyInit("own.log", 0, true));
  EXPECT_FALSE(Error::errorEarlyInit("fifo", 0));
  EXPECT_EQ(LogStream::init("own.log", false, true), -1);
  EXPECT_EQ(LogStream::init("fifo", false), -1);
  EXPECT_EQ(LogStream::failure(), "own.log: not a regular file");  // the first is kept
  ASSERT_TRUE(Error::errorEarlyInit("run.log", 0));
  ASSERT_EQ(symlink("victim", "trc.log"), 0);
  // A link at "trc.log" is refused and stays, as the trace printer refuses it.
  EXPECT_EQ(LogStream::init("run.log", true), -1);
  EXPECT_EQ(LogStream::failure(), "trc.log: not a regular file");
  Error::initStreamError();
  EXPECT_EQ(LogStream::close(), 0);
  EXPECT_EQ(tt::readFile("victim"), "kept");
  struct stat st;
  ASSERT_EQ(lstat("trc.log", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
