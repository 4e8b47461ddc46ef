// Records of a file table: slots past the end of the file, removals, byte
// order of the field types, and the maximum.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "db_test_support.h"

namespace {

// Each case captures the engine's reports from set-up to tear-down and gets a fresh temporary
// directory; file() reads a table file from the "dm" folder under it.
class Records : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  std::string file(const std::string& name) { return dbt::readFile(dir.path() + "/dm/" + name); }
  dbt::TempDir dir;
};

// The fixture fills slots 0 to 2, so the eight allocations take slots 3 to 10, and the file only
// reaches slot 10 once that record is put. Removing the first seven allocations must leave slots 3
// to 9 as free slots on disk.
TEST_F(Records, StoringAtIndexTenOfAThreeSlotFileAddsSevenFreeSlots) {
  const std::string container = dir.path();
  dbt::makeFixture("table T id=0x0400\nfield a ulong 4\nrecord 0 a=1\nrecord 1 a=2\nrecord 2 a=3\nend\n", container);
  {
    dbt::Engine engine(container);
    CFileTable* table = dbt::openTable(engine.controller(), container + "/dm/T");
    ASSERT_TRUE(table->getAccess(true));
    T_RecordId ids[8];
    for (T_RecordId& id : ids) ASSERT_TRUE(table->allocateNewRecordAndSave(id));
    // The low 16 bits of a record id are its slot index; here the eighth allocation is in slot 10.
    EXPECT_EQ(ids[7] & 0xFFFF, 10u);
    dbt::RecordImage record(*table);
    ASSERT_TRUE(table->putRecord(10, record.id(ids[7]).set("a", 0x0A0B0C0D).data()));
    // These are the ids in slots 3 to 9. The id in slot 10 is kept so the file must reach that
    // slot.
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(table->removeRecord(ids[i]));
    // Flushing while the engine is alive writes the cache; the engine is then destroyed by the end
    // of the block before the file is read.
    engine.flush();
    EXPECT_EQ(table->getNextRecIdxDisk(), 11u);
  }
  // 11 slots of 12 bytes after the 144-byte header give a 276-byte file.
  const std::string bytes = file("T");
  // Three descriptors: the first record at 144, records of 12 bytes.
  ASSERT_EQ(bytes.size(), 144u + 11 * 12);
  // Every byte of a free slot is 0xff; the slot number is printed when one differs.
  for (int slot = 3; slot < 10; ++slot) EXPECT_EQ(bytes.substr(144 + 12 * slot, 12), std::string(12, '\xff')) << slot;
  // Slot 10 starts at 144 + 120 = 264: its id word 0x0400000a and then field a, both written most
  // significant byte first.
  EXPECT_EQ(dbt::hex(bytes.substr(144 + 120, 8)), "0400000a0a0b0c0d");
  // The fixture tool's check of the whole container must exit with status 0.
  EXPECT_EQ(dbt::dbfixture({"check", container}).status, 0);
}

// With two records on disk, the two allocations take slots 2 and 3, which are both past the end of
// the file. Removing them must not grow the file, while removing slot 1 inside the file writes a
// free slot.
TEST_F(Records, RemovalInsideTheFileWritesAFreeSlotAndNothingPastItsEnd) {
  const std::string container = dir.path();
  dbt::makeFixture("table T id=0x0400\nfield a ulong 4\nrecord 0 a=1\nrecord 1 a=2\nend\n", container);
  {
    dbt::Engine engine(container);
    CFileTable* table = dbt::openTable(engine.controller(), container + "/dm/T");
    ASSERT_TRUE(table->getAccess(true));
    T_RecordId past[2] = {};
    for (T_RecordId& id : past) ASSERT_TRUE(table->allocateNewRecordAndSave(id));
    EXPECT_EQ(past[1] & 0xFFFF, 3u);
    // 0x04000001 is slot 1 of table 0x0400. A second removal of the same record fails because the
    // slot is already free.
    ASSERT_TRUE(table->removeRecord(0x04000001));
    EXPECT_FALSE(table->removeRecord(0x04000001));
    for (T_RecordId id : past) ASSERT_TRUE(table->removeRecord(id));
    engine.flush();
  }
  const std::string bytes = file("T");
  // Only the two slots of the fixture remain: 144 + 2 * 12 = 168 bytes.
  ASSERT_EQ(bytes.size(), 144u + 2 * 12) << "a record removed past the end writes nothing";
  EXPECT_EQ(bytes.substr(144 + 12, 12), std::string(12, '\xff'));
}

