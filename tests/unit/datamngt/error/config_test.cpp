// The container's "config" file: defaults, the key search, and the rewrite,
// which never leaves the container without its file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "datamngt/error/DmConfigFile.h"
#include "db_test_support.h"

namespace {

// Each case gets a fresh scratch directory as the working directory, and its reports are captured
// from SetUp until stopCapture in TearDown, so reports raised in the parent process come back to
// the test instead of going to the reporter alone.
class Config : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  std::string configPath() const { return dir.path() + "/config"; }
  dbt::TempDir dir;
};

// Constructing on a directory without the file creates it empty, and every getter then gives its
// default; getTraceName(5) gives null because index 5 is one past the five traceTable keys that
// the rewrite writes.
TEST_F(Config, MissingFileIsCreatedEmptyAndGivesTheDefaults) {
  CDmConfigFile config(dir.path().c_str());
  EXPECT_TRUE(dbt::fileExists(configPath()));
  EXPECT_EQ(dbt::readFile(configPath()), "");
  EXPECT_STREQ(config.getDatabaseName(), "NO_NAME");
  EXPECT_STREQ(config.getDatabaseVersion(), "empty");
  EXPECT_STREQ(config.getDatabaseFormat(), "empty");
  EXPECT_STREQ(config.getDatabaseShelf(), "");
  EXPECT_EQ(config.getTableIdFormat(), E_DM_LEGACY_TABLE_ID_FORMAT);
  EXPECT_EQ(config.getDmProtTableIdFormat(), E_DM_LEGACY_TABLE_ID_FORMAT);
  EXPECT_FALSE(config.getTrace());
  EXPECT_FALSE(config.getErrLog());
  EXPECT_EQ(config.getTraceName(5), nullptr);
}

// Each temporary object is built and destroyed on one line. One setter rewrites all keys, in a
// fixed order with CRLF endings, including keys never set; dmProtTableIdFormat is written only
// once it has been set, directly after tableIdFormat.
TEST_F(Config, TableIdFormatRewritesTheWholeFile) {
  CDmConfigFile(dir.path().c_str()).setTableIdFormat(E_DM_EXTENDED_TABLE_ID_FORMAT);
  EXPECT_EQ(dbt::readFile(configPath()),
            "name=NO_NAME\r\nversion=empty\r\nformat=empty\r\nshelf=\r\nnt=\r\ntableIdFormat=1\r\nerrlog=false\r\n"
            "trace=false\r\nfileTraceType=0\r\nfileTraceSize=0\r\ntraceTable=\r\ntraceTable1=\r\ntraceTable2=\r\n"
            "traceTable3=\r\ntraceTable4=\r\n");
  CDmConfigFile(dir.path().c_str()).setDmProtTableIdFormat(E_DM_LEGACY_TABLE_ID_FORMAT);
  const std::string text = dbt::readFile(configPath());
  // find is used instead of a full compare because the rest of the text is the same as in the
  // first rewrite.
  EXPECT_NE(text.find("tableIdFormat=1\r\ndmProtTableIdFormat=0\r\n"), std::string::npos) << text;
  CDmConfigFile again(dir.path().c_str());
  EXPECT_EQ(again.getTableIdFormat(), E_DM_EXTENDED_TABLE_ID_FORMAT);
  EXPECT_EQ(again.getDmProtTableIdFormat(), E_DM_LEGACY_TABLE_ID_FORMAT);
  EXPECT_FALSE(dbt::fileExists(dir.path() + "/config.tmp"));
}

// A file's text and what a fresh object reads from it: the name, the trace flag, and the first
// trace table name.
struct ReadCase {
  const char* file;
  const char* name;
  bool trace;
  const char* traceTable;
};

// Keys are matched anywhere in a line, so "xyz=1 name=abc" yields abc. The name "empty" reads back
// as the default NO_NAME. Lines may end in LF alone, and a lone CR also ends a line. A key without
// "=" gives the default. In the fourth case the traceTable line is the first to hold "trace", so
// the trace flag reads false while the table still reads T1.
TEST_F(Config, KeysAreFoundAnywhereInALine) {
  const ReadCase cases[] = {
      {"xyz=1 name=abc\r\n", "abc", false, ""},
      {"name=empty\r\n", "NO_NAME", false, ""},
      {"name=plain\ntrace=true\ntraceTable=T1\n", "plain", true, "T1"},
      {"traceTable=T1\r\ntrace=true\r\n", "NO_NAME", false, "T1"},  // the first line holding "trace" wins
      {"name=a\rjunk\r\n", "a", false, ""},
      {"name", "NO_NAME", false, ""},
  };
  // Each case overwrites the file and reads it with a new object, so no value from the previous
  // case carries over.
  for (const ReadCase& c : cases) {
    dbt::writeFile(configPath(), c.file);
    CDmConfigFile config(dir.path().c_str());
    EXPECT_STREQ(config.getDatabaseName(), c.name) << c.file;
    EXPECT_EQ(config.getTrace(), c.trace) << c.file;
    EXPECT_STREQ(config.getTraceName(0), c.traceTable) << c.file;
  }
}

