// Reports with an engine: the copy in "dmErrorLog", its size bound, and the
// table trace settings kept in the container's "config".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "datamngt/core/Controller.h"
#include "datamngt/core/TraceLog.h"
#include "datamngt/error/DmConfigFile.h"
#include "datamngt/error/Error.h"
#include "db_test_support.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/log/LogStream.h"

namespace {

// The config is written before any engine starts, so every case runs with "errlog=true" and has
// reports copied into "dmErrorLog".
class EngineReports : public ::testing::Test {
 protected:
  void SetUp() override {
    dbt::captureReports();
    dbt::writeFile(dir.path() + "/config", "errlog=true\r\n");
  }
  void TearDown() override { dbt::stopCapture(); }
  std::string errorLog() { return dbt::readFile(dir.path() + "/dmErrorLog"); }
  dbt::TempDir dir;
};

TEST_F(EngineReports, RecoverableReportIsCopiedToTheErrorLog) {
  dbt::Engine engine(dir.path());
  // A recoverable report reaches the captured reports as class 1 under user "dm", and its text and
  // place are appended to the log with "\n\r" line ends.
  CError::RecError(0x35034, "cause", "src/x", 5);
  ASSERT_FALSE(dbt::reports().empty());
  const dbt::Report& r = dbt::reports().back();
  EXPECT_EQ(r.cls, 1u);
  EXPECT_EQ(r.user, "dm");
  EXPECT_EQ(r.info, "cause");
  EXPECT_NE(errorLog().find("Rec Error(0x35034) :cause\n\r    file : src/x -- line : 5\n\r\n\r"), std::string::npos)
      << errorLog();
  // An assertion is logged with its expression, file and line, and it is reported under user
  // "DM_ASRT".
  CError::Assert("p!=0", "src/y", 4);
  EXPECT_NE(errorLog().find("Assert(p!=0 ) ;src/y ; 4\n\r"), std::string::npos);
  EXPECT_EQ(dbt::reports().back().type, 65543u);
  EXPECT_EQ(dbt::reports().back().user, "DM_ASRT");
}

// A report taken by the intercept is handed to the caller as its code and is not passed on. The
// error log still gets its copy.
TEST_F(EngineReports, CapturedReportIsStillCopied) {
  dbt::Engine engine(dir.path());
  dbt::clearReports();
  CError::sstInterceptBegin();
  CError::RecError(0x35034, "hidden", "src/x", 5);
  std::uint32_t captured = 0;
  CError::sstInterceptEnd(captured);
  EXPECT_EQ(captured, 0x35034u);
  EXPECT_TRUE(dbt::reports().empty());
  EXPECT_NE(errorLog().find("Rec Error(0x35034) :hidden"), std::string::npos);
}

// A log longer than 20000 bytes is replaced by the next entry. A log of exactly 20000 bytes is
// kept, and the entry is appended to it.
TEST_F(EngineReports, OversizedErrorLogRestarts) {
  dbt::Engine engine(dir.path());
  dbt::writeFile(dir.path() + "/dmErrorLog", std::string(20001, 'o'));
  CError::notifyError(0x35034, "fresh", "src/x", 1);
  EXPECT_EQ(errorLog(), "Notify Error(0x35034) :fresh\n\r    file : src/x -- line : 1\n\r\n\r");
  dbt::writeFile(dir.path() + "/dmErrorLog", std::string(20000, 'o'));
  CError::notifyError(0x35034, "kept", "src/x", 1);
  EXPECT_EQ(errorLog(), std::string(20000, 'o') + "Notify Error(0x35034) :kept\n\r    file : src/x -- line : 1\n\r\n\r");
}

// A fileLog line begins with "Log :" and a time stamp before its text. Once logging is disabled,
// nothing is written, and the switch is saved to the config as errlog false.
TEST_F(EngineReports, FileLogLinesCarryTheTimeStamp) {
  dbt::Engine engine(dir.path());
  CError::fileLog("hello", "src/x", 1);
  const std::string log = errorLog();
  EXPECT_EQ(log.find("Log :"), 0u) << log;
  EXPECT_NE(log.find(":hello\n\r"), std::string::npos) << log;
  CError::disableErrorLogging();
  CError::fileLog("quiet", "src/x", 1);
  EXPECT_EQ(errorLog().find("quiet"), std::string::npos);
  EXPECT_FALSE(CDmConfigFile(dir.path().c_str()).getErrLog()) << "the switch is stored";
}

// At most five table names can be traced, so the sixth is refused. The names are kept in the
// config, where index 4 is the fifth name.
TEST_F(EngineReports, TraceNamesAreLimitedAndStored) {
  dbt::Engine engine(dir.path());
  for (const char* name : {"T1", "T2", "T3", "T4", "T5"}) EXPECT_TRUE(CTraceLog::setTableName(name));
  EXPECT_FALSE(CTraceLog::setTableName("T6"));
  CDmConfigFile config(dir.path().c_str());
  EXPECT_TRUE(config.getTrace());
  EXPECT_STREQ(config.getTraceName(4), "T5");
  EXPECT_TRUE(CTraceLog::matchTableName("T3"));
  EXPECT_FALSE(CTraceLog::matchTableName("T9"));
  // Tracing stays on while a name remains. Removing the last name turns it off and writes
  // "trace=false", and removing an absent name fails.
  for (const char* name : {"T1", "T2", "T3", "T4"}) EXPECT_TRUE(CTraceLog::remTableName(name));
  EXPECT_TRUE(CTraceLog::isTraceOn());
  EXPECT_TRUE(CTraceLog::remTableName("T5"));
  EXPECT_FALSE(CTraceLog::isTraceOn());
  EXPECT_NE(dbt::readFile(dir.path() + "/config").find("\r\ntrace=false\r\n"), std::string::npos);
  EXPECT_FALSE(CTraceLog::remTableName("T5"));
}

// With no names, nothing matches. The name "*" matches any table id, and turning the trace off
// also stores a file trace size of 0.
TEST_F(EngineReports, AllTablesMatchWithoutNames) {
  dbt::Engine engine(dir.path());
  EXPECT_FALSE(CTraceLog::match(0x400)) << "trace off";
  EXPECT_TRUE(CTraceLog::setTableName("*"));
  EXPECT_TRUE(CTraceLog::match(0x400));
  CTraceLog::off();
  EXPECT_FALSE(CTraceLog::match(0x400));
  EXPECT_NE(dbt::readFile(dir.path() + "/config").find("fileTraceSize=0\r\n"), std::string::npos);
}

// A file trace size of 1 allows 1000 bytes. Forty lines of 50 characters pass that, so the file
// restarts and stays under 1200 bytes, and the restart is noted in "dmTrOverflow". The configured
// type lets writeinfo lines through but not readinfo lines.
TEST_F(EngineReports, FileTraceSizeIsKilobytesOfThousandBytes) {
  dbt::writeFile(dir.path() + "/config", "trace=true\r\nfileTraceSize=1\r\nfileTraceType=4\r\n");
  {
    dbt::Engine engine(dir.path());
    for (int i = 0; i < 40; ++i) CTraceLog::log(std::string(50, 'x').c_str(), CTraceLog::writeinfo);
    CTraceLog::log("not in the mask", CTraceLog::readinfo);
    CTraceLog::off();
  }
  const std::string trace = dbt::readFile(dir.path() + "/dmTraceLog.txt");
  EXPECT_LE(trace.size(), 1000u + 200) << "restarted when it passed 1000 bytes";
  EXPECT_EQ(trace.find("not in the mask"), std::string::npos);
  EXPECT_EQ(dbt::readFile(dir.path() + "/dmTrOverflow").find("OverFlow @ :"), 0u);
}

// The trace file started anew when it passed its size is the one the trace
// goes on in when it is turned on again: it follows the file it made.
TEST_F(EngineReports, TraceTurnedOnAgainAfterARestartGoesOnInTheNewFile) {
  // The file left by an earlier run is replaced when the trace restarts, and setSize(1) turns the
  // file trace on again afterwards.
  dbt::writeFile(dir.path() + "/config", "trace=true\r\nfileTraceSize=1\r\nfileTraceType=4\r\n");
  dbt::writeFile(dir.path() + "/dmTraceLog.txt", "an earlier run\n");
  {
    dbt::Engine engine(dir.path());
    for (int i = 0; i < 40; ++i) CTraceLog::log(std::string(50, 'x').c_str(), CTraceLog::writeinfo);
    // The restart must have happened before the trace is turned on again.
    ASSERT_EQ(dbt::readFile(dir.path() + "/dmTrOverflow").find("OverFlow @ :"), 0u);
    CTraceLog::setSize(1);
    CTraceLog::log("after the restart", CTraceLog::writeinfo);
    CTraceLog::off();
  }
  EXPECT_NE(dbt::readFile(dir.path() + "/dmTraceLog.txt").find("after the restart"), std::string::npos);
}

// A negative size sends the trace to memory, so no trace file is created.
TEST_F(EngineReports, NegativeTraceSizeMeansTheMemoryTrace) {
  dbt::writeFile(dir.path() + "/config", "trace=true\r\nfileTraceSize=-5\r\nfileTraceType=4\r\n");
  {
    dbt::Engine engine(dir.path());
    CTraceLog::log("to memory", CTraceLog::writeinfo);
    CTraceLog::off();
  }
  EXPECT_FALSE(dbt::fileExists(dir.path() + "/dmTraceLog.txt"));
}

// The run's log, for the lines the diagnostics files leave there; it is
// forgotten again at the end of the case.
class DiagnosticsNotes : public EngineReports {
 protected:
  // The run's log is opened as "run.log", and the list of files of the run starts empty in every
  // case.
  void SetUp() override {
    EngineReports::SetUp();
    ASSERT_EQ(LogStream::init("run.log", false), 0);
    fsRunFilesClear();
  }
  // Tear-down goes in reverse order. Clearing the log's file name keeps a later case from writing
  // to this one's log.
  void TearDown() override {
    fsRunFilesClear();
    LogStream::close();
    LogStream::logFilename_m.clear();
    EngineReports::TearDown();
  }
  std::string runLog() { return dbt::readFile(dir.path() + "/run.log"); }
  // Counts every place part starts in text, overlapping ones included, because the search goes on
  // one character past each hit.
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

// "dmErrorLog" is written as the log is: a FIFO there never blocks a report
// and a file of the run there is neither written nor cut nor cleared; each
// is named once in the log, and the reports go on.
TEST_F(DiagnosticsNotes, AnErrorLogThatMustNotBeWrittenIsNamedOnce) {
  // With a FIFO in the log's place, two reports leave exactly one note in the run's log, and the
  // FIFO itself is left as it is.
  dbt::Engine engine(dir.path());
  ::unlink("dmErrorLog");
  ASSERT_EQ(::mkfifo("dmErrorLog", 0666), 0);
  CError::RecError(0x35034, "first", "src/x", 1);
  CError::RecError(0x35034, "second", "src/x", 2);
  EXPECT_EQ(count(runLog(), "dmErrorLog : not a regular file: not written\n"), 1u) << runLog();
  struct stat st;
  EXPECT_TRUE(::lstat("dmErrorLog", &st) == 0 && S_ISFIFO(st.st_mode));
  ASSERT_EQ(::unlink("dmErrorLog"), 0);
  // Its 20001 bytes would make the log restart if it were written.
  const std::string input(20001, 'i');
  dbt::writeFile("dmErrorLog", input);
  fsRunFileAdd("dmErrorLog", "the input database");
  CError::RecError(0x35034, "third", "src/x", 3);
  // Clearing the log must not touch a file of the run either.
  CError::clearErrorLog();
  EXPECT_EQ(dbt::readFile("dmErrorLog"), input);
  EXPECT_EQ(dm_diagnosticsRefusal(dmErrorLogName), "dmErrorLog : is also the input database");
  EXPECT_EQ(dbt::reports().back().info, "third") << "the report itself goes on";
}

// "dmTraceLog.txt" of the run keeps the trace in memory; a write of
// "dmTrOverflow" the host refuses is named once.
TEST_F(DiagnosticsNotes, TraceFilesThatMustNotBeWrittenAreNamedOnce) {
  // The engine starts with no trace file. A size set later tries to open "dmTraceLog.txt", which
  // is registered as the run's input, so the trace stays in memory and the refusal is kept for
  // fileRefusal().
  dbt::writeFile(dir.path() + "/config", "trace=true\r\nfileTraceSize=0\r\nfileTraceType=4\r\n");
  dbt::Engine engine(dir.path());
  dbt::writeFile("dmTraceLog.txt", "the input");
  fsRunFileAdd("dmTraceLog.txt", "the input database");
  CTraceLog::setSize(1);
  EXPECT_EQ(CTraceLog::fileRefusal(), "dmTraceLog.txt : is also the input database: the trace stays in memory");
  for (int i = 0; i < 40; ++i) CTraceLog::log(std::string(50, 'x').c_str(), CTraceLog::writeinfo);
  EXPECT_EQ(dbt::readFile("dmTraceLog.txt"), "the input");
  // Forty traced lines leave the input unchanged and name the refusal in the run's log only once.
  EXPECT_EQ(count(runLog(), CTraceLog::fileRefusal()), 1u) << runLog();
  // Size 0 turns the file trace off and clears the refusal.
  CTraceLog::setSize(0);
  EXPECT_EQ(CTraceLog::fileRefusal(), "");
  // Beyond the file-size limit a write fails with EFBIG.
  const std::string full(1500, 'o');
  dbt::writeFile("dmTrOverflow", full);
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit limit = old;
  // The limit equals the bytes already in "dmTrOverflow", so every append fails.
  limit.rlim_cur = full.size();
  // By default SIGXFSZ ends the process; ignoring it lets the failing write return EFBIG instead.
  const sighandler_t oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // Two overflow notes fail, yet the run's log names the failure only once.
  CTraceLog::fileTraceOverflow();
  CTraceLog::fileTraceOverflow();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(dbt::readFile("dmTrOverflow"), full);
  EXPECT_EQ(count(runLog(), "dmTrOverflow: File too large: not written\n"), 1u) << runLog();
  CTraceLog::off();
}

}  // namespace