// Field v has an initial value wider than its two bytes, and only 0x2345 is kept. Field w has no
// initial value and reads as all ones.
TEST_F(Records, NewRecordHoldsInitialValuesAndTheCrashBit) {
  {
    dbt::Engine engine(dir.path());
    CFileTable* table = dbt::createTable(
        engine.controller(),
        dbt::describe("I", E_DM_DISK, 0, {{"v", E_DM_UNSIGNED_SHORT, 2, true, 0x12345}, {"w", E_DM_LONG, 4}}));
    T_RecordId id = 0;
    ASSERT_TRUE(table->allocateNewRecordAndSave(id));
    dbt::RecordImage record(*table);
    ASSERT_TRUE(table->getRecord(0, record.data()));
    EXPECT_EQ(record.get("v"), 0x2345u);
    EXPECT_EQ(record.get("w"), 0xFFFFFFFFu);
    engine.flush();
  }
  // The first record starts at 176, which is 48 plus four 32-byte descriptors. The bytes are the
  // new record's id word as stored, then v and w.
  EXPECT_EQ(dbt::hex(file("I").substr(176, 12)), "840000002345ffffffffffff");
  EXPECT_EQ(dbt::dbfixture({"check", dir.path()}).status, 0);
}

// Two-byte fields come first and four-byte fields next, whatever their order in the description.
// String bytes go to disk unchanged, while time and the unsigned short are written most
// significant byte first.
TEST_F(Records, StringsKeepTheirBytesAndTimeIsBigEndian) {
  {
    dbt::Engine engine(dir.path());
    CFileTable* table = dbt::createTable(
        engine.controller(), dbt::describe("S", E_DM_DISK, 0,
                                           {{"s2", E_DM_STRING, 2}, {"b4", E_DM_BINARY_STRING, 4}, {"t", E_DM_TIME, 4},
                                            {"u", E_DM_UNSIGNED_SHORT, 2}}));
    T_RecordId id = 0;
    ASSERT_TRUE(table->allocateNewRecordAndSave(id));
    dbt::RecordImage record(*table);
    record.id(id).text("s2", "xy").text("b4", "\x01\x02\x03\x04").set("t", 0x11223344).set("u", 0x5566);
    ASSERT_TRUE(table->putRecord(0, record.data()));
    engine.flush();
    // Grouped by length, strings included: s2 and u, then b4 and t.
    EXPECT_EQ(table->getAttribute("s2")->getOffset(), 4u);
    EXPECT_EQ(table->getAttribute("u")->getOffset(), 6u);
    EXPECT_EQ(table->getAttribute("b4")->getOffset(), 8u);
    EXPECT_EQ(table->getAttribute("t")->getOffset(), 12u);
  }
  // The first record of S starts at 48 + 6 * 32 = 240. Bytes 4 to 15 of it hold "xy", 0x5566, the
  // four binary bytes and 0x11223344.
  const std::string slot = file("S").substr(48 + 6 * 32, 20);
  EXPECT_EQ(dbt::hex(slot.substr(4, 12)), "787955660102030411223344");
}

// Records sit in slots 0 and 5. A maximum is accepted only above the highest used slot index: 1, 3
// and 5 are refused, and 6 is accepted.
TEST_F(Records, MaximumAtOrBelowTheHighestUsedSlotIsRefused) {
  const std::string container = dir.path();
  dbt::makeFixture("table T id=0x0400\nfield a ulong 4\nrecord 0 a=1\nrecord 5 a=2\nend\n", container);
  dbt::Engine engine(container);
  CFileTable* table = dbt::openTable(engine.controller(), container + "/dm/T");
  ASSERT_TRUE(table->getAccess(true));
  EXPECT_FALSE(table->setMaxNbrRec(1)) << "below the record count";
  EXPECT_FALSE(table->setMaxNbrRec(3)) << "slot 5 would be dropped by the rescan";
  EXPECT_FALSE(table->setMaxNbrRec(5));
  EXPECT_TRUE(table->setMaxNbrRec(6));
  EXPECT_EQ(table->getNbrRecords(), 2u);
  // The maximum is stored big-endian in the header word at offset 36.
  EXPECT_EQ(dbt::hex(file("T").substr(36, 4)), "00000006");
  // A maximum of 0 sets the table back to the configured default.
  EXPECT_TRUE(table->setMaxNbrRec(0));
  EXPECT_EQ(table->getMaxNbrRecords(), CTable::getMaxNbrRecordsConfig());
  EXPECT_EQ(dbt::dbfixture({"check", container}).status, 0);
}