TEST_F(Config, ValueIsCutWithItsLine) {
  // A 100-character version is cut to 64 characters.
  dbt::writeFile(configPath(), "version=" + std::string(100, 'v') + "\r\n");
  EXPECT_EQ(std::string(CDmConfigFile(dir.path().c_str()).getDatabaseVersion()), std::string(64, 'v'));
  // The prefix "xxxxxxxxxxxxxxx version=" is 24 characters long; the line is kept to 79
  // characters, so only 55 of the 60 v's remain.
  dbt::writeFile(configPath(), "xxxxxxxxxxxxxxx version=" + std::string(60, 'v') + "\r\n");
  EXPECT_EQ(std::string(CDmConfigFile(dir.path().c_str()).getDatabaseVersion()).size(), 79u - 24u);
}

// The rewritten file keeps the 0640 mode of the file it replaces, and the new name and version
// read back.
TEST_F(Config, RewriteKeepsThePermissionBits) {
  dbt::writeFile(configPath(), "name=x\r\n");
  ASSERT_EQ(chmod(configPath().c_str(), 0640), 0);
  CDmConfigFile(dir.path().c_str()).setDatabaseNameAndVersion("db", "A4.500");
  struct stat st;
  ASSERT_EQ(stat(configPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  CDmConfigFile config(dir.path().c_str());
  EXPECT_STREQ(config.getDatabaseName(), "db");
  EXPECT_STREQ(config.getDatabaseVersion(), "A4.500");
}

// A rewrite that cannot be written ends the run through a non-recoverable report with exit status
// 3. The old text stays, and no other file is left in the directory.
TEST_F(Config, FailedRewriteKeepsTheOldFileAndEndsTheRun) {
  dbt::writeFile(configPath(), "name=old\r\n");
  // No file may grow in the child, whoever runs it: the new text cannot be
  // written, while the report still reaches the pipe.
  dbt::ChildResult child = dbt::runChild([&] {
    // SIGXFSZ is ignored so that a write past the size limit fails with an error instead of
    // killing the child by signal; the zero limit makes any write that grows a file fail.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
    CDmConfigFile(dir.path().c_str()).setErrLog(true);
  });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("error type 65540 (0x10004), class 2, user dm, info Config file rewrite failed :" +
                           dir.path() + "/config"),
            std::string::npos)
      << child.err;
  EXPECT_EQ(dbt::readFile(configPath()), "name=old\r\n");
  EXPECT_EQ(dbt::listDir(dir.path()), std::vector<std::string>{"config"}) << "no temporary file is left";
}

// A setter call that must be refused, and the assertion expression its report must name.
struct RefusedText {
  std::function<void(CDmConfigFile&)> set;
  const char* expression;
};

// Each bad text is a database assertion (type 0x10007, user DM_ASRT) that ends the child with
// status 3. The cases are: CR or LF in format or nt, a 65-character name, a null version, a
// 15-character trace name where 14 is the limit, and trace index 5.
TEST_F(Config, OverLongOrMultiLineTextsAreDatabaseAssertions) {
  const std::string long65(65, 'x');
  const RefusedText cases[] = {
      {[](CDmConfigFile& c) { c.setDatabaseFormat("a\nb"); }, "strpbrk(format,\"\\r\\n\")==0"},
      {[](CDmConfigFile& c) { c.setDatabaseShelfAndNt("s", "n\r"); }, "strpbrk(nt,\"\\r\\n\")==0"},
      {[&](CDmConfigFile& c) { c.setDatabaseNameAndVersion(long65.c_str(), "v"); }, "strlen(name)<=DM_VERSION_LEN"},
      {[](CDmConfigFile& c) { c.setDatabaseNameAndVersion("n", nullptr); }, "version"},
      {[](CDmConfigFile& c) { c.setTraceName("ABCDEFGHIJKLMNO", 0); }, "strlen(name)<=14"},
      {[](CDmConfigFile& c) { c.setTraceName("T", 5); }, "idx<DM_TRACE_TABLES"},
  };
  // The file is written once, before the loop; its unchanged text after all the cases shows that
  // no refused setter wrote it.
  dbt::writeFile(configPath(), "name=old\r\n");
  for (const RefusedText& c : cases) {
    dbt::ChildResult child = dbt::runChild([&] {
      CDmConfigFile config(dir.path().c_str());
      c.set(config);
    });
    EXPECT_EQ(child.status, 3) << c.expression;
    EXPECT_NE(child.err.find(std::string("error type 65543 (0x10007), class 2, user DM_ASRT, info ") + c.expression),
              std::string::npos)
        << child.err;
  }
  EXPECT_EQ(dbt::readFile(configPath()), "name=old\r\n");
}

}  // namespace
