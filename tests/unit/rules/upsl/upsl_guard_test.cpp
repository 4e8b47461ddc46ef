// The product guards of the MgchUpsl steps into 5.2, 5.3, 5.6 and 5.7.01 on
// databases of each node variant, with and without user ports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rules/upsl/MgchUpslMigr_R51V_To_R52V.h"
#include "rules/upsl/MgchUpslMigr_R52V_To_R53V.h"
#include "rules/upsl/MgchUpslMigr_R5502V_To_R56V.h"
#include "rules/upsl/MgchUpslMigr_To_R5701V.h"
#include "unit/rules/upsl/upsl_step_support.h"

namespace {

using upslt::ports;
using upslt::shelf;

// Trace lines shared by the cases. rida is printed for a RIDA database (shelf type 0x202C here)
// before the step goes on. ignoreLine is printed for a variant without user ports before the step
// leaves the copy alone.
const char* const rida = "RIDA's database, normal mgch_upsl mig continue";
const char* const ignoreLine = "ignore migration for db without upsl tables";

// Takes build(), close(), traced() and the from/to databases from UpslSteps. from opens container
// "f" read-only and to opens its copy "t" read-write, and both are built from the same tables.
class UpslGuard : public upslt::UpslSteps {};

TEST_F(UpslGuard, Into52And53) {
  // The expected states follow one pattern: 1 for the single port carried over, 0 for tables the
  // step creates empty, and -1 for the variants the step quits on, which the loop reads as
  // untouched.
  const struct {
    const char* what;
    std::string shelfTable;
    bool into53;
    bool portsPresent;
    std::vector<std::string> lines;
    int portState;  // "UPSL_UP" in the copy, new layout
    int alertState;
  } cases[] = {
      {"RIDA with ports", shelf(0x202C), false, true, {"Host Shelf Type 0x202c", rida}, 1, 1},
      {"Plon without ports, 5.2", shelf(0x202A), false, false,
       {"plon's database", "this is R52, so create all upsl tables"}, 0, 0},
      {"Plon without ports, 5.3", shelf(0x202A), true, false,
       {"plon's database", "this is R53, so create all upsl tables"}, 0, 0},
      {"Orva-V without ports", shelf(0x202B), false, false, {"Host Shelf Type 0x202b", "orva-v's db", ignoreLine}, -1,
       -1},
      {"no shelf", "", false, false, {"orva-v's db", ignoreLine}, -1, -1},
      {"empty shelf", "table MigrShelfR33\n", false, false, {"orva-v's db", ignoreLine}, -1, -1},
      {"shelf of another layout", "table MigrShelfR33 add=extra:UC\n" + rt::recLine({{"Type", "8236"}}), false,
       false, {"orva-v's db", ignoreLine}, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    // The step into 5.3 reads the 5.2 port layout and the step into 5.2 reads the 5.1 one, so the
    // source table must be written in the layout the chosen step expects.
    const char* portClass = c.into53 ? "MigrUPSL_UPTbl52V" : "MigrUPSL_UPTbl51V";
    // With ports, both containers get one sound port 65 and its alert record. Without ports they
    // get only the shelf text, which may be empty or an unreadable shelf table.
    build(c.shelfTable + (c.portsPresent ? ports(portClass, {65}) + upslt::alerts({65}) : ""));
    MgchUpslMigr_R51V_To_R52V step52;
    MgchUpslMigr_R52V_To_R53V step53;
    // Both steps are built on each pass and one is picked through their common MigrCode base, so
    // the calls below need no branch.
    MigrCode& step = c.into53 ? static_cast<MigrCode&>(step53) : step52;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    // The port table is read back through the class of the target release, so the expected state
    // is checked against a different class for each direction.
    EXPECT_EQ(c.portState, c.into53 ? rt::tableState<MigrUPSL_UPTbl53V>(to) : rt::tableState<MigrUPSL_UPTbl52V>(to));
    EXPECT_EQ(c.alertState, rt::tableState<MigrupTCATable50V>(to));
    if (c.portsPresent) {
      EXPECT_EQ(std::vector<unsigned long>{9}, upslt::portIds<MigrUPSL_UPTbl52V>(to));
    }
    // A negative expected port state marks the variants the step must quit on. The last check then
    // requires exactly these cases, and no others, to print the two quit lines.
    const bool untouched = c.portState < 0;
    EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
    close();
    EXPECT_TRUE(traced(c.lines)) << trace();
    // Three shelf texts give the step nothing to read: no shelf table, a shelf table with no
    // record, and one whose layout has an added field (found by "add="). For these, no shelf type
    // may be printed at all.
    const bool shelfUnreadable = c.shelfTable.empty() || c.shelfTable.find("add=") != std::string::npos ||
                                 c.shelfTable == "table MigrShelfR33\n";
    if (shelfUnreadable) {
      EXPECT_EQ(std::string::npos, trace().find("Host Shelf Type"));
    }
    // Comparing with untouched, rather than expecting true, also proves that RIDA and Plon
    // databases never print the quit lines.
    EXPECT_EQ(untouched, traced({"we are in nt keldo, and we are dealing with orva-v db.",
                                 "need no migration of UPSL, so we quit"}));
  }
}

TEST_F(UpslGuard, Into56) {
  // Printed once per created table, so the Orva-V case expects it twice, each before a "created
  // with default value" line. The double space is part of the traced text.
  const std::string created = "Creating new table  with default record";
  const struct {
    const char* what;
    std::string shelfTable;
    bool portsPresent;
    std::vector<std::string> lines;
    // slUpState and liState are the expected states of "SLUpTbl" and "upLITable" as read after
    // reopening the copy, with -1 where the step leaves the table out.
    int slUpState, liState;
  } cases[] = {
      {"Orva-V", "", true,
       {"orva-v's db, migarte the SLUpTbl table from VOZUR release 5.5.02 to 5.6", created,
        "MigrSLUpTbl is created with default value.", " migrate the upLITable table from VOZUR release 5.5.02 to 5.6",
        created, "MigrupLITbl is created with default value."},
       0, 0},
      {"RIDA", shelf(0x202C), true, {"RIDA's database, no need to migrate SLUpTbl", "MigrupLITbl is created with default value."}, -1, 0},
      {"Plon", shelf(0x202A), true, {"plon's database, no need to migrate SLUpTbl", "MigrupLITbl is created with default value."}, -1, 0},
      {"RIDA without ports", shelf(0x202C), false,
       {"ignore megaco db migration from 5.5.02 to 5.6 for db without upsl tables"}, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    // Ports are written in the 5.3 layout, the one the step into 5.6 reads. The Orva-V case has no
    // shelf table at all.
    build(c.shelfTable + (c.portsPresent ? ports("MigrUPSL_UPTbl53V", {1}) : ""));
    MgchUpslMigr_R5502V_To_R56V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
    close();
    // The tables hold no record once the copy is closed.
    d_Database db;
    // The copy is reopened read-only after close(), so the states come from what was stored and
    // not from the step's open database.
    dbt::openDb(db, "t", d_Database::readOnly);
    EXPECT_EQ(c.slUpState, rt::tableState<MigrUPSL_SLUpTbl56V>(db));
    EXPECT_EQ(c.liState, rt::tableState<MigrUPSL_upLITbl56V>(db));
    db.close();
    EXPECT_TRUE(traced(c.lines)) << trace();
    // Without ports the step quits before reading the shelf, so even the RIDA shelf never shows
    // its type line. tracedTimes counts whole lines only.
    if (!c.portsPresent) {
      EXPECT_EQ(0, tracedTimes("Host Shelf Type 0x202c")) << "the product is not asked";
    }
  }
}

// A full "upLITable" in the copy: the record cannot be made, the step fails
// with the database's reason and never aborts.
TEST_F(UpslGuard, Into56WithAFullTableFails) {
  // "upLITable" holds at most 50 records, so 50 records with ports 0 to 49 leave no room for the
  // default record the step tries to add.
  std::string full = "table MigrUPSL_upLITbl56V\n";
  for (int i = 0; i < 50; ++i) full += rt::recLine({{"portId", std::to_string(i)}});
  build(shelf(0x202C) + ports("MigrUPSL_UPTbl53V", {1}) + full);
  MgchUpslMigr_R5502V_To_R56V step;
  EXPECT_EQ(MigrCode::migrStatFail, step.migrationFunction(&from, &to));
  // The table still holds 50 records after the failure: nothing was added and nothing removed.
  EXPECT_EQ(50, rt::tableState<MigrUPSL_upLITbl56V>(to));
  close();
  EXPECT_TRUE(traced({"Creating new table  with default record",
                      "   ERROR: newUPLI_UPSLEntry.isValid() failed: max nbr of object/records reached"}))
      << trace();
  // The success line must not appear once the record could not be made.
  EXPECT_EQ(0, tracedTimes("MigrupLITbl is created with default value."));
}

// Into 5.7.01 every variant without user ports is left alone.
TEST_F(UpslGuard, Into5701IgnoresEveryVariantWithoutPorts) {
  // The RIDA and Plon cases use the 5.6.01 shelf class. A database with no shelf table is taken as
  // Orva-V.
  const struct {
    std::string shelfTable;
    const char* line;
  } cases[] = {
      {shelf(0x202C, "MigrShelfR5601"), rida},
      {shelf(0x202A, "MigrShelfR5601"), "plon's database, normal mgch_upsl mig continue"},
      {"", "orva-v's database, normal mgch_upsl mig continue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    freshCase();
    // No port table is built, so every variant must take the ignore path and the 5.7.01 port table
    // must stay absent.
    build(c.shelfTable);
    MgchUpslMigr_R57V_To_R5701V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    EXPECT_EQ(-1, rt::tableState<MigrUPSL_UPTbl5701V>(to));
    close();
    EXPECT_TRUE(traced({c.line, ignoreLine})) << trace();
  }
}

}  // namespace