// Records are in slots 1, 3 and 6. A read of two records from slot 0 returns slots 1 and 3 and
// names 6 as the next used slot.
TEST_F(Records, ReadRecordsSkipsFreeSlotsAndNamesTheNext) {
  const std::string container = dir.path();
  dbt::makeFixture("table T id=0x0400\nfield a ulong 4\nrecord 1 a=1\nrecord 3 a=2\nrecord 6 a=3\nend\n", container);
  dbt::Engine engine(container);
  CFileTable* table = dbt::openTable(engine.controller(), container + "/dm/T");
  ASSERT_TRUE(table->getAccess(true));
  std::string buffer(3 * 12, '\0');
  std::uint32_t next = 0, count = 0;
  EXPECT_TRUE(table->readRecords(0, 2, &buffer[0], next, count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(next, 6u);
  std::uint32_t value = 0;
  // The second record in the buffer starts at byte 12, with its field after the 4-byte id. It is
  // read in host order and holds the value 2 of slot 3.
  std::memcpy(&value, &buffer[12 + 4], 4);
  EXPECT_EQ(value, 2u);
  // Only slot 6 is left, so asking for two records fails after copying one.
  EXPECT_FALSE(table->readRecords(next, 2, &buffer[0], next, count));
  EXPECT_EQ(count, 1u);
}

TEST_F(Records, RenameMovesTheFileAndRewritesTheHeader) {
  const std::string container = dir.path();
  dbt::Engine engine(container);
  CFileTable* table = dbt::createTable(engine.controller(), dbt::testtblDescription());
  ASSERT_TRUE(table->rename("NEWNAME"));
  EXPECT_FALSE(dbt::fileExists(container + "/dm/TESTTBL"));
  // The header keeps the name at offset 16, padded with NUL bytes to 8.
  EXPECT_EQ(dbt::readFile(container + "/dm/NEWNAME").substr(16, 8), std::string("NEWNAME\0", 8));
  EXPECT_EQ(dbt::dbfixture({"check", container}).status, 0);
  // With true, deleteStorage answers -2 and the file stays; with false it answers 1 and the file
  // is removed.
  EXPECT_EQ(table->deleteStorage(true), -2);
  EXPECT_TRUE(dbt::fileExists(container + "/dm/NEWNAME"));
  EXPECT_EQ(table->deleteStorage(false), 1);
  EXPECT_FALSE(dbt::fileExists(container + "/dm/NEWNAME"));
}

// A table of level E_DM_MEM_DISK keeps its records in memory. Rewriting the header must not lose
// the image, and a read after it uses neither the cache nor the disk, as both counters stay 0.
TEST_F(Records, MemoryLevelTablesKeepAnImageThatSurvivesAHeaderRewrite) {
  dbt::Engine engine(dir.path());
  CFileTable* table =
      dbt::createTable(engine.controller(), dbt::describe("M", E_DM_MEM_DISK, 10, {{"a", E_DM_LONG, 4}}));
  T_RecordId id = 0;
  ASSERT_TRUE(table->allocateNewRecordAndSave(id));
  dbt::RecordImage record(*table);
  ASSERT_TRUE(table->putRecord(0, record.id(id).set("a", 9).data()));
  ASSERT_TRUE(table->updateHeader());
  dbt::RecordImage back(*table);
  ASSERT_TRUE(table->getRecord(0, back.data()));
  EXPECT_EQ(back.get("a"), 9u);
  EXPECT_EQ(table->getCacheUsage().get_from_cache + table->getCacheUsage().get_from_disk, 0u)
      << "read from the memory image";
}

}  // namespace
