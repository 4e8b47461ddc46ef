// The table operations only the flat interface reaches: layout comparison,
// resizing, record size, field migration, the registrations' removal, and the
// conversions that end the run.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/TableFileFormat.h"
#include "db_test_support.h"

namespace {

T_FieldDescriptItf field(const char* name, T_DMfieldType type, std::uint32_t length) {
  T_FieldDescriptItf f{};
  std::strncpy(f.FieldName, name, sizeof f.FieldName);
  f.FieldType = type;
  f.FieldLength = length;
  return f;
}

class Schema : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  // TESTTBL (maximum 10, record length 24) with records in slots 0 .. used-1.
  T_TableId testtbl(dbt::Engine& engine, int used = 0) {
    CFileTable* table = dbt::createTable(engine.controller(), dbt::testtblDescription());
    for (int i = 0; i < used; ++i) {
      T_RecordId rec = 0;
      EXPECT_EQ(engine.controller().dm_new_record(table->getTableId(), &rec), 0u);
    }
    engine.flush();
    return table->getTableId();
  }

  dbt::TempDir dir;
  std::string container = dir.path() + "/c";
};

TEST_F(Schema, LayoutComparesTheFieldList) {
  dbt::Engine engine(container);
  testtbl(engine);
  T_FieldDescriptItf fields[] = {field("a", E_DM_UNSIGNED_CHAR, 1), field("b", E_DM_UNSIGNED_LONG, 4),
                                 field("c", E_DM_SHORT, 2), field("s", E_DM_STRING, 6), field("", E_DM_CHAR, 0)};
  bool diff = true;
  bool conv = true;
  bool sumErr = true;
  EXPECT_EQ(engine.controller().dm_table_layout("TESTTBL", fields, &diff, &conv, &sumErr, 0), 0u);
  EXPECT_FALSE(diff);
  fields[3].FieldLength = 7;
  EXPECT_EQ(engine.controller().dm_table_layout("TESTTBL", fields, &diff, &conv, &sumErr, 0), 0u);
  EXPECT_TRUE(diff);
  EXPECT_FALSE(conv) << "conversion is never offered";
  EXPECT_FALSE(sumErr);
  EXPECT_EQ(engine.controller().dm_table_layout("NOTBL", fields, &diff, &conv, &sumErr, 0), 0x35003u);
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

TEST_F(Schema, MaximumAndRecordSize) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  const T_TableId id = testtbl(engine, 5);
  EXPECT_EQ(c.dm_set_max_nbr_records(id, 3), 0x35005u) << "below the highest used slot";
  std::uint32_t maximum = 0;
  EXPECT_EQ(c.dm_max_nbr_records(id, &maximum), DM_OK);
  EXPECT_EQ(maximum, 10u);
  EXPECT_EQ(c.dm_set_max_nbr_records(id, 20), 0u);
  EXPECT_EQ(c.dm_max_nbr_records(id, &maximum), DM_OK);
  EXPECT_EQ(maximum, 20u);
  std::uint32_t size = 0;
  EXPECT_EQ(c.dm_get_record_size(id, &size), 0u);
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(c.dm_getFieldList(id), &c.getTableContainer()[id]->getAttrList());
  EXPECT_EQ(c.dm_getFieldList(0x4FF), nullptr);
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

void doubleB(const void* oldValue, void* newValue) {
  std::uint32_t v = 0;
  std::memcpy(&v, oldValue, 4);
  v *= 2;
  std::memcpy(newValue, &v, 4);
}

TEST_F(Schema, FieldMigration) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  const T_TableId id = testtbl(engine, 1);
  EXPECT_EQ(c.dm_migrate_field("TESTTBL", "zz", doubleB), 0x3500Fu);
  EXPECT_EQ(c.dm_migrate_field("NOTBL", "b", doubleB), 0x35003u);
  EXPECT_EQ(c.dm_migrate_field_default("TESTTBL", "zz", 3), 0x3500Fu);
  EXPECT_EQ(c.dm_migrate_field_default("TESTTBL", "b", 0x1234), 0u);
  EXPECT_EQ(c.getTableContainer()[id]->getAttribute("b")->getInitValue(), 0x1234u);
  const std::string file = dbt::readFile(container + "/dm/TESTTBL");
  bool found = false;
  for (std::size_t at = 48; at + 32 <= 240; at += 32) {
    if (file.compare(at + 4, 2, std::string("b\0", 2)) == 0)
      found = dm_getBE32(file.data() + at + 24) == 0x1234u;
  }
  EXPECT_TRUE(found) << "the header holds the new initial value";
  EXPECT_EQ(dbt::dbfixture({"check", container}).status, 0);
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

// A RAM disk "ram0" at "mnt" over name's records (one 8-byte string).
T_DMresult prepareRamdisk(CController& c, const char* name, std::uint32_t maximum, T_TableId* id = nullptr) {
  const T_FieldDescriptItf fields[] = {field("s", E_DM_STRING, 8), field("", E_DM_CHAR, 0)};
  T_TableId unused = C_FREE_TABLE;
  return c.dm_prepare_ramdisk("ram0", "mnt", name, maximum, fields, id != nullptr ? id : &unused);
}

TEST_F(Schema, PrepareRamdiskMakesTheResetSafeCarrier) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  T_TableId id = C_FREE_TABLE;
  EXPECT_EQ(prepareRamdisk(c, "RAMTBL", 1216, &id), 0u);
  T_TableId found = C_FREE_TABLE;
  ASSERT_TRUE(c.getTableContainer().tableIdent("RAMTBL", found));
  EXPECT_EQ(found, id);
  EXPECT_EQ(c.getTableContainer()[id]->getPersistencyLevel(), E_DM_RESET_SAFE);
  EXPECT_STREQ(c.getFullPathRamDisk(), "mnt/");
  EXPECT_FALSE(dbt::fileExists("mnt")) << "the mount directory is removed again";
  EXPECT_EQ(prepareRamdisk(c, "RAMTBL", 1300), 0u) << "the old table goes first";
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

TEST_F(Schema, UnsafeRamdiskNamesAreRefused) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  const T_FieldDescriptItf fields[] = {field("s", E_DM_STRING, 8), field("", E_DM_CHAR, 0)};
  for (const char* name : {"a/b", "x..y", "a\tb"}) {
    T_TableId id = C_FREE_TABLE;
    EXPECT_EQ(prepareRamdisk(c, name, 1216, &id), 0x35016u) << name;
    EXPECT_EQ(c.dm_create_ramdisk_table(name, 1216, fields, &id), 0x35016u) << name;
    EXPECT_EQ(id, C_FREE_TABLE);
  }
  EXPECT_TRUE(dbt::reports().empty());
  EXPECT_EQ(dbt::listDir(container + "/dm"), std::vector<std::string>{});
}

