// The engine's table operations by name through the flat interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/DmFlat.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/Record.h"
#include "datamngt/core/TableName.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"
#include "platform/trace/OstreamSinks.h"

namespace {

// SetUp makes the container and opens the process-wide database on it; TearDown closes it. The
// flat calls in each test therefore act on a new container.
class TableOps : public ::testing::Test {
 protected:
  void SetUp() override {
    dbt::captureReports();
    EXPECT_TRUE(FsDirectory::makeDir("c"));
    dbt::openDb(*d_Database::instance(), "c", d_Database::readWrite);
  }
  void TearDown() override {
    d_Database::instance()->close();
    dbt::stopCapture();
  }
  // Creates a table of up to 10 records with one 4-byte unsigned long field "a".
  T_DMresult create(const char* name, T_TableId* id, T_DMpersistencyLevel level = E_DM_DISK) {
    // The second descriptor stays zeroed and ends the field list.
    T_FieldDescriptItf fields[2] = {};
    dm_copyField(fields[0].FieldName, "a", sizeof fields[0].FieldName);
    fields[0].FieldType = E_DM_UNSIGNED_LONG;
    fields[0].FieldLength = 4;
    return dm_create_table(name, 10, fields, level, id);
  }
  dbt::TempDir dir;
};

TEST_F(TableOps, CreateIdentifyRenameDelete) {
  T_TableId id = C_FREE_TABLE;
  // A name of 13 characters is accepted.
  ASSERT_EQ(create("ABCDEFGHIJKLM", &id), 0u);
  T_TableId same = C_FREE_TABLE;
  EXPECT_EQ(dm_table_ident("ABCDEFGHIJKLM", &same), 0u);
  EXPECT_EQ(same, id);
  // Creating under an existing name gives 0x35002, the same code as renaming onto an existing name
  // below.
  EXPECT_EQ(create("ABCDEFGHIJKLM", &same), 0x35002u);
  T_TableId rs = C_FREE_TABLE;
  ASSERT_EQ(create("R", &rs, E_DM_RESET_SAFE), 0u);
  EXPECT_EQ(dm_table_ident("R", &same), 0u);
  EXPECT_EQ(same, rs);
  // 0x3500B refuses renaming a reset-safe table.
  EXPECT_EQ(dm_rename_table("R", "S"), 0x3500Bu) << "a reset-safe table keeps its name";
  EXPECT_EQ(dm_table_ident("nope", &same), 0x35003u);
  T_FieldId field = 0;
  EXPECT_EQ(dm_field_ident(id, "a", &field), 0u);
  EXPECT_NE(field, 0u);
  EXPECT_EQ(dm_rename_table("ABCDEFGHIJKLM", "B"), 0u);
  EXPECT_TRUE(dbt::fileExists("c/dm/B"));
  EXPECT_FALSE(dbt::fileExists("c/dm/ABCDEFGHIJKLM"));
  ASSERT_EQ(create("C", &same), 0u);
  EXPECT_EQ(dm_rename_table("B", "C"), 0x35002u);
  EXPECT_EQ(dm_rename_table("nope", "D"), 0x35003u);
  T_RecordId record = C_FREE_RECORD;
  ASSERT_EQ(dm_new_record(id, &record), 0u);
  // Flag 1 empties the table but keeps it: the count drops to 0, and the id stays usable. count
  // starts at 9, so the 0 must come from the call.
  EXPECT_EQ(dm_delete_table(id, 1), 0u);
  std::uint32_t count = 9;
  EXPECT_EQ(dm_nbr_records(id, &count), 0u);
  EXPECT_EQ(count, 0u);
  // Flag 0 removes the table, its name and its file.
  EXPECT_EQ(dm_delete_table(id, 0), 0u);
  EXPECT_EQ(dm_table_ident("B", &same), 0x35003u);
  EXPECT_FALSE(dbt::fileExists("c/dm/B"));
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(TableOps, NamesNeverLeaveTheContainer) {
  T_TableId id = C_FREE_TABLE;
  ASSERT_EQ(create("T", &id), 0u);
  // Names with path separators, "..", control characters, a non-ASCII byte or DEL are refused with
  // 0x35016, on create and on rename alike, without any report, and dm_tableNameUnsafe agrees for
  // each of them.
  for (const char* name : {"../x", "a/b", "a\\b", "x..y", "a\tb", "x\x01y", "x\xc3y", "\x7f"}) {
    EXPECT_EQ(create(name, &id), 0x35016u) << name;
    EXPECT_EQ(dm_rename_table("T", name), 0x35016u) << name;
    EXPECT_TRUE(dm_tableNameUnsafe(name));
  }
  EXPECT_TRUE(dbt::reports().empty());
  // Only T exists afterwards, and nothing was written outside the container.
  EXPECT_EQ(dbt::listDir("c/dm"), (std::vector<std::string>{"T"}));
  EXPECT_FALSE(dbt::fileExists("x"));
}

TEST_F(TableOps, WalkTablesAndPaths) {
  T_TableId first = C_FREE_TABLE, second = C_FREE_TABLE;
  ASSERT_EQ(create("P", &first), 0u);
  ASSERT_EQ(create("Q", &second), 0u);
  std::string names;
  char name[DM_MAX_TABLE_NAME_SIZE + 1];
  T_TableId id = 0, limit = 0;
  T_DMpersistencyLevel level;
  std::uint32_t records, maxRecords, recordLen;
  CController& engine = *d_Database::instance()->getEngine();
  // The loop stops at the first nonzero answer. id is stepped past each table found, so the next
  // call looks further on.
  while (engine.dm_getTableByName(name, &id, &level, &records, &maxRecords, &recordLen, &limit) == 0) {
    names += std::string(name) + ",";
    ++id;
  }
  EXPECT_EQ(names, "P,Q,");
  char paths[40];
  // "c/dm,c/dmprot" is 13 characters plus the terminator, so 13 bytes are too few. The first call
  // answers 0 and sets size to the 14 bytes needed; the second call, given 14, answers 1 and fills
  // paths.
  std::size_t size = 13;
  EXPECT_EQ(dm_getRedundancyPaths(paths, &size), 0);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(dm_getRedundancyPaths(paths, &size), 1);
  EXPECT_STREQ(paths, "c/dm,c/dmprot");
}

// The print goes to the console, starting with the head text. No write lock has been timed yet, so
// the maximum is 0.
TEST_F(TableOps, WriteLockPrint) {
  DebugStream out;
  dbt::clearConsole();
  CController::printMaxWriteLockInfo(out, true);
  const std::string text = dbt::console();
  EXPECT_EQ(text.compare(0, 23, "Max writelock msec : 0x"), 0) << text;
  int lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 5);  // the head, then 30 entries in rows of 8, 8, 8 and 6
  EXPECT_EQ(CController::getMaxWriteLockTime(), 0u);
}

}  // namespace

