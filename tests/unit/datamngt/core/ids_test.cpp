// Record and table ids in both packings, and the conversion of a table file
// from the legacy to the extended packing.
#include <gtest/gtest.h>

#include <string>

#include "datamngt/core/Controller.h"
#include "datamngt/core/IdConversion.h"
#include "datamngt/core/RecordId.h"
#include "datamngt/error/DmConfigFile.h"
#include "db_test_support.h"

namespace {

const T_DMtableIdFormat legacy = E_DM_LEGACY_TABLE_ID_FORMAT;
const T_DMtableIdFormat extended = E_DM_EXTENDED_TABLE_ID_FORMAT;

TEST(RecordIds, LegacyIndexBitsAboveTheTable) {
  EXPECT_EQ(dm_recordIdx(legacy, 0x60050123), 0x30123u);
  EXPECT_EQ(dm_tableId(legacy, 0x60050123), 5);
  EXPECT_EQ(dm_makeRecordId(legacy, 5, 0x30123), 0x60050123u);
  EXPECT_EQ(dm_tableId(legacy, 0xE0050123), 5) << "the crash bit never reaches the table";
}

TEST(RecordIds, ExtendedTableAboveTheIndex) {
  EXPECT_EQ(dm_makeRecordId(extended, 0x405, 0xABCDE), 0x405ABCDEu);
  EXPECT_EQ(dm_tableId(extended, 0x405ABCDE | DM_CRASH_BIT), 0x405);
  EXPECT_EQ(dm_recordIdx(extended, 0x405ABCDE), 0xABCDEu);
  EXPECT_EQ(dm_packRecordIdx(extended, 0x7FFFFFFF), 0xFFFFFu) << "table and crash bit cleared";
  EXPECT_EQ(dm_packRecordIdx(legacy, 0x3FFFF), 0x6000FFFFu);
}

struct TypeCase {
  T_DMtableIdFormat format;
  T_TableId id;
  std::uint32_t type, location;
};

TEST(TableIds, TypeAndLocation) {
  const TypeCase cases[] = {{legacy, 0x405, 1024, 0x400},     {legacy, 0x812, 2048, 0x800},
                            {legacy, 0xC01, 3072, 0xC00},     {legacy, 0x1003, 4096, 0x1000},
                            {legacy, 0x003, 0, 0},            {extended, 0x405, 1024, 0x400},
                            {extended, 0x112, 2048, 0x100},   {extended, 0x201, 3072, 0x200},
                            {extended, 0x303, 4096, 0x300},   {extended, 0x0FF, 0, 0},
                            {E_DM_MIGRATION_ONGOING_TABLE_ID_FORMAT, 0x405, 0, 0}};
  for (const TypeCase& c : cases) {
    EXPECT_EQ(dm_tableType(c.format, c.id), c.type) << std::hex << c.id;
    EXPECT_EQ(dm_tableLoc(c.format, c.id), c.location) << std::hex << c.id;
  }
}

TEST(TableIds, LegacyToExtended) {
  EXPECT_EQ(dmi_convertTableHeaderOlderThan50To50ReleaseOnwards(0x405), 0x405);
  EXPECT_EQ(dmi_convertTableHeaderOlderThan50To50ReleaseOnwards(0x812), 0x112);
  EXPECT_EQ(dmi_convertTableHeaderOlderThan50To50ReleaseOnwards(0x1003), 0x303);
  EXPECT_EQ(dmi_convertTableHeaderOlderThan50To50ReleaseOnwards(0xC07), 0x207);
  EXPECT_EQ(dmi_convertRecordIdOlderThan50To50ReleaseOnwards(dm_makeRecordId(legacy, 0x812, 7)),
            dm_makeRecordId(extended, 0x112, 7));
  EXPECT_EQ(dmi_convertRecordIdOlderThan50To50ReleaseOnwards(dm_makeRecordId(legacy, 0x405, 0x30123)),
            dm_makeRecordId(extended, 0x405, 0x30123));
  EXPECT_EQ(dmi_convertRecordIdOlderThan50To50ReleaseOnwards(0x84000001), 0xC0000001u);
  EXPECT_FALSE(dmi_isConvertibleTableId(0x1405)) << "location 5";
  EXPECT_FALSE(dmi_isConvertibleTableId(0x900)) << "dmprot number 256";
  EXPECT_TRUE(dmi_isConvertibleTableId(0x7E7));
}

TEST(TableIds, ValidInTheEnginesFormat) {
  dbt::TempDir dir;
  dbt::Engine engine(dir.path());
  const T_TableId cases[][2] = {{0x3E7, 1}, {0x3E8, 0}, {0x7E7, 1}, {0x7E8, 0}, {0x1000, 1}, {0x1400, 0}, {0x1C05, 0}};
  for (const auto& c : cases) {
    T_TableId id = c[0];
    EXPECT_EQ(engine.controller().isTableIdValid(id), c[1] != 0) << std::hex << c[0];
  }
}

class Conversion : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  dbt::TempDir dir;
  std::string container = dir.path() + "/c";
};

