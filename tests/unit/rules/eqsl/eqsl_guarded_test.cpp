// The product-guarded MgchEqsl steps into 5.2 and 5.3: what each product
// gets, the IP settings rewritten with their defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/eqsl/EqslRecords.h"
#include "rules/eqsl/MgchEqslMigr_R4407V_To_R52V.h"
#include "rules/eqsl/MgchEqslMigr_R51V_To_R52V.h"
#include "rules/eqsl/MgchEqslMigr_R52V_To_R53V.h"
#include "unit/rules/eqsl/eqsl_step_support.h"

namespace {

using namespace eqslt;

// One shelf record of type 8236; the RIDA cases expect it traced as Host Shelf Type 0x202c, the
// same number in hex.
const std::string rida = "table MigrShelfR33\nrec Type=8236\n";
// One shelf record of type 8234, traced as Host Shelf Type 0x202a in the Plon cases.
const std::string plon = "table MigrShelfR33\nrec Type=8234\n";
// A shelf table without records; its case expects the same result and trace as having no shelf
// table at all.
const std::string emptyShelf = "table MigrShelfR33\n";
// One 3.5 IP-settings record whose seven settings are 1 to 7, so that a setting moved to the wrong
// field would show in the 5.2 text.
const std::string xles35 =
    "table MigrEQSL_XLESTbl35V\nrec xlIpadd=1 xlntMsk=2 xlnxHop=3 xlVlan=4 prIpadd=5 prntMsk=6 prVlan=7\n";

// The seven settings, the IP mode and the DHCP option of each 5.2 record.
std::vector<std::string> xles52(d_Database& db) {
  // Each 5.2 record, read in extent order, becomes one string; the vector compares against a list
  // of expected strings.
  return readAll<MigrEQSL_XLESTbl52V, std::string>(db, [](const MigrEQSL_XLESTbl52V& r) {
    std::string text;
    // Each setting is followed by one space, so one migrated record reads "1 2 3 4 5 6 7 " before
    // the mode.
    for (d_ULong v : {r.get_xlIpadd(), r.get_xlntMsk(), r.get_xlnxHop(), r.get_xlVlan(), r.get_prIpadd(),
                      r.get_prntMsk(), r.get_prVlan()})
      text += std::to_string(v) + " ";
    // All 65 bytes of the option are copied, including the zeros after any text, so a leftover
    // byte changes the string.
    return text + std::to_string(r.get_IPMode()) + " [" + std::string(r.get_DhcpOpt(), 65) + "]";
  });
}
// The expected tail of the mode and option after migration: IP mode 2 and 65 zero bytes, the
// values a new MigrEQSL_XLESTbl52V starts with.
const std::string defaults = "2 [" + std::string(65, '\0') + "]";

struct GuardCase {
  const char* what;
  std::string tables;
  MigrCode::MigrationStatus status;
  // The search for each line starts at the position where the previous line was found, not after
  // it.
  std::vector<std::string> lines;  // in this order
  int xles;                        // tableState of the 5.2 layout
  int node;                        // tableState of EQSL_NODE in the 4.1 layout
  MigrCode::MigrationStatus check;
  const char* checkLine;
};

// Both steps into 5.2 behave the same.
TEST_F(EqslSteps, R52ProductGuard) {
  const char* const checkOk = "  1 out of 1 records consistency checked OK in EQSL_XLES  table from release VOZUR5.2";
  const char* const checkEmpty = "  0 out of 0 records consistency checked OK in EQSL_XLES  table from release VOZUR5.2";
  const char* const quit = "orva-v' db in nt need no consistency check of EQSL, quit";
  // Each case's xles and node columns give the expected tableState: -1 for no table, otherwise the
  // record count. Only the Plon case without EQSL_XLES expects an empty EQSL_NODE table.
  const GuardCase cases[] = {
      {"RIDA", rida + xles35, MigrCode::migrStatOK,
       {"Host Shelf Type 0x202c", "RIDA's database, normal mgch_eqsl mig continue",
        " migarte the EQSL_XLES table from VOZUR release 5.1 to 5.2",
        "1 record migarted in the EQSL_XLES table from VOZUR release 5.1 to 5.2"},
       1, -1, MigrCode::migrStatOK, checkOk},
      {"RIDA without EQSL_XLES", rida, MigrCode::migrStatOK,
       {"RIDA's database, normal mgch_eqsl mig continue",
        "isClassSchemaPresent returned false: XLES_EQSL Table not found."},
       0, -1, MigrCode::migrStatOK, checkEmpty},
      {"RIDA, EQSL_XLES in another layout", rida + "table MigrEQSL_XLESTbl35V add=extra:UC\nrecs 1\n",
       MigrCode::migrStatFail,
       {"Migration failure for ZAVO_EQSL table in MgchEqsl subsystem", "Layout of ZAVO_EQSL IN THE OLD  DB DIFFERENT"},
       0, -1, MigrCode::migrStatOK, checkEmpty},
      {"Plon without EQSL_XLES", plon, MigrCode::migrStatOK,
       {"Host Shelf Type 0x202a", "plon's database", "this is R52, so create all eqsl tables"}, 0, 0,
       MigrCode::migrStatOK, checkEmpty},
      {"Plon with EQSL_XLES", plon + xles35, MigrCode::migrStatOK,
       {"plon's database", "1 record migarted in the EQSL_XLES table from VOZUR release 5.1 to 5.2"}, 1, -1,
       MigrCode::migrStatOK, checkOk},
      {"no EqShelf, no EQSL_XLES", "", MigrCode::migrStatOK,
       {"orva-v's db", "has no eqsl sub-system's table, skip migration for voice"}, -1, -1, MigrCode::migrStatOK,
       quit},
      {"empty EqShelf, no EQSL_XLES", emptyShelf, MigrCode::migrStatOK,
       {"orva-v's db", "has no eqsl sub-system's table, skip migration for voice"}, -1, -1, MigrCode::migrStatOK,
       quit},
      {"Orva-V with EQSL_XLES", "table MigrShelfR33\nrec Type=1\n" + xles35, MigrCode::migrStatOK,
       {"orva-v's db", "1 record migarted in the EQSL_XLES table from VOZUR release 5.1 to 5.2"}, 1, -1,
       MigrCode::migrStatOK, checkOk},
  };
  MgchEqslMigr_R4407V_To_R52V r4407;
  MgchEqslMigr_R51V_To_R52V r51;
  // The casts give the braced list one element type, so one loop runs the same eight cases through
  // both steps.
  for (MigrCode* step : {static_cast<MigrCode*>(&r4407), static_cast<MigrCode*>(&r51)}) {
    for (const GuardCase& c : cases) {
      // The prefix names the step, so a failure shows which of the two steps and which case broke.
      SCOPED_TRACE(std::string(step == &r51 ? "5.1 " : "4.4.07 ") + c.what);
      freshCase();
      build(c.tables);
      EXPECT_EQ(c.status, step->migrationFunction(&from, &to));
      EXPECT_EQ(c.xles, rt::tableState<MigrEQSL_XLESTbl52V>(to));
      EXPECT_EQ(c.node, rt::tableState<MigrEQSL_NODETbl41V>(to));
      // The 5.2 record is compared only when exactly one was expected.
      if (c.xles == 1) {
        EXPECT_EQ((std::vector<std::string>{"1 2 3 4 5 6 7 " + defaults}), xles52(to));
      }
      EXPECT_EQ(c.check, step->consistencyCheckFunction(&to));
      close();
      const std::string text = trace();
      // Ordered search: each line must appear, ending in a newline, at or after the previous
      // match. A missing line leaves at unchanged, so the lines after it are still checked.
      std::size_t at = 0;
      for (const std::string& line : c.lines) {
        const std::size_t found = text.find(line + "\n", at);
        EXPECT_NE(std::string::npos, found) << line << " in\n" << text;
        if (found != std::string::npos) at = found;
      }
      // The check line may appear anywhere in the trace.
      EXPECT_NE(std::string::npos, text.find(std::string(c.checkLine) + "\n")) << text;
      // In the Orva-V cases without a 5.2 table, the step must not trace a host shelf type at all.
      if (c.lines[0] == std::string("orva-v's db") && c.xles == -1) {
        EXPECT_EQ(std::string::npos, text.find("Host Shelf Type"));
      }
    }
  }
}

// 5.2 to 5.3 sets the IP mode and DHCP option back to their defaults; its
// check opens no table.
TEST_F(EqslSteps, R53ResetsModeAndOption) {
  // The mode and option differ from their initial values, so their reset to the defaults can be
  // seen.
  build(rida + "table MigrEQSL_XLESTbl52V\n"
               "rec xlIpadd=1 xlntMsk=2 xlnxHop=3 xlVlan=4 prIpadd=5 prntMsk=6 prVlan=7 IPMode=1 DhcpOpt=\"abc\"\n");
  MgchEqslMigr_R52V_To_R53V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ((std::vector<std::string>{"1 2 3 4 5 6 7 " + defaults}), xles52(to));
  close();
  EXPECT_TRUE(traced(" migarte the EQSL_XLES table from VOZUR release 5.2 to 5.3\n"
                     "1 record migarted in the EQSL_XLES table from VOZUR release 5.2 to 5.3"));
  // Plon with a 3.5 table in another layout: the check passes before any migration because it
  // opens no table, and then the migration fails.
  freshCase();
  build(plon + "table MigrEQSL_XLESTbl35V add=extra:UC\n");
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  EXPECT_EQ(MigrCode::migrStatFail, step.migrationFunction(&from, &to));
  close();
  // The failing migration never reaches the creation of new tables.
  EXPECT_FALSE(traced("this is R53, so create all eqsl tables"));
  freshCase();
  // Plon without any EQSL_XLES: an empty 5.2 table is created (state 0), and the two lines appear
  // in this order.
  build(plon);
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ(0, rt::tableState<MigrEQSL_XLESTbl52V>(to));
  close();
  EXPECT_TRUE(traced("plon's database\nthis is R53, so create all eqsl tables"));
}

}  // namespace
