// The Mgch utilities on real containers: the shelf type and product, the
// inverted presence test and the empty table made for a class.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "kit_test_records.h"
#include "platform/fsapi/File.h"
#include "platform/log/LogStream.h"
#include "rules/common/MigrShelf.h"
#include "rules/common/MigrUtil.h"
#include "unit/rules/rules_test_support.h"

namespace {

// "EqShelf" in a layout the rules do not read.
#define OTHER_SHELF_FIELDS(X) \
  MIGR_SHELF_FIELDS(X)        \
  X(UC, extra, "extra", 1, false, 0)
KELDO_RECORD_CLASS(OtherShelf, "EqShelf", 28, OTHER_SHELF_FIELDS);

class MgchUtil : public ::testing::Test {
 protected:
  void SetUp() override {
    FsDirectory::chdir("/");
    ASSERT_EQ(0, LogStream::init("run.log", true));
  }
  void TearDown() override { LogStream::close(); }
  std::string trace() { return dbt::readFile("trc.log"); }

  // Container "c" opened read-write, changed by fill, closed.
  void build(const std::function<void(d_Database&)>& fill) {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    fill(db);
    db.close();
  }

  dbt::TempDir dir;
};

// The shelf classes name their setter setType, the kit's own classes set_Type.
void set_type(MigrShelfR33& rec, d_UShort type) { rec.setType(type); }
void set_type(MigrShelfR5501& rec, d_UShort type) { rec.setType(type); }
void set_type(OtherShelf& rec, d_UShort type) { rec.set_Type(type); }

template <class T>
void addRecords(d_Database& db, int count, d_UShort type = 0) {
  d_Extent<T> extent(&db);
  extent.makeTableIfNotExisting();
  for (int i = 0; i < count; ++i) {
    d_Ref<T> rec = extent.newObject();
    ASSERT_TRUE(rec.isValid());
    set_type(*rec.get(), type);
    extent.saveObject(rec);
  }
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
    void (*make)(d_Database&);
    std::uint32_t max;
  } const cases[] = {{"R33", rt::makeTable<MigrShelfR33>, 28},
                     {"R5501", rt::makeTable<MigrShelfR5501>, 28},
                     {"R5601", rt::makeTable<MigrShelfR5601>, 77},
                     {"R33Reader", rt::makeTable<MigrShelfR33Reader>, 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build([&](d_Database& db) {
      d_Extent<MigrShelfR33>(&db).deleteExtent(false, false);
      c.make(db);
    });
    const rt::TableHeader header = rt::tableHeader(dbt::readFile("c/dm/EqShelf"));
    EXPECT_EQ(c.max, header.max);
    EXPECT_EQ(144u, header.reclen);
    EXPECT_EQ(336u, header.first);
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
    build([&](d_Database& db) {
      d_Extent<MigrShelfR33>(&db).deleteExtent(false, false);
      addRecords<MigrShelfR33>(db, 1, c.type);
      addRecords<MigrShelfR33>(db, 1, 0x1111);  // only the first record counts
    });
    d_Database db;
    dbt::openDb(db, "c", d_Database::readOnly);
    d_UShort type = 7;
    EXPECT_EQ(MigrCode::migrStatOK, getActualShelfType(&db, type));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.product, MigrUtil_getProductType(&db));
    db.close();
    EXPECT_NE(std::string::npos, trace().find(c.line));
  }
}

TEST_F(MgchUtil, ShelfTypeFromR5601ReadsTheLargerTable) {
  build([](d_Database& db) { addRecords<MigrShelfR5601>(db, 30, 0x202A); });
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
    std::function<void(d_Database&)> fill;
  } const cases[] = {
      {"absent", [](d_Database&) {}},
      {"empty", [](d_Database& db) { addRecords<MigrShelfR33>(db, 0); }},
      {"other layout", [](d_Database& db) { addRecords<OtherShelf>(db, 1, 0x202C); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogStream::close();
    dbt::TempDir caseDir;
    FsDirectory::chdir("/");
    ASSERT_EQ(0, LogStream::init("run.log", true));
    build(c.fill);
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
    LogStream::close();
  }
  ASSERT_EQ(0, LogStream::init("run.log", true));
}

// True means absent; a table in another layout counts as present.
TEST_F(MgchUtil, ExistsAnswersTrueWhenTheTableIsAbsent) {
  {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    EXPECT_TRUE(MigrUtil_exists<MigrShelfR33>(&db));
    addRecords<MigrShelfR33>(db, 1);
    EXPECT_FALSE(MigrUtil_exists<MigrShelfR33>(&db));
    db.close();
  }
  build([](d_Database& db) {
    d_Extent<MigrShelfR33>(&db).deleteExtent(false, false);
    addRecords<OtherShelf>(db, 1);
  });
  d_Database db;
  dbt::openDb(db, "c", d_Database::readOnly);
  EXPECT_FALSE(MigrUtil_exists<MigrShelfR33>(&db));
  db.close();
}

TEST_F(MgchUtil, CreateDefaultTableKeepsWhatIsThere) {
  struct Case {
    const char* what;
    int before;
    std::uint32_t after;
  } const cases[] = {{"absent", -1, 0}, {"one record", 1, 1}, {"full", 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    d_Extent<KitTestRec>(&db).deleteExtent(false, false);
    for (int i = 0; i < c.before; ++i) {
      d_Extent<KitTestRec> extent(&db);
      d_Ref<KitTestRec> rec = extent.newObject();
      ASSERT_TRUE(rec.isValid());
      rec->set_count(100 + i);
      extent.saveObject(rec);
    }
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
