// Opening a table file checks everything it takes from the file before using
// it. The files come from the fixture tool: the reference table with one
// change each, the header sum made to fit unless the case is about the sum.
#include <gtest/gtest.h>

#include <string>

#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "db_test_support.h"

namespace {

// Fixture text: config, the table line (default id 0x0400, max 10), four fields, one filled record
// 0, then the case's changes, then end. The id cases replace only the table line.
std::string testtbl(const std::string& changes, const std::string& tableLine = "table TESTTBL id=0x0400 max=10") {
  return "config errlog=true\n" + tableLine +
         "\nfield a uchar 1\nfield b ulong 4\nfield c short 2\nfield s string 6\n"
         "record 0 a=0x11 c=0x2233 b=0x44556677 s=\"abc\"\n" +
         changes + "\nend\n";
}

struct OpenCase {
  const char* what;
  std::string fixture;
  int result;
  // Zero means the case expects no report at all, not just no matching one.
  std::uint32_t errorType;  // 0: no report
  std::uint32_t errorClass;
  const char* text;
};

class Open : public ::testing::TestWithParam<OpenCase> {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  dbt::TempDir dir;
};

TEST_P(Open, ResultAndReport) {
  const OpenCase& c = GetParam();
  const std::string container = dir.path() + "/c";
  dbt::makeFixture(c.fixture, container);
  dbt::Engine engine(container);
  // Reports raised while the engine starts are cleared, so only those of open() are checked.
  dbt::clearReports();
  CFileTable table(&engine.controller(), true);
  EXPECT_EQ(table.open((container + "/dm/TESTTBL").c_str()), c.result);
  if (c.errorType != 0) {
    EXPECT_TRUE(dbt::reported(c.errorType, c.errorClass, c.text)) << c.what;
  } else {
    EXPECT_TRUE(dbt::reports().empty()) << c.what;
  }
}

const char layout[] = "Invalid file header(layout error) ";

// Results seen here: 0 opened, 1 bad magic, 2 bad or short header sum, 3 content refused, 4 read
// failure. A field name of 8 characters still opens with a report; at 9 the open fails. 0x07E7 is
// accepted and 0x07E8 refused. A record length 4 longer opens only if the sumcheck moves to the
// new last 4 bytes. Another table's name gives 3 without a report.
INSTANTIATE_TEST_SUITE_P(
    Cases, Open,
    ::testing::Values(
        OpenCase{"reference", testtbl(""), 0, 0, 0, ""},
        OpenCase{"magic 0", testtbl("header magic=0"), 1, 0x3503A, 1, "Invalid file header(magic number error) "},
        OpenCase{"sum + 1", testtbl("header sumdelta=1"), 2, 0x3503A, 1, "Invalid file header(sumcheck error) "},
        OpenCase{"cut at 100", testtbl("truncate 100"), 2, 0x3503A, 1, "file header incomplete(sumcheck error) "},
        OpenCase{"30 bytes", testtbl("truncate 30"), 4, 0x3501E, 0, ") read error."},
        OpenCase{"id 0x07E8", testtbl("", "table TESTTBL id=0x07E8 max=10"), 3, 0x3503A, 1, "Invalid object Id(0x7e8) "},
        OpenCase{"id 0x1400", testtbl("", "table TESTTBL id=0x1400 max=10"), 3, 0x3503A, 1,
                 "Invalid object Id(0x1400) "},
        OpenCase{"id 0x07E7", testtbl("", "table TESTTBL id=0x07E7 max=10"), 0, 0, 0, ""},
        OpenCase{"8-character field", testtbl("descriptor 1 name=abcdefgh"), 0, 0x35008, 0, "Fieldname abcdefgh too long"},
        OpenCase{"9-character field", testtbl("descriptor 1 name=abcdefghi"), 4, 0x35008, 0, "too long in"},
        OpenCase{"record length 0", testtbl("header reclen=0"), 3, 0x3503A, 1, layout},
        OpenCase{"record length 22", testtbl("header reclen=22"), 3, 0x3503A, 1, layout},
        OpenCase{"record length 600", testtbl("header reclen=600"), 3, 0x3503A, 1, layout},
        OpenCase{"first record at 70", testtbl("header first=70"), 3, 0x3503A, 1, layout},
        OpenCase{"no descriptors", testtbl("header first=48"), 3, 0x3503A, 1, layout},
        OpenCase{"field past the record", testtbl("descriptor 4 offset=20"), 3, 0x3503A, 1, layout},
        OpenCase{"2-byte E_DM_LONG", testtbl("descriptor 3 type=7"), 3, 0x3503A, 1, layout},
        OpenCase{"sumcheck not last", testtbl("descriptor 5 offset=16"), 3, 0x3503A, 1, layout},
        OpenCase{"type 11", testtbl("descriptor 4 type=11"), 3, 0x3503A, 1, layout},
        // Fields at 0 (object id), 4, 8, 12, 16 and the sumcheck at 24 of 28 bytes.
        OpenCase{"c inside b", testtbl("descriptor 3 offset=10"), 3, 0x3503A, 1, layout},
        OpenCase{"s over the object id", testtbl("descriptor 4 offset=2"), 3, 0x3503A, 1, layout},
        OpenCase{"two fields named a", testtbl("descriptor 2 name=a"), 3, 0x3503A, 1, layout},
        OpenCase{"a field without a name", testtbl("descriptor 1 name=\"\""), 3, 0x3503A, 1, layout},
        OpenCase{"4 bytes to spare", testtbl("header reclen=32\ndescriptor 5 offset=28"), 0, 0, 0, ""},
        OpenCase{"record length 4 more alone", testtbl("header reclen=32"), 3, 0x3503A, 1, layout},
        OpenCase{"maximum 100000", testtbl("header max=100000"), 0, 0, 0, ""},
        OpenCase{"maximum 0x40000", testtbl("header max=0x40000"), 3, 0x3503A, 1, layout},
        OpenCase{"name a/b", testtbl("header name=a/b"), 3, 0x3503A, 1, layout},
        OpenCase{"empty name", testtbl("header name=\"\""), 3, 0x3503A, 1, layout},
        OpenCase{"other table", testtbl("header name=OTHER"), 3, 0, 0, ""}));

class OpenFile : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  dbt::TempDir dir;
};

