// The first access scans the file: it frees crashed and damaged slots on
// disk, corrects record ids that do not fit their slot, and ignores a cut slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/Record.h"
#include "db_test_support.h"

namespace {

class Scan : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }

  // The reference layout (record length 24, first record at 240) with these slots.
  void make(const std::string& slots) {
    // Four fields give a record length of 24 with the first slot at 240. The slot lines passed in
    // are placed between the field lines and "end".
    dbt::makeFixture("config errlog=true\ntable TESTTBL id=0x0400\nfield a uchar 1\nfield b ulong 4\n"
                     "field c short 2\nfield s string 6\n" +
                         slots + "\nend\n",
                     container);
  }
  CFileTable* open(dbt::Engine& engine) { return dbt::openTable(engine.controller(), container + "/dm/TESTTBL"); }
  // Reads slot n straight from the file, so the checks see what is on disk and not what is cached.
  std::string slot(int n) { return dbt::readFile(container + "/dm/TESTTBL").substr(240 + 24 * n, 24); }

  dbt::TempDir dir;
  std::string container = dir.path() + "/c";
};

// Slot 0 keeps its crash bit, slot 1 has a bad sum, and slot 2 is sound. The sum error is only
// known after the first access scans the file, which frees both bad slots on disk and writes the
// summary to the log.
TEST_F(Scan, CrashedAndDamagedSlotsBecomeFreeOnDisk) {
  make("record 0 crash a=1\nrecord 1 badsum a=2\nrecord 2 a=3");
  dbt::Engine engine(container);
  CFileTable* table = open(engine);
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->isSumcheckErr());
  ASSERT_TRUE(table->getAccess(true));
  EXPECT_TRUE(table->isSumcheckErr());
  EXPECT_EQ(table->getNbrRecords(), 1u);
  EXPECT_EQ(slot(0), std::string(24, '\xff'));
  EXPECT_EQ(slot(1), std::string(24, '\xff'));
  EXPECT_EQ(dbt::hex(slot(2).substr(0, 4)), "04000002");
  const std::string log = dbt::readFile(dir.path() + "/dmErrorLog");
  EXPECT_NE(log.find(":TESTTBL, 1 obj, 0 free, 1 crash, 1 sumE, 0 errId, 0 errTb"), std::string::npos) << log;
}

// The record in slot 5 carries the id of slot 7. The scan rewrites the id for slot 5 on disk, with
// a class 1 report 0x35015.
TEST_F(Scan, RecordIdOfAnotherSlotIsCorrected) {
  make("record 5 id=0x04000007 a=9\nfree 6");
  dbt::Engine engine(container);
  CFileTable* table = open(engine);
  ASSERT_TRUE(table->getAccess(true));
  EXPECT_TRUE(dbt::reported(0x35015, 1, "Record id corrected from 0x4000007 to 0x4000005"));
  EXPECT_EQ(dbt::hex(slot(5).substr(0, 4)), "04000005");
  EXPECT_EQ(table->getNbrRecords(), 1u);
  EXPECT_EQ(table->getNextRecIdx(), 7u);
  EXPECT_EQ(dbt::dbfixture({"check", container}).status, 0);
}

// With false, the scan does not compare ids, so the wrong id stays on disk and nothing is
// reported.
TEST_F(Scan, WithoutIdCheckAWrongIdIsAccepted) {
  make("record 5 id=0x04000007 a=9");
  dbt::Engine engine(container);
  CFileTable* table = open(engine);
  ASSERT_TRUE(table->buildTableFreeRecList(false));
  EXPECT_TRUE(dbt::reports().empty());
  EXPECT_EQ(dbt::hex(slot(5).substr(0, 4)), "04000007");
}

// Two slots end at 240 + 48 = 288, so the 300-byte file holds only 12 bytes of a third slot. The
// scan counts two records and leaves the file at 300 bytes.
TEST_F(Scan, HalfSlotAtTheEndIsIgnored) {
  make("record 0 a=1\nrecord 1 a=2\nslots 3\ntruncate 300");
  dbt::Engine engine(container);
  CFileTable* table = open(engine);
  ASSERT_TRUE(table->getAccess(true));
  EXPECT_EQ(table->getNbrRecords(), 2u);
  EXPECT_EQ(table->getNextRecIdxDisk(), 2u);
  EXPECT_EQ(dbt::readFile(container + "/dm/TESTTBL").size(), 300u);
}

// With a maximum of 2, the record in slot 2 is not counted, and the table is reported as holding
// too many records.
TEST_F(Scan, SlotsBeyondTheMaximumAreReported) {
  dbt::makeFixture("table T id=0x0400 max=2\nfield a uchar 1\nrecord 0 a=1\nrecord 1 a=2\nrecord 2 a=3\nend\n",
                   container);
  dbt::Engine engine(container);
  CFileTable* table = dbt::openTable(engine.controller(), container + "/dm/T");
  ASSERT_TRUE(table->getAccess(true));
  EXPECT_EQ(table->getNbrRecords(), 2u);
  EXPECT_TRUE(dbt::reported(0x35015, 1, "/dm/T contains to many records"));
}


// Field migration callback that copies the 4-byte value of b unchanged.
void keepValue(const void* oldValue, void* newValue) { std::memcpy(newValue, oldValue, 4); }

// Each writer of a table file closes it after its writes: a close the host
// refuses may leave them unstored, so the writer fails as after a write that
// fails, with the file error reported.
TEST_F(Scan, AWriterWhoseCloseFailsAfterItsWritesFails) {
  // Each writer here opens the table file, writes to it and closes it. A failed close must make
  // the writer answer false.
  const struct {
    const char* writer;
    bool (*write)(CFileTable& table);
  } writers[] = {
      {"scan", [](CFileTable& t) { return t.buildTableFreeRecList(true); }},
      {"table ids", [](CFileTable& t) { return t.updateTableIdsInAllRecords(); }},
      {"field migration", [](CFileTable& t) { return t.migrateField("b", keepValue); }},
      {"header", [](CFileTable& t) { return t.updateHeader(); }},
      // The cache's flush answers nothing: the file error it reports is its failure.
      {"cache flush",
       [](CFileTable& t) {
         // A one-record list with a null record asks the cache to write slot 0.
         CRecordList list(t.getRecordLen());
         list.addRecord(0, nullptr);
         t.putRecordsOnDisk(list);
         // putRecordsOnDisk returns nothing, so this lambda always returns false, and the
         // close-failure report checked below is the real test.
         return false;
       }},
  };
  for (const auto& w : writers) {
    // The fixture is made again each round, so every writer starts from the same file with a wrong
    // id in slot 1.
    make("record 0 a=1 b=2\nrecord 1 id=0x04000007 a=3");
    dbt::Engine engine(container);
    CFileTable* table = open(engine);
    ASSERT_NE(table, nullptr) << w.writer;
    ASSERT_TRUE(table->getAccess(true)) << w.writer;
    dbt::clearReports();
    // While failing is in scope, each close fails, and the count shows whether a close was
    // attempted at all.
    dbt::FailingCloses failing;
    EXPECT_FALSE(w.write(*table)) << w.writer;
    EXPECT_GE(dbt::FailingCloses::closeCount(), 1) << w.writer;
    bool said = false;
    // rfind with position 0 only matches at the start, so this tests that the report's text begins
    // with the close failure.
    for (const dbt::Report& r : dbt::reports()) said = said || r.info.rfind("CDmFile::close failed", 0) == 0;
    EXPECT_TRUE(said) << w.writer;
  }
}

}  // namespace