// A table named name at level with one 4-byte field.
T_DMresult createTable(CController& c, const char* name, T_DMpersistencyLevel level) {
  const T_FieldDescriptItf fields[] = {field("a", E_DM_UNSIGNED_LONG, 4), field("", E_DM_CHAR, 0)};
  T_TableId id = C_FREE_TABLE;
  return c.dm_create_table(name, 10, fields, level, &id);
}

TEST_F(Schema, CreateTableNamesAndLevels) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  EXPECT_EQ(createTable(c, "ABCDEFGHIJKLM", E_DM_DISK), 0u);
  EXPECT_EQ(createTable(c, "PROT", E_DM_MEM_DISK_PROT), 0u);
  EXPECT_TRUE(dbt::fileExists(container + "/dm/ABCDEFGHIJKLM"));
  EXPECT_TRUE(dbt::fileExists(container + "/dmprot/PROT"));
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

struct Ending {
  const char* name;
  std::function<void(CController&)> call;
  const char* report;
};

class SchemaEnding : public Schema, public ::testing::WithParamInterface<Ending> {};

TEST_P(SchemaEnding, EndsTheRun) {
  const Ending& e = GetParam();
  dbt::ChildResult child = dbt::runChild([&] {
    dbt::Engine engine(container);
    testtbl(engine);
    e.call(engine.controller());
  });
  EXPECT_EQ(child.status, 3) << e.name;
  EXPECT_NE(child.err.find(e.report), std::string::npos) << child.err;
}

// Each call ends the run: what it would answer is never seen.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaEnding,
    ::testing::Values(
        Ending{"dettach", [](CController& c) { static_cast<void>(c.dm_dettach_to_table_change(0x400)); },
               "class 2, user dm, info Dettach to table change:wrong dimension of notify array."},
        Ending{"convert", [](CController& c) { static_cast<void>(c.dm_convert_table(0x400, nullptr)); },
               "error type 217139 (0x35033), class 2, user dm, info Convert table:Table Id ==400"},
        Ending{"level", [](CController& c) { static_cast<void>(c.dm_change_persistency_level(0x400, E_DM_DISK_PROT)); },
               "error type 217139 (0x35033), class 2, user dm, info Change persistency level;Table Id:0x400"},
        Ending{"copy", [](CController& c) { static_cast<void>(c.dm_copy_table(0x400, "COPY")); },
               "error type 217139 (0x35033), class 2, user dm, info Copy table:Table Id =400"},
        Ending{"index",
               [](CController& c) { static_cast<void>(c.dm_create_index("TESTTBL", "i", E_UNIQUE, "a", E_BTREE, 1)); },
               "error type 217139 (0x35033), class 2, user dm, info Create table index :Table Name :TESTTBL"},
        Ending{"ramdisk too small", [](CController& c) { prepareRamdisk(c, "RAMTBL", 1215); },
               "class 2, user dm, info Create table:maxNbrRecords too small:RAMTBL"},
        Ending{"ramdisk name", [](CController& c) { prepareRamdisk(c, "idxTable_dm", 1216); },
               "class 2, user dm, info Create table:rsTableName not allowedidxTable_dm"},
        Ending{"copy name", [](CController& c) { static_cast<void>(c.dm_copy_table(0x400, "ABCDEFGHIJKLMNO")); },
               "user DM_ASRT, info strlen(tableName)<= DM_MAX_TABLE_NAME_SIZE"},
        Ending{"14 characters", [](CController& c) { createTable(c, "ABCDEFGHIJKLMN", E_DM_DISK); },
               "user DM_ASRT, info strlen(tableName)< FILENAME_SIZE"},
        Ending{"level 3", [](CController& c) { createTable(c, "VOL", E_DM_VOLATILE); },
               "class 2, user dm, info Create table:Wrong persistency level:3 for table :VOL"},
        Ending{"index name", [](CController& c) { createTable(c, "idxTable_dm", E_DM_DISK); },
               "class 2, user dm, info Create table:tableName not allowedidxTable_dm"}));

}  // namespace
