// The flat interface: result texts, the calls that only report, and the
// suspend and resume lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/DmFlat.h"
#include "datamngt/core/TraceLog.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "debug/DmTrDe.h"
#include "platform/trace/Ostream.h"
#include "platform/common/trc_printer.h"
#include "platform/log/LogStream.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"

namespace {

// Same setup as Extent: report capture on, root directory current, and a TempDir per test.
class Flat : public ::testing::Test {
 protected:
  void SetUp() override {
    dbt::captureReports();
    EXPECT_TRUE(FsDirectory::chdir("/"));
  }
  void TearDown() override { dbt::stopCapture(); }
  dbt::TempDir dir;
};

// dm_error maps each result code to a fixed text; a code without its own text, including 1, gives
// "unknown error". The texts are compared byte for byte, including spellings and the trailing
// space.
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
  // std::hex makes a failure message show the code in hexadecimal.
  for (const auto& c : cases) EXPECT_STREQ(dm_error(c.code), c.text) << std::hex << c.code;
}

// CheckDisk answers 0 but does nothing except file a single class-1 report, 0x35033, saying it is
// unsupported.
TEST_F(Flat, CheckDiskOnlyReports) {
  EXPECT_EQ(CheckDisk(), 0u);
  ASSERT_EQ(dbt::reports().size(), 1u);
  EXPECT_EQ(dbt::reports()[0].type, 0x35033u);
  EXPECT_EQ(dbt::reports()[0].cls, 1u);
  EXPECT_EQ(dbt::reports()[0].info, "CheckDisk not supported");
}

// Collects userParm values in the order the callbacks run; note serves both the suspend and the
// resume list.
std::vector<std::uint32_t> calls;
void note(std::uint32_t userParm) { calls.push_back(userParm); }

// The lists are built before anything registers. dm_suspend runs only the suspend list, in
// registration order (1, then 3), and dm_resume runs only the resume list (2).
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
    // The tables are deleted, including the stray file, and the run then ends inside the call with
    // a class-2 pelo report that names dm_delete_tables2 and the Controller, so this expectation
    // is never checked.
    EXPECT_EQ(dm_delete_tables(0), DM_OK);
  });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("user pelo"), std::string::npos) << child.err;
  EXPECT_NE(child.err.find("code:/Controller ,line:"), std::string::npos) << child.err;
  EXPECT_NE(child.err.find("reason:Call to dm_delete_tables2()"), std::string::npos) << child.err;
  EXPECT_FALSE(dbt::fileExists("c/dm/junk")) << "the dm tables are deleted";
}

// The flat calls go to the process's database, which another test may have
// made already: the test opens that one.
TEST_F(Flat, ForwardersFollowTheCaller) {
  // instance() is the process-wide database that dataMgnt_g and the flat calls act on.
  d_Database& db = *d_Database::instance();
  dbt::openDb(db, "c", d_Database::readWrite);
  d_ClassDescription cd = dbt::describe("RSTBL", E_DM_RESET_SAFE, 10, {{"s", E_DM_STRING, 8}});
  T_TableId id = C_FREE_TABLE;
  ASSERT_EQ(dataMgnt_g->dm_create_class(cd, &id), 0u);
  Ostream* before = dm_trc_g;
  // With caller tracing on, the flat call switches dm_trc_g to stream 0. The flag and the old
  // stream are put back right after, so later calls trace as before.
  CDmTrDe::callerTracingOn_m = true;
  // 0x35005 is the refusal to change the maximum of a reset-safe table.
  EXPECT_EQ(dm_set_max_nbr_records(id, 20), 0x35005u) << "a reset-safe table keeps its maximum";
  EXPECT_EQ(dm_trc_g, Ostream::getStream(0)) << "the engine's trace reaches the caller's stream";
  CDmTrDe::callerTracingOn_m = false;
  dm_trc_g = before;
  std::uint32_t size = 0;
  EXPECT_EQ(dm_get_record_size(id, &size), 0u);
  // One 8-byte string field plus the 8 bytes for record id and sumcheck (see tableops_test) makes
  // 16.
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(dm_clear_resetsafe(), 0u);
  EXPECT_EQ(dm_checkContainer("c"), 0u);
  // None of these calls filed a class-2 report.
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
  db.close();
}

// The caller's stream here is the shared one, which prints to "trc.log".
TEST_F(Flat, DeleteTableLocalKeepsTheFileAndTracesToTheCaller) {
  // The child prints "local delete done" only if every condition holds, and the parent looks for
  // that text. A failed create returns without it, so the parent's check fails.
  const dbt::ChildResult child = dbt::runChild([&] {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    const std::vector<T_FieldDescriptItf> fields = dbt::fieldList({{"a", E_DM_UNSIGNED_LONG, 4}});
    T_TableId id = C_FREE_TABLE;
    if (dm_create_table("LOCAL", 10, fields.data(), E_DM_DISK, &id) != 0) return;
    const std::string before = dbt::readFile("c/dm/LOCAL");
    // Tracing is set up for reads and writes on LOCAL and switched on only around the delete, so
    // trc.log holds the delete line.
    ASSERT_TRUE(CTraceLog::setTableName("LOCAL"));
    CTraceLog::setType(CTraceLog::readinfo | CTraceLog::writeinfo);
    trc_set_opener(LogStream::traceOpener);
    trc_init(true);
    CDmTrDe::callerTracingOn_m = true;
    const T_DMresult result = dm_delete_table_local(id, 0);
    trc_init(false);
    T_TableId gone = C_FREE_TABLE;
    // The local delete removes the table from the engine, since dm_table_ident gives 0x35003,
    // while the file's bytes stay exactly as before.
    const bool kept = dbt::readFile("c/dm/LOCAL") == before;
    if (result == 0 && dm_trc_g == Ostream::getStream(0) && dm_table_ident("LOCAL", &gone) == 0x35003 && kept &&
        dbt::reportsOfClass(2).empty())
      std::fputs("local delete done\n", stderr);
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_NE(child.err.find("local delete done"), std::string::npos) << child.err;
  const std::string traced = dbt::readFile("trc.log");
  EXPECT_NE(traced.find("delete table ,table name= LOCAL ,result=ok"), std::string::npos) << traced;
}

// dm_create_index ends the child with a class-2 report of type 0x35033 that names the table it was
// asked for.
TEST_F(Flat, CreateIndexEndsTheRun) {
  dbt::ChildResult child = dbt::runChild([&] {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    // The run ends inside the call: it answers nothing.
    static_cast<void>(dm_create_index("T", "I", E_UNIQUE, "a,b", E_BTREE, 1));
  });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("error type 217139 (0x35033), class 2, user dm, info Create table index :Table Name :T"),
            std::string::npos)
      << child.err;
}

}  // namespace