namespace {

// Builds one zero-initialised descriptor with the name copied in, bounded by the name field's
// size.
T_FieldDescriptItf field(const char* name, T_DMfieldType type, std::uint32_t length) {
  T_FieldDescriptItf f{};
  dm_copyField(f.FieldName, name, sizeof f.FieldName);
  f.FieldType = type;
  f.FieldLength = length;
  return f;
}

}  // namespace

// The creation checks both debug languages ask take exactly the field
// lengths a table file can hold: every table they let through opens again.
TEST_F(TableOps, EveryLayoutTheChecksTakeReopens) {
  // The field's own check, then the table's: the longest text leaves room
  // for the record id and sumcheck in the longest record.
  const std::uint32_t longest = CRecord::getMaxRecordLen() - 8;
  // Each row gives a field type and length, then the results expected from dm_checkFieldLength and
  // from dm_checkCreateTable. At longest + 1 the field check passes but the table check refuses
  // the record; from 2049 up both refuse; number types ignore the length given.
  const struct {
    T_DMfieldType type;
    std::uint32_t length;
    T_DMresult field;
    T_DMresult table;
  } cases[] = {
      {E_DM_STRING, 0, 0x3500Du, 0x3500Du},
      {E_DM_BINARY_STRING, 0, 0x3500Du, 0x3500Du},
      {E_DM_STRING, 1, 0, 0},
      {E_DM_BINARY_STRING, 3, 0, 0},
      {E_DM_STRING, longest, 0, 0},
      {E_DM_STRING, longest + 1, 0, 0x3500Au},
      {E_DM_STRING, 2049, 0x3500Au, 0x3500Au},
      {E_DM_STRING, 0xFFFFFFFCu, 0x3500Au, 0x3500Au},  // would wrap the record length round
      {E_DM_UNSIGNED_LONG, 0, 0, 0},                   // a number's width is its type's
      {E_DM_SHORT, 7, 0, 0},
  };
  std::vector<std::string> made;
  for (const auto& c : cases) {
    // The row index names the table, T0 to T9, so every accepted row makes its own table.
    const std::string name = "T" + std::to_string(&c - cases);
    const T_FieldDescriptItf fields[] = {field("a", c.type, c.length), T_FieldDescriptItf{}};
    EXPECT_EQ(dm_checkFieldLength(c.type, c.length), c.field) << name;
    // A mismatch stops the test, so no table is made from a row whose check answered otherwise.
    ASSERT_EQ(dm_checkCreateTable(name.c_str(), 5, fields, E_DM_DISK), c.table) << name;
    if (c.table != DM_OK) continue;
    T_TableId id = C_FREE_TABLE;
    ASSERT_EQ(dm_create_table(name.c_str(), 5, fields, E_DM_DISK, &id), 0u) << name;
    made.push_back(name);
  }
  // Closing and reopening reads every table file made above again, and each must be found by its
  // name.
  d_Database::instance()->close();
  dbt::openDb(*d_Database::instance(), "c", d_Database::readWrite);
  for (const std::string& name : made) {
    T_TableId id = C_FREE_TABLE;
    EXPECT_EQ(dm_table_ident(name.c_str(), &id), 0u) << name;
  }
  EXPECT_TRUE(dbt::reports().empty());
}