TEST_F(Conversion, ConvertedFileKeepsFreeSlotsAndAValidHeaderSum) {
  dbt::makeFixture("table P dir=dmprot id=0x0812 level=2\nfield a ulong 4\nrecord 0 a=1\nfree 1\n"
                   "record 2 crash a=2\nrecord 0x10001 a=3\nend\n",
                   container);
  dbt::Engine engine(container);
  ASSERT_TRUE(dmi_migrateTableHeaderAndRecordIdTo50((container + "/dmprot/P").c_str()));
  const std::string file = dbt::readFile(container + "/dmprot/P");
  EXPECT_EQ(dbt::hex(file.substr(2, 2)), "0112");
  EXPECT_EQ(dbt::hex(file.substr(144, 4)), "11200000");
  EXPECT_EQ(file.substr(144 + 12, 12), std::string(12, '\xff'));
  EXPECT_EQ(dbt::hex(file.substr(144 + 24, 4)), "91200002");
  EXPECT_EQ(dbt::hex(file.substr(144 + 0x10001 * 12, 4)), "11210001");
  CDmConfigFile(container.c_str()).setTableIdFormat(extended);
  EXPECT_EQ(dbt::dbfixture({"check", container}).status, 0);
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(Conversion, IdWithoutExtendedFormLeavesTheFileUnchanged) {
  dbt::makeFixture("table T id=0x0400\nfield a ulong 4\nrecord 0 a=1\nrecord 1 id=0x14000001 a=2\nend\n"
                   "table Q dir=dmprot id=0x0900 level=2\nfield a ulong 4\nend\n",
                   container);
  dbt::Engine engine(container);
  const std::string before = dbt::readFile(container + "/dm/T");
  EXPECT_FALSE(dmi_migrateTableHeaderAndRecordIdTo50((container + "/dm/T").c_str()));
  EXPECT_TRUE(dbt::reported(0x3503A, 1, "Invalid object Id(0x14000001) " + container + "/dm/T"));
  EXPECT_EQ(dbt::readFile(container + "/dm/T"), before);
  EXPECT_FALSE(dmi_migrateTableHeaderAndRecordIdTo50((container + "/dmprot/Q").c_str()));
  EXPECT_TRUE(dbt::reported(0x3503A, 1, "Invalid object Id(0x900) "));
  EXPECT_FALSE(dmi_migrateTableHeaderAndRecordIdTo50((container + "/dm/NONE").c_str()));
  EXPECT_TRUE(dbt::reported(0x3503A, 1, "Error while opening " + container + "/dm/NONE"));
}

// The converted file closed by a close the host refuses may not hold the
// conversion: it fails, the file error reported.
TEST_F(Conversion, ACloseThatFailsAfterTheWritesFailsTheConversion) {
  dbt::makeFixture("table P dir=dmprot id=0x0812 level=2\nfield a ulong 4\nrecord 0 a=1\nend\n", container);
  dbt::Engine engine(container);
  dbt::FailingCloses failing;
  EXPECT_FALSE(dmi_migrateTableHeaderAndRecordIdTo50((container + "/dmprot/P").c_str()));
  EXPECT_EQ(dbt::FailingCloses::closeCount(), 1);
  ASSERT_FALSE(dbt::reports().empty());
  EXPECT_EQ(dbt::reports()[0].info.rfind("CDmFile::close failed\n" + container + "/dmprot/P: ", 0), 0u)
      << dbt::reports()[0].info;
}

}  // namespace
