// The "config" keys of a named container through the database object's
// static operations: the file written whole, defaults, and the path checks.
#include <gtest/gtest.h>

#include <string>

#include "datamngt/api/Database.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"

namespace {

class ContainerConfig : public ::testing::Test {
 protected:
  // Each case starts with reports captured and the file API's directory set to "/", which must
  // succeed.
  void SetUp() override {
    dbt::captureReports();
    EXPECT_TRUE(FsDirectory::chdir("/"));
  }
  void TearDown() override { dbt::stopCapture(); }
  dbt::TempDir dir;
};

struct Version {
  // One byte more than DM_VERSION_LEN leaves room for the terminator; the arrays are zeroed, so a
  // failed read leaves empty strings.
  char version[DM_VERSION_LEN + 1] = {};
  char name[DM_VERSION_LEN + 1] = {};
};

Version versionOf(const char* container) {
  Version v;
  EXPECT_EQ(d_Database::getDatabaseVersion(container, v.version, v.name), 0u);
  return v;
}

TEST_F(ContainerConfig, StampWithoutConfigWritesTheWholeFile) {
  EXPECT_EQ(d_Database::setDatabaseVersion("c", "A4.500", "NAME1"), 0u);
  // With no directory and no config, the setter makes both and writes every key in this order with
  // CRLF ends, the others empty, false or 0.
  EXPECT_EQ(dbt::readFile("c/config"),
            "name=NAME1\r\nversion=A4.500\r\nformat=empty\r\nshelf=\r\nnt=\r\nerrlog=false\r\ntrace=false\r\n"
            "fileTraceType=0\r\nfileTraceSize=0\r\ntraceTable=\r\ntraceTable1=\r\ntraceTable2=\r\ntraceTable3=\r\n"
            "traceTable4=\r\n");
  const Version v = versionOf("c");
  EXPECT_STREQ(v.version, "A4.500");
  EXPECT_STREQ(v.name, "NAME1");
}

TEST_F(ContainerConfig, StampKeepsTheOtherKeys) {
  EXPECT_TRUE(FsDirectory::makeDir("c"));
  dbt::writeFile("c/config", "shelf=S1\r\ntableIdFormat=1\r\n");
  d_Database::setDatabaseVersion("c", "A4.500", "NAME1");
  const std::string text = dbt::readFile("c/config");
  EXPECT_NE(text.find("shelf=S1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("tableIdFormat=1\r\n"), std::string::npos) << text;
  char shelf[DM_VERSION_LEN + 1];
  char nt[DM_VERSION_LEN + 1];
  d_Database::getDatabaseShelfNt("c", shelf, nt);
  EXPECT_STREQ(shelf, "S1");
  // Starting from the legacy value shows that the getter really read "tableIdFormat=1" as the
  // extended format.
  T_DMtableIdFormat format = E_DM_LEGACY_TABLE_ID_FORMAT;
  d_Database::getDatabaseTableIdFormat("c", &format);
  EXPECT_EQ(format, E_DM_EXTENDED_TABLE_ID_FORMAT);
}

TEST_F(ContainerConfig, Defaults) {
  EXPECT_TRUE(FsDirectory::makeDir("c"));
  dbt::writeFile("c/config", "name=empty\r\n");
  // A stored name of "empty" reads back as NO_NAME.
  EXPECT_STREQ(versionOf("c").name, "NO_NAME");
  // Reading a container that does not exist makes its directories and an empty config, and gives
  // the defaults.
  const Version fresh = versionOf("nodir/c");
  EXPECT_STREQ(fresh.version, "empty");
  EXPECT_STREQ(fresh.name, "NO_NAME");
  EXPECT_EQ(dbt::readFile("nodir/c/config"), "");
  EXPECT_TRUE(dbt::fileExists("nodir/c/config"));
}

TEST_F(ContainerConfig, TrailingSlashOrEmptyPathEndsTheRun) {
  // The same assertion is expected for a trailing slash and for an empty path, and each run ends
  // the child with status 3.
  for (const char* container : {"c/", ""}) {
    dbt::ChildResult child = dbt::runChild([&] { d_Database::setDatabaseVersion(container, "A4.500", "NAME1"); });
    EXPECT_EQ(child.status, 3) << container;
    EXPECT_NE(child.err.find("error type 65543 (0x10007), class 2, user DM_ASRT, info "
                             "containerId[strlen(containerId)-1]!='/'"),
              std::string::npos)
        << container << child.err;
  }
  // The table-id setter accepts "c/" without that check, writes the key and raises no class 2
  // report.
  EXPECT_EQ(d_Database::setDatabaseTableIdFormat("c/", E_DM_EXTENDED_TABLE_ID_FORMAT), 0u);
  EXPECT_NE(dbt::readFile("c/config").find("tableIdFormat=1\r\n"), std::string::npos);
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

}  // namespace
