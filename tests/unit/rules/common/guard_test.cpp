// The product guard and the guarded check on containers with and without a
// shelf table and the step's guarding table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "kit_test_records.h"
#include "platform/fsapi/File.h"
#include "platform/log/LogStream.h"
#include "rules/common/MigrGuard.h"
#include "rules/common/MigrShelf.h"
#include "tools/fixturekit/FixtureRegistry.h"
#include "unit/rules/rules_test_support.h"

namespace {

// The create step handed to the guard: it makes KitTestNew's empty table in the destination, which
// only the "Plon, create all" row expects, through its newState of 0.
MigrCode::MigrationStatus createAll(d_Database* to) { return MigrUtil_createDefaultTable<KitTestNew>(to); }
// A product none of the guard's cases names: 0, one of the enumeration's
// values without a name (one beyond them, 4 say, would be undefined).
Migr_Util_shelf_type unknownProduct(const d_Database*) { return static_cast<Migr_Util_shelf_type>(0); }

// One row of the table-driven test: what both containers hold, how the guard is set up, and what
// it must return, leave in status, end the trace with and do to KitTestNew.
struct GuardCase {
  const char* what;
  int shelfType;         // -1: no shelf table
  bool guardingPresent;  // KitTestRec in the current database
  // Passed to the guard; with a plon shelf and no guarding table, true makes the guard call
  // createAll and false makes it log the ignore line.
  bool plonCreatesAll;
  // The shelf reader the guard calls; tables() also uses it to pick the shelf layout.
  Migr_Util_shelf_type (*product)(const d_Database*);
  // The guard's expected return value.
  bool goesOn;
  MigrCode::MigrationStatus status;
  std::string lines;  // the trace's end
  // Compared with rt::tableState<KitTestNew>(to); 0 only in the "Plon, create all" row, -1 in
  // every other row.
  int newState;       // KitTestNew in the copy
  // Defaulted so the earlier rows can leave out these two flags; ridaGuarded makes a RIDA database
  // without the guarding table stop, and absenceFirst has the guard test that table before reading
  // the shelf.
  bool ridaGuarded = false;
  bool absenceFirst = false;
};

// The shelf in the layout the case's product function reads, the guarding
// table if present, and an old table the guard must leave.
std::string tables(const GuardCase& c) {
  // Compares function pointers: only the R5601 reader gets the R5601 layout; every other reader,
  // unknownProduct included, gets the R33 one.
  const char* shelfClass = c.product == MigrUtil_getProductType_from_R5601 ? "MigrShelfR5601" : "MigrShelfR33";
  std::string lines;
  // A shelfType of -1 writes no shelf table at all.
  if (c.shelfType >= 0)
    lines += std::string("table ") + shelfClass + "\n" + rt::recLine({{"Type", std::to_string(c.shelfType)}});
  if (c.guardingPresent) lines += "table KitTestRec\n";
  return lines + "table KitTestBase\n";
}

class MigrGuard : public rt::RulesTest {};

TEST_F(MigrGuard, ProductDecidesTheStep) {
  const GuardCase cases[] = {
      {"RIDA", 0x202C, false, true, MigrUtil_getProductType, true, MigrCode::migrStatOK,
       "Host Shelf Type 0x202c\nRIDA's database, normal mgch_mgsl mig continue\n", -1},
      {"Plon, create all", 0x202A, false, true, MigrUtil_getProductType, false, MigrCode::migrStatOK,
       "plon's database\nthis is R52, so create all Mgch tables\n", 0},
      {"Plon, ignore", 0x202A, false, false, MigrUtil_getProductType, false, MigrCode::migrStatOK,
       "plon's database\nignore mgsl migration for db without mgsl sub-system\n", -1},
      {"Plon with its table", 0x202A, true, true, MigrUtil_getProductType, true, MigrCode::migrStatOK,
       "plon's database\n", -1},
      {"others", 0x202B, false, true, MigrUtil_getProductType, false, MigrCode::migrStatOK,
       "orva-v's db\nignore mgsl migration for db without mgsl sub-system\n", -1},
      {"others with its table", 0x202B, true, true, MigrUtil_getProductType, true, MigrCode::migrStatOK,
       "orva-v's db\n", -1},
      {"no shelf", -1, false, true, MigrUtil_getProductType, false, MigrCode::migrStatOK,
       "orva-v's db\nignore mgsl migration for db without mgsl sub-system\n", -1},
      {"R5601 layout", 0x202C, false, true, MigrUtil_getProductType_from_R5601, true, MigrCode::migrStatOK,
       "RIDA's database, normal mgch_mgsl mig continue\n", -1},
      {"unknown", 0x202C, false, true, unknownProduct, false, MigrCode::migrStatFail, "unknow product type\n", -1},
      {"RIDA guarded", 0x202C, false, true, MigrUtil_getProductType, false, MigrCode::migrStatOK,
       "RIDA's database, normal mgch_mgsl mig continue\nignore mgsl migration for db without mgsl sub-system\n", -1,
       true},
      {"RIDA guarded with its table", 0x202C, true, true, MigrUtil_getProductType, true, MigrCode::migrStatOK,
       "RIDA's database, normal mgch_mgsl mig continue\n", -1, true},
      {"absence first", 0x202A, false, true, MigrUtil_getProductType, false, MigrCode::migrStatOK,
       "ignore mgsl migration for db without mgsl sub-system\n", -1, false, true},
      {"absence first, table present", 0x202A, true, true, MigrUtil_getProductType, true, MigrCode::migrStatOK,
       "Host Shelf Type 0x202a\nplon's database\n", -1, false, true},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    // Both containers are built from the same lines; an empty string means the build worked.
    for (const char* name : {"f", "t"}) ASSERT_EQ("", rt::makeContainer(tables(c), name));
    d_Database from, to;
    dbt::openDb(from, "f", d_Database::readOnly);
    dbt::openDb(to, "t", d_Database::readWrite);
    LogStream log;
    const MigrGuardDesc desc = {c.product, c.plonCreatesAll, &migrGuardMgslTexts, c.ridaGuarded, c.absenceFirst};
    // Status starts at busy and product at 0, so the later checks show what the guard itself
    // wrote.
    MigrCode::MigrationStatus status = MigrCode::migrStatBusy;
    Migr_Util_shelf_type product = static_cast<Migr_Util_shelf_type>(0);
    EXPECT_EQ(c.goesOn, migrFrame_productGuard(&from, &to, desc, MigrUtil_exists<KitTestRec>, createAll, status,
                                               product, log));
    if (c.goesOn) {
      EXPECT_NE(static_cast<Migr_Util_shelf_type>(0), product) << "the product asked is handed out";
    }
    // The status is checked even when the guard stops: the "unknown" row must leave migrStatFail.
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.newState, rt::tableState<KitTestNew>(to));
    EXPECT_EQ(0, rt::tableState<KitTestBase>(to));
    from.close();
    to.close();
    const std::string text = trace();
    // Only the tail of the trace is compared; if the trace is shorter than the expected text,
    // substr(0) takes the whole trace, so the check fails instead of throwing.
    EXPECT_EQ(c.lines, text.substr(text.size() < c.lines.size() ? 0 : text.size() - c.lines.size()));
    // With absenceFirst and no guarding table, the shelf is never read, so no shelf-type line may
    // appear anywhere in the trace.
    if (c.absenceFirst && !c.guardingPresent) {
      EXPECT_EQ(std::string::npos, text.find("Host Shelf Type"));
    }
  }
}

TEST_F(MigrGuard, GuardedCheckSkipsADatabaseWithoutTheTable) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "present" : "absent");
    freshCase();
    ASSERT_EQ("", rt::makeContainer(present ? "table KitTestNew\n" : "", "t"));
    d_Database db;
    dbt::openDb(db, "t", d_Database::readWrite);
    LogStream log;
    // MigrUtil_exists answers true when the table is absent, so the guarded check returns true,
    // and writes its skip line, only for the empty container.
    EXPECT_EQ(!present, migrFrame_guardedCheck(&db, MigrUtil_exists<KitTestNew>, migrGuardMgslCheckLines, log));
    db.close();
    const bool lineWritten =
        trace().find("we are in nt keldo, and for orva-v db, need no consistency check\n") != std::string::npos;
    EXPECT_EQ(!present, lineWritten);
  }
}

}  // namespace
