// The Mgch utilities on real containers: the shelf type and product, the
// inverted presence test and the empty table made for a class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "kit_test_records.h"
#include "platform/fsapi/File.h"
#include "platform/log/LogStream.h"
#include "rules/common/MigrShelf.h"
#include "rules/common/MigrUtil.h"
#include "tools/fixturekit/FixtureRegistry.h"
#include "unit/rules/rules_test_support.h"

namespace {

// "EqShelf" in a layout the rules do not read.
const char otherShelf[] = "MigrShelfR33 add=extra:UC";

class MgchUtil : public rt::RulesTest {
 protected:
  // Container name ("c" unless given) with the tables the lines describe.
  void build(const std::string& tables, const std::string& name = "c") {
    ASSERT_EQ("", rt::makeContainer(tables, name));
  }
};

// A table of the class (and its "add=" word, if any) with one record per
// value of field.
std::string records(const std::string& table, const char* field, const std::vector<std::uint32_t>& values) {
  std::string lines = "table " + table + "\n";
  for (std::uint32_t v : values) lines += rt::recLine({{field, std::to_string(v)}});
  return lines;
}

template <class T>
std::uint32_t countIn(d_Database& db) {
  d_Extent<T> extent(&db);
  return extent.cardinality();
}

// Every shelf layout makes the same record; only the maximum differs.
TEST_F(MgchUtil, ShelfClassesCreateTheirTableHeader) {
  struct Case {
    const char* what;
    std::uint32_t max;
    std::string (*own)(const std::string&);
  } const cases[] = {{"R33", 28, rt::ownTableFile<MigrShelfR33>},
                     {"R5501", 28, rt::ownTableFile<MigrShelfR5501>},
                     {"R5601", 77, rt::ownTableFile<MigrShelfR5601>},
                     {"R33Reader", 28, rt::ownTableFile<MigrShelfR33Reader>}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("c") + c.what;
    build(std::string("table MigrShelf") + c.what + "\n", name);
    const std::string file = dbt::readFile(name + "/dm/EqShelf");
    const rt::TableHeader header = rt::tableHeader(file);
    EXPECT_EQ(c.max, header.max);
    EXPECT_EQ(144u, header.reclen);
    EXPECT_EQ(336u, header.first);
    // The class's own extent writes the same file.
    EXPECT_EQ(rt::withoutTableId(file), rt::withoutTableId(c.own("own" + name)));
  }
}

TEST_F(MgchUtil, ShelfTypeGivesTheProduct) {
  struct Case {
    d_UShort type;
    Migr_Util_shelf_type product;
    const char* line;
  } const cases[] = {{0x202C, Migr_Util_shelf_type_RIDA, "Host Shelf Type 0x202c\n"},
                     {0x202A, Migr_Util_shelf_type_PLON, "Host Shelf Type 0x202a\n"},
                     {0x202B, Migr_Util_shelf_type_others, "Host Shelf Type 0x202b\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string name = "c" + std::to_string(c.type);
    build(records("MigrShelfR33", "Type", {c.type, 0x1111}), name);  // only the first record counts
    d_Database db;
    dbt::openDb(db, name, d_Database::readOnly);
    d_UShort type = 7;
    EXPECT_EQ(MigrCode::migrStatOK, getActualShelfType(&db, type));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.product, MigrUtil_getProductType(&db));
    db.close();
    EXPECT_NE(std::string::npos, trace().find(c.line));
  }
}

TEST_F(MgchUtil, ShelfTypeFromR5601ReadsTheLargerTable) {
  build(records("MigrShelfR5601", "Type", std::vector<std::uint32_t>(30, 0x202A)));
  d_Database db;
  dbt::openDb(db, "c", d_Database::readOnly);
  d_UShort type = 0;
  EXPECT_EQ(MigrCode::migrStatOK, getActualShelfType_from_R5601(&db, type));
  EXPECT_EQ(0x202A, type);
  EXPECT_EQ(Migr_Util_shelf_type_PLON, MigrUtil_getProductType_from_R5601(&db));
  db.close();
}

// Absent, empty or in another layout: no record is read, the caller's value
// stays, nothing is logged, and the product is "others".
TEST_F(MgchUtil, UnreadableShelfFailsQuietly) {
  struct Case {
    const char* what;
    std::string tables;
  } const cases[] = {
      {"absent", ""},
      {"empty", records("MigrShelfR33", "Type", {})},
      {"other layout", records(otherShelf, "Type", {0x202C})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build(c.tables);
    d_Database db;
    dbt::openDb(db, "c", d_Database::readOnly);
    d_UShort type = 7;
    EXPECT_EQ(MigrCode::migrStatFail, getActualShelfType(&db, type));
    EXPECT_EQ(7, type);
    EXPECT_EQ(MigrCode::migrStatFail, getActualShelfType_from_R5601(&db, type));
    EXPECT_EQ(7, type);
    EXPECT_EQ(Migr_Util_shelf_type_others, MigrUtil_getProductType(&db));
    db.close();
    EXPECT_EQ(std::string::npos, trace().find("Host"));
  }
}

// True means absent; a table in another layout counts as present.
TEST_F(MgchUtil, ExistsAnswersTrueWhenTheTableIsAbsent) {
  struct Case {
    const char* what;
    std::string tables;
    bool exists;
  } const cases[] = {
      {"absent", "", true},
      {"same layout", records("MigrShelfR33", "Type", {0}), false},
      {"other layout", records(otherShelf, "Type", {0}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "c" + std::to_string(&c - cases);
    build(c.tables, name);
    d_Database db;
    dbt::openDb(db, name, d_Database::readOnly);
    EXPECT_EQ(c.exists, MigrUtil_exists<MigrShelfR33>(&db));
    db.close();
  }
}

TEST_F(MgchUtil, CreateDefaultTableKeepsWhatIsThere) {
  struct Case {
    const char* what;
    int before;
    std::uint32_t after;
  } const cases[] = {{"absent", -1, 0}, {"one record", 1, 1}, {"full", 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint32_t> counts;
    for (int i = 0; i < c.before; ++i) counts.push_back(100 + static_cast<std::uint32_t>(i));
    const std::string name = "c" + std::to_string(&c - cases);
    build(c.before < 0 ? "" : records("KitTestRec", "count", counts), name);
    d_Database db;
    dbt::openDb(db, name, d_Database::readWrite);
    EXPECT_EQ(MigrCode::migrStatOK, MigrUtil_createDefaultTable<KitTestRec>(&db));
    EXPECT_FALSE(MigrUtil_exists<KitTestRec>(&db));
    EXPECT_EQ(c.after, countIn<KitTestRec>(db));
    d_Extent<KitTestRec> extent(&db);
    std::uint32_t expected = 100;
    for (d_Ref<KitTestRec> rec = extent.getFirst(); rec.isValid(); rec = extent.getNext())
      EXPECT_EQ(expected++, rec->get_count());
    db.close();
  }
}

}  // namespace
