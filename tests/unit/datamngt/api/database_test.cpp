// A database object on a container: the first open of a fresh path, closing
// and reopening, two objects, and the container's set-up as the error log
// shows it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "datamngt/api/Database.h"
#include "datamngt/api/DmFlat.h"
#include "datamngt/api/Extent.h"
#include "datamngt/error/Error.h"
#include "db_test_database.h"
#include "db_test_records.h"
#include "db_test_support.h"
#include "platform/log/MigrDbgDispatch.h"
#include "platform/fsapi/File.h"

namespace {

using dbt::TestTbl;

class Database : public ::testing::Test {
 protected:
  // Reports are captured for each case, and the file API starts from "/".
  void SetUp() override {
    dbt::captureReports();
    EXPECT_TRUE(FsDirectory::chdir("/"));
  }
  void TearDown() override { dbt::stopCapture(); }
  dbt::TempDir dir;
};

// Makes one TESTTBL object with the reference values and saves it.
void saveReference(d_Database& db) {
  d_Extent<TestTbl> extent(&db);
  d_Ref<TestTbl> object = extent.newObject();
  // ASSERT_* here returns only from this helper; the calling test goes on.
  ASSERT_TRUE(object.isValid());
  object->set(0x11, 0x44556677, 0x2233, "abc");
  ASSERT_TRUE(extent.saveObject(object));
}

TEST_F(Database, FreshContainerRoundTrip) {
  {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    EXPECT_EQ(dbt::readFile("c/config"), "");
    EXPECT_TRUE(dbt::fileExists("c/dm"));
    EXPECT_TRUE(dbt::fileExists("c/dmprot"));
    // A fresh container gets a cache of 16 elements, of which at most 14 may be dirty.
    EXPECT_EQ(db.getEngine()->getCache()->getTotalNbrEl(), 16u);
    EXPECT_EQ(db.getEngine()->getCache()->getMaxNbrDirtyEl(), 14u);
    saveReference(db);
    db.flushCache();
    db.close();
  }
  // The digest pins the exact on-disk bytes of the saved table.
  EXPECT_EQ(dbt::sha256("c/dm/TESTTBL"), "d060ac5910734d408ab041d84ee532513136b3f4178d90c4eff3b1f8d326579c");
  d_Database db;
  dbt::openDb(db, "c", d_Database::readOnly);
  d_Extent<TestTbl> extent(&db);
  bool diff = true;
  // diff starts true, so a false afterwards shows that the stored schema matched the class.
  EXPECT_TRUE(extent.isClassSchemaPresent(diff));
  EXPECT_FALSE(diff);
  EXPECT_EQ(extent.cardinality(), 1u);
  d_Ref<TestTbl> first = extent.getFirst();
  ASSERT_TRUE(first.isValid());
  // The id carries table id 0x0400 in its upper half and slot 0 in its lower half, as the
  // renumbering case also shows.
  EXPECT_EQ(first->getObjectId(), 0x04000000u);
  EXPECT_EQ(first->a_m, 0x11);
  EXPECT_EQ(first->b_m, 0x44556677u);
  EXPECT_EQ(first->c_m, 0x2233);
  EXPECT_STREQ(first->s_m, "abc");
  EXPECT_EQ(first->activations_m, 1);
  EXPECT_FALSE(extent.getNext().isValid());
  db.close();
  // The fixture tool's check of the closed container must pass.
  EXPECT_EQ(dbt::dbfixture({"check", "c"}).status, 0);
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

// The reference table with records at slots 0 and 2 under a stored id.
std::string testtbl(const std::string& name, const std::string& id) {
  // max=10 is the table's record maximum; records sit at slots 0 and 2, and slot 1 is left free.
  return "table " + name + " id=" + id + " max=10\nfield a uchar 1\nfield b ulong 4\nfield c short 2\n"
         "field s string 6\nrecord 0 b=1 s=\"abc\"\nrecord 2 b=3\nend\n";
}

TEST_F(Database, ErrorLogShowsTheContainerSetUp) {
  // errlog=true makes the open write dmErrorLog in the working directory.
  dbt::makeFixture("config errlog=true\n" + testtbl("TESTTBL", "0x0400"), "c");
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  const std::string log = dbt::readFile("dmErrorLog");
  for (const char* text : {"///// Data management (4300.3.5)", "Selected database container : c",
                           "Valid data structure c/dm/TESTTBL(400)", "Reset reason :0", "Init time = "})
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}

TEST_F(Database, ClashingIdIsRenumberedOnDisk) {
  dbt::makeFixture(testtbl("TA", "0x0400") + testtbl("TB", "0x0400"), "c");
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  db.close();
  // Whichever the directory gave second lost the id.
  const bool aKept = dbt::hex(dbt::readFile("c/dm/TA").substr(2, 2)) == "0400";
  const std::string moved = aKept ? "TB" : "TA";
  EXPECT_TRUE(dbt::reported(0x10004, 1, "Table links invalid:" + moved));
  EXPECT_TRUE(dbt::reported(0x10004, 1, "cache invalid because of tableId change"));
  const std::string file = dbt::readFile("c/dm/" + moved);
  // The renumbered table gets the next id, 0x0401.
  EXPECT_EQ(dbt::hex(file.substr(2, 2)), "0401");
  // first = 48 + 6*32 = 240 is where the first record's id sits. Records are 24 bytes apart, so
  // slot 2's id is at 240 + 48 = 288, and both ids now carry 0x0401.
  const std::size_t first = 48 + 6 * 32;
  EXPECT_EQ(dbt::hex(file.substr(first, 4)), "04010000");
  EXPECT_EQ(dbt::hex(file.substr(first + 2 * 24, 4)), "04010002");
  EXPECT_EQ(dbt::dbfixture({"check", "c"}).status, 0);
}

TEST_F(Database, ChecksumFileAndSubDirectoriesAreIgnored) {
  dbt::makeFixture(testtbl("TESTTBL", "0x0400"), "c");
  // Neither the checksum file nor a subdirectory may be read as a table or deleted; the count of 2
  // comes from the fixture's two records.
  dbt::writeFile("c/dm/BU_EOT_CHECKSUM_FILE", "not a table");
  EXPECT_TRUE(FsDirectory::makeDir("c/dm/sub"));
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  d_Extent<TestTbl> extent(&db);
  EXPECT_EQ(extent.cardinality(), 2u);
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
  EXPECT_TRUE(dbt::fileExists("c/dm/BU_EOT_CHECKSUM_FILE"));
}

TEST_F(Database, BadMagicEndsTheRun) {
  // magic=0 writes a header the open rejects, so the open runs in a child, which ends with status
  // 3.
  dbt::makeFixture("table TESTTBL id=0x0400\nfield a ulong 4\nheader magic=0\nend\n", "c");
  dbt::ChildResult child = dbt::runChild([] {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
  });
  EXPECT_EQ(child.status, 3);
  for (const char* text : {"Invalid file header(magic number error) ", "Unsucc db file init:c/dm/TESTTBL",
                           "user pelo", "unsuccessful container initialization"})
    EXPECT_NE(child.err.find(text), std::string::npos) << text << "\n" << child.err;
  EXPECT_FALSE(dbt::fileExists("c/dm/TESTTBL")) << "the second container (the same) drops the bad file";
}

TEST_F(Database, OpenSetsTheRecordMaximumOfTheFormat) {
  T_InitValues values = dbt::migrationValues("c");
  d_Database db;
  // An empty path with explicit init values; the open writes the limits it chose back into values.
  db.open("", d_Database::readWrite, &values);
  // The 105000 records given are cut down to the format's maximum.
  EXPECT_EQ(values.MaxNbrRecords, 0x3FFFFu) << "105000 given";
  EXPECT_STREQ(values.PathProtDisk, "/dmprot/");
}

TEST_F(Database, WriteAccessSwitchesWithTheFlushTask) {
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  EXPECT_FALSE(db.is_dm_writing_access_disabled());
  // Both switches return 0, and the flag follows them; no report of any class may appear.
  EXPECT_EQ(db.disableWriteAccess(), 0u);
  EXPECT_TRUE(db.is_dm_writing_access_disabled());
  EXPECT_EQ(db.enableWriteAccess(), 0u);
  EXPECT_FALSE(db.is_dm_writing_access_disabled());
  db.close();
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(Database, UnknownFormatEndsTheRunTouchingNoDirectory) {
  dbt::makeFixture("config tableIdFormat=99\n" + testtbl("TESTTBL", "0x0400"), "c");
  // This directory is there to show that the failed open deletes nothing outside the container.
  EXPECT_TRUE(FsDirectory::makeDir("not used"));
  dbt::writeFile("not used/kept", "x");
  const std::string table = dbt::readFile("c/dm/TESTTBL");
  dbt::ChildResult child = dbt::runChild([] {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
  });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("error type 217140 (0x35034), class 0, user dm, info Unknown database format :99 in c"),
            std::string::npos)
      << child.err;
  EXPECT_NE(child.err.find("error type 65543 (0x10007), class 10, user dm, info database deleted on request of Pelo "
                           "or Eqpt"),
            std::string::npos)
      << child.err;
  EXPECT_TRUE(dbt::fileExists("not used/kept"));
  // The table file and the unknown format key stay byte for byte as they were.
  EXPECT_EQ(dbt::readFile("c/dm/TESTTBL"), table);
  EXPECT_NE(dbt::readFile("c/config").find("tableIdFormat=99\r\n"), std::string::npos);
}

TEST_F(Database, OpenedAndClosedTenTimes) {
  d_Database db;
  dbt::ApplMemoryCounter memory;
  // Each open registers one more module with the dispatcher, so after i opens the count is modules
  // + i.
  const int modules = MigrDbgDispatch::getInstance()->moduleCount();
  long long afterSecond = 0;
  for (int i = 1; i <= 10; ++i) {
    // Odd rounds open for writing and save one object each, five in all, which the final reader
    // counts.
    dbt::openDb(db, "c", i % 2 == 1 ? d_Database::readWrite : d_Database::readOnly);
    EXPECT_EQ(MigrDbgDispatch::getInstance()->moduleCount(), modules + i);
    if (i % 2 == 1) saveReference(db);
    db.close();
    // Memory in use after round two is the baseline; the later rounds may change it by less than
    // 100 KiB.
    if (i == 2) afterSecond = memory.inUse();
  }
  EXPECT_LT(std::llabs(memory.inUse() - afterSecond), 100 * 1024) << "no zone kept per open";
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
  d_Database reader;
  dbt::openDb(reader, "c", d_Database::readOnly);
  EXPECT_EQ(d_Extent<TestTbl>(&reader).cardinality(), 5u);
}

TEST_F(Database, SecondOpenAborts) {
  dbt::ChildResult child = dbt::runChild([] {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    dbt::openDb(db, "c", d_Database::readWrite);
  });
  // A second open of the same object trips the assertion on open_m; the status expected is -1.
  EXPECT_EQ(child.status, -1) << "aborted";
  EXPECT_NE(child.err.find("Assertion failed: (open_m==false)"), std::string::npos) << child.err;
}

TEST_F(Database, ClosedDatabaseGoesQuietly) {
  {
    // A database that was never opened is destroyed without reports.
    d_Database never;
  }
  {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    saveReference(db);
    // There is no flushCache before close; the reopen shows that close saved the object.
    db.close();
  }
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
  d_Database db;
  dbt::openDb(db, "c", d_Database::readOnly);
  EXPECT_EQ(d_Extent<TestTbl>(&db).cardinality(), 1u) << "close writes what flushCache would";
}

TEST_F(Database, StaticDatabaseLeavesTheSweepersStatus) {
  dbt::ChildResult child = dbt::runChild([] {
    static d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    saveReference(db);
    // exitTool's status reaches the parent even with a static database still alive at exit.
    MigrSweeper::instance()->exitTool(7);
  });
  EXPECT_EQ(child.status, 7);
}

// The first database object made while none lives stays the process's
// global one. Another test may have made the process's database already: this
// is seen in a process of its own (the threadsafe style runs the program again
// for the statement), whose status says whether every check held.
void firstObjectStaysTheGlobalOne() {
  d_Database first;
  d_Database second;
  // Both objects exist, but the instance and dataMgnt_g point at the first.
  EXPECT_EQ(d_Database::instance(), &first);
  EXPECT_EQ(dataMgnt_g, first.getEngine());
  dbt::openDb(first, "a", d_Database::readWrite);
  dbt::openDb(second, "b", d_Database::readWrite);
  saveReference(second);
  char running[DM_MAX_PATH_NAME_LEN + 1] = {};
  // The running container is the first object's "a", though the second was opened later.
  EXPECT_EQ(dm_getRunningContainerId(running), 1);
  EXPECT_STREQ(running, "a");
  T_TableId id = C_FREE_TABLE;
  // TESTTBL was saved only through the second object, so only its engine knows the id.
  EXPECT_FALSE(first.getEngine()->getTableContainer().tableIdent("TESTTBL", id));
  EXPECT_TRUE(second.getEngine()->getTableContainer().tableIdent("TESTTBL", id));
  std::uint32_t count = 0;
  // dm_nbr_records with the second object's id is answered by the first database, which has no
  // such table: error 0x35003 and a class 2 report.
  EXPECT_EQ(dm_nbr_records(id, &count), 0x35003u) << "the flat call asks the first database";
  EXPECT_TRUE(dbt::reported(0x10004, 2, "Nbr records:tableId does not exist:0x400"));
  // The exit status carries the result of the checks to EXPECT_EXIT, 0 when all held.
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST_F(Database, FirstObjectStaysTheGlobalOne) {
  // The threadsafe style starts the program anew for the statement, so no database made by an
  // earlier test is the global one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(firstObjectStaysTheGlobalOne(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
