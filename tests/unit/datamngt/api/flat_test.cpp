// The flat interface: result texts, the calls that only report, and the
// suspend and resume lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/DmFlat.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"

namespace {

class Flat : public ::testing::Test {
 protected:
  void SetUp() override {
    dbt::captureReports();
    FsDirectory::chdir("/");
  }
  void TearDown() override { dbt::stopCapture(); }
  dbt::TempDir dir;
};

TEST(FlatText, ResultCodes) {
  const struct {
    T_DMresult code;
    const char* text;
  } cases[] = {{0, "ok"},
               {0x35003, "class/table does not exist"},
               {0x35034, "notiy"},
               {0x3500A, "max record length exeeded"},
               {0x35008, "field name too long "},
               {0x35067, "different class schema"},
               {0x3503D, "unknown error"},
               {0x35013, "unknown error"},
               {1, "unknown error"}};
  for (const auto& c : cases) EXPECT_STREQ(dm_error(c.code), c.text) << std::hex << c.code;
}

TEST_F(Flat, CheckDiskOnlyReports) {
  EXPECT_EQ(CheckDisk(), 0u);
  ASSERT_EQ(dbt::reports().size(), 1u);
  EXPECT_EQ(dbt::reports()[0].type, 0x35033u);
  EXPECT_EQ(dbt::reports()[0].cls, 1u);
  EXPECT_EQ(dbt::reports()[0].info, "CheckDisk not supported");
}

std::vector<std::uint32_t> calls;
void note(std::uint32_t userParm) { calls.push_back(userParm); }

TEST_F(Flat, SuspendAndResumeRunTheirLists) {
  dm_buildNotifyLists();
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  dm_registerOnSuspend(note, 1);
  dm_registerOnResume(note, 2);
  dm_registerOnSuspend(note, 3);
  dm_suspend();
  EXPECT_EQ(calls, (std::vector<std::uint32_t>{1, 3}));
  dm_resume();
  EXPECT_EQ(calls, (std::vector<std::uint32_t>{1, 3, 2}));
}

TEST_F(Flat, DeleteTablesReportsAndGivesZero) {
  dbt::ChildResult child = dbt::runChild([] {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    dbt::writeFile("c/dm/junk", "x");
    dm_delete_tables(0);
  });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("user pelo"), std::string::npos) << child.err;
  EXPECT_NE(child.err.find("code:/Controller ,line:"), std::string::npos) << child.err;
  EXPECT_NE(child.err.find("reason:Call to dm_delete_tables2()"), std::string::npos) << child.err;
  EXPECT_FALSE(dbt::fileExists("c/dm/junk")) << "the dm tables are deleted";
}

}  // namespace