// The refusal goes to the error log beside the container, not to a report. It names the file path
// and the name found in its header.
TEST_F(OpenFile, OtherTableContentsGoToTheFileLog) {
  const std::string container = dir.path() + "/c";
  dbt::makeFixture(testtbl("header name=OTHER"), container);
  dbt::Engine engine(container);
  CFileTable table(&engine.controller(), true);
  EXPECT_EQ(table.open((container + "/dm/TESTTBL").c_str()), 3);
  const std::string log = dbt::readFile(dir.path() + "/dmErrorLog");
  EXPECT_NE(log.find(":file " + container + "/dm/TESTTBL contains other table contents:OTHER"), std::string::npos)
      << log;
}

// Neither long name opens. The 140-character path does not exist, yet it gives 3 rather than the 4
// of a missing file. So the length is refused before any file is looked at.
TEST_F(OpenFile, NamesTooLongForTheFormatAreRefusedUnopened) {
  dbt::Engine engine(dir.path());
  const std::string longName = dir.path() + "/dm/ABCDEFGHIJKLMNO";
  dbt::writeFile(longName, "");
  CFileTable table(&engine.controller(), true);
  EXPECT_EQ(table.open(longName.c_str()), 3);
  const std::string longPath = dir.path() + "/" + std::string(140, 'x') + "/T";
  EXPECT_EQ(table.open(longPath.c_str()), 3);
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

// A missing file gives 4 with no report of any class.
TEST_F(OpenFile, MissingFileGivesFour) {
  dbt::Engine engine(dir.path());
  CFileTable table(&engine.controller(), true);
  EXPECT_EQ(table.open((dir.path() + "/dm/NONE").c_str()), 4);
  EXPECT_TRUE(dbt::reports().empty());
}

}  // namespace
