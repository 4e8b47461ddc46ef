// Each class creates its table as the fixture library writes it for the
// class, and a 4.3 object holds gains of 0 though its schema records no
// initial value for them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db_test_support.h"
#include "rules/upsl/UpslRecords.h"
#include "unit/rules/rules_test_support.h"

namespace {

class UpslLayout : public rt::RulesTest {};

// Builds a container holding only an empty table of T through the fixture library. It then checks
// the file byte for byte against the table rt::ownTableFile gives for T, with the table identity
// removed from both so a different identity cannot make the files differ.
template <class T>
void expectFixtureWritesOwnTable(const std::string& container) {
  const KitClass& kc = T::kitClass();
  SCOPED_TRACE(kc.className);
  // makeContainer returns an empty string on success and the error text otherwise, which ASSERT_EQ
  // then shows.
  ASSERT_EQ("", rt::makeContainer(std::string("table ") + kc.className + "\n", container));
  const std::string path = container + "/dm/" + kc.table;
  ASSERT_TRUE(dbt::fileExists(path));
  EXPECT_EQ(rt::withoutTableId(dbt::readFile(path)),
            rt::withoutTableId(rt::ownTableFile<T>(std::string("own_") + kc.className)));
}

TEST_F(UpslLayout, FixtureWritesEachClassAsItsOwnExtent) {
  expectFixtureWritesOwnTable<MigrUP_UPSL33VTbl34V>("c34");
  expectFixtureWritesOwnTable<MigrUPSL_UPTbl36V>("c36");
  expectFixtureWritesOwnTable<MigrUPSL_UPTbl42V>("c42");
  expectFixtureWritesOwnTable<MigrUPSL_UPTbl43V>("c43");
  expectFixtureWritesOwnTable<MigrUPSL_UPTbl52V>("c52");
  expectFixtureWritesOwnTable<MigrUPSL_UPTbl5701V>("c5701");
  expectFixtureWritesOwnTable<MigrupTCATable50V>("c50");
  expectFixtureWritesOwnTable<MigrUPSL_SLUpTbl56V>("c56s");
  expectFixtureWritesOwnTable<MigrUPSL_upLITbl56V>("c56l");
}

// The record is checked twice: once as newObject() makes it, and again after saveObject(), when a
// second extent reads it back with getFirst().
TEST_F(UpslLayout, NewObjectsOf43HoldGainsZero) {
  ASSERT_EQ("", rt::makeContainer("", "c"));
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  {
    d_Extent<MigrUPSL_UPTbl43V> extent(&db);
    d_Ref<MigrUPSL_UPTbl43V> rec = extent.newObject();
    ASSERT_TRUE(rec.isValid());
    EXPECT_EQ(0, rec->get_rxGain());
    EXPECT_EQ(0, rec->get_txGain());
    ASSERT_TRUE(extent.saveObject(rec));
  }
  {
    d_Extent<MigrUPSL_UPTbl43V> extent(&db);
    d_Ref<MigrUPSL_UPTbl43V> rec = extent.getFirst();
    ASSERT_TRUE(rec.isValid());
    EXPECT_EQ(0, rec->get_txGain());
    // An unset DN reads back as an empty text.
    EXPECT_EQ("", std::string(rec->get_DN()));
  }
  db.close();
}

}  // namespace