// The console asks first what the pool's refusal would end the run for.
TEST_F(TableOps, ResetSafeShortageIsTheImageThePoolCannotGive) {
  // The function gives the bytes of a table image the pool cannot supply, or 0 when a free buffer
  // fits. For 60000 records that image is 48 + 96 + 720012 = 720156 bytes.
  const T_FieldDescriptItf fields[] = {field("a", E_DM_UNSIGNED_LONG, 4), T_FieldDescriptItf{}};
  const CRsMemoryPool& pool = d_Database::instance()->getEngine()->getRsMemoryPool();
  EXPECT_EQ(dm_resetSafeShortage(pool, 60000, fields), 48u + 3 * 32 + 12 * 60001) << "none is that large";
  EXPECT_EQ(dm_resetSafeShortage(pool, 10, fields), 0u);
  T_TableId id = C_FREE_TABLE;
  ASSERT_EQ(dm_create_table("R", 10, fields, E_DM_RESET_SAFE, &id), 0u);
  // BIG takes the only buffer that large, so asking again for 10000 records gives the whole image,
  // 48 + 96 + 120012 = 120156 bytes.
  ASSERT_EQ(dm_create_table("BIG", 10000, fields, E_DM_RESET_SAFE, &id), 0u) << "the one buffer that large";
  EXPECT_EQ(dm_resetSafeShortage(pool, 10000, fields), 48u + 3 * 32 + 12 * 10001);
  CController& engine = *d_Database::instance()->getEngine();
  // Passing BIG's table entry counts its buffer as freed first, which leaves no shortage.
  EXPECT_EQ(dm_resetSafeShortage(pool, 10000, fields, engine.getTableContainer()[id]), 0u)
      << "a held delete of BIG gives its buffer back first";
  EXPECT_TRUE(dbt::reports().empty());
}
