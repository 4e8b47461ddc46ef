// The field rules of the copy steps: what the user ports and their alert
// thresholds hold after each step, and the lines of the copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "migrator/MigrCdeTags.h"
#include "rules/upsl/MgchUpslMigr_R35V_To_R36V.h"
#include "rules/upsl/MgchUpslMigr_R41V_To_R42V.h"
#include "rules/upsl/MgchUpslMigr_R42V_To_R43V.h"
#include "rules/upsl/MgchUpslMigr_R4407V_To_R52V.h"
#include "rules/upsl/MgchUpslMigr_R44V_To_R45V.h"
#include "rules/upsl/MgchUpslMigr_R46V_To_R50V.h"
#include "rules/upsl/MgchUpslMigr_R50V_To_R51V.h"
#include "rules/upsl/MgchUpslMigr_R51V_To_R52V.h"
#include "rules/upsl/MgchUpslMigr_R52V_To_R53V.h"
#include "rules/upsl/MgchUpslMigr_To_R5701V.h"
#include "unit/rules/upsl/upsl_step_support.h"

namespace {

using upslt::alerts;
using upslt::Port;
using upslt::ports;
using upslt::shelf;

// Runs each copy step's migrationFunction from the built database into the target, then reads the
// new tables back through portsOf and portIds and compares their fields. Each case calls
// freshCase, builds its tables (with a shelf table where ports are renumbered and a CDE profile
// for the 4.5 codec), runs the step, and closes before checking the traced lines. The cases pin
// the defaults that new fields get, the fields that are carried over, cut or normalised, the port
// renumbering on the shelf type 0x202C, and the per-record and total count lines.
class UpslCopy : public upslt::UpslSteps {};

TEST_F(UpslCopy, NewFieldsOf36And42) {
  build(ports("MigrUPSL_UPTbl35V", {1, 2}));
  MgchUpslMigr_R35V_To_R36V step36;
  EXPECT_EQ(MigrCode::migrStatOK, step36.migrationFunction(&from, &to));
  for (const Port& p : upslt::portsOf<MigrUPSL_UPTbl36V>(to)) {
    // The 3.6 step sets both new fields to -1 on every port.
    EXPECT_EQ(-1, p.dscp);
    EXPECT_EQ(-1, p.pbit);
  }
  close();
  // A second setup in the same test; the reset keeps the 3.5 tables out of the 4.2 run.
  freshCase();
  build(ports("MigrUPSL_UPTbl40V", {1, 2}));
  MgchUpslMigr_R41V_To_R42V step42;
  EXPECT_EQ(MigrCode::migrStatOK, step42.migrationFunction(&from, &to));
  const std::vector<Port> got = upslt::portsOf<MigrUPSL_UPTbl42V>(to);
  ASSERT_EQ(2u, got.size());
  // The 4.2 step gives every port a clipMod of 1.
  for (const Port& p : got) EXPECT_EQ(1, p.clipMod);
  close();
  EXPECT_TRUE(traced({" migarte the UP_UPSL table from VOZUR release4.1 to 4.2",
                      "2 records migarted in the UP_UPSL table from VOZUR release 4.1 to 4.2"}));
}

// A 4.2 database saved without a caller-id mode holds 1 there.
TEST_F(UpslCopy, InitialCallerIdMode) {
  // A 4.2 record that sets only portId, so clipMod comes from the table's own initial value.
  build("table MigrUPSL_UPTbl42V\n" + rt::recLine({{"portId", "4"}}));
  close();
  d_Database db;
  // Reopened read-only after close, so the value read is the stored one rather than anything the
  // build held in memory.
  dbt::openDb(db, "f", d_Database::readOnly);
  EXPECT_EQ(1, upslt::portsOf<MigrUPSL_UPTbl42V>(db).at(0).clipMod);
  db.close();
}

TEST_F(UpslCopy, R43GivesLineDefaultsAndPerRecordLines) {
  // clipMod 2 on the source ports shows that the 4.3 step carries clipMod over and does not reset
  // it.
  build(ports("MigrUPSL_UPTbl42V", {1, 2, 3}, {{"clipMod", "2"}}));
  MgchUpslMigr_R42V_To_R43V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  const std::vector<Port> got = upslt::portsOf<MigrUPSL_UPTbl43V>(to);
  ASSERT_EQ(3u, got.size());
  for (const Port& p : got) {
    EXPECT_EQ(1, p.meter);
    EXPECT_EQ("", p.DN);
    EXPECT_EQ(0, p.rxGain);
    EXPECT_EQ(0, p.txGain);
    EXPECT_EQ(2, p.clipMod);
  }
  close();
  // A per-record line carries the count before each record is added, 0 to 2 for three records, and
  // the total line follows with 3.
  EXPECT_TRUE(traced({" migarte the UP_UPSL table from VOZUR release4.2 to 4.3",
                      "0 records migarted in the UP_UPSL fesko1", "1 records migarted in the UP_UPSL fesko1",
                      "2 records migarted in the UP_UPSL fesko1",
                      "3 records migarted in the UP_UPSL table from VOZUR release 4.2 to 4.3"}));
}

// The codec of every port from the ISDN profile, read before the presence
// test; absent profiles and values give 0.
TEST_F(UpslCopy, R45TakesTheCodecFromTheProfile) {
  const std::string canNot = "defaultISDNCodec can't be read from src cde files, set it to 0";
  const std::string outOfRange = "defaultISDNCodec in CDE is out of range, set it to 0";
  const struct {
    // Also chooses the configuration: null gives an empty configuration and writes no file.
    const char* profile;  // null: no profile directory configured
    bool oldTable;
    // Unused in the last case, which makes no ports; its lines show the codec is still read ("set
    // it to 1") before the absent-table line.
    int codec;
    std::vector<std::string> lines;
  } cases[] = {
      {"defaultISDNCodec u_law\n", true, 1, {"defaultISDNCodec in CDE is u_law", "isdnCodecVal is set it to 1"}},
      {"defaultISDNCodec u_lawXYZ\n", true, 1, {"defaultISDNCodec in CDE is u_law", "isdnCodecVal is set it to 1"}},
      {"defaultISDNCodec a_law\r\nend\r\n", true, 0, {"defaultISDNCodec in CDE is a_law", "isdnCodecVal is set it to 0"}},
      {"defaultISDNCodec x_law\n", true, 0, {"defaultISDNCodec in CDE is x_law", outOfRange, "isdnCodecVal is set it to 0"}},
      {nullptr, true, 0, {"Read CDE_FILE_PATH information fail!!!", canNot, "isdnCodecVal is set it to 0"}},
      {"defaultISDNCodec u_law\n", false, -1,
       {"isdnCodecVal is set it to 1", "isClassSchemaPresent returned false: UP_UPSL45V Table not found."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile == nullptr ? "no profile" : c.profile);
    freshCase();
    rt::configure(c.profile == nullptr ? "" : "CDE_FILE_PATH cde\n");
    if (c.profile != nullptr) {
      std::filesystem::create_directories("cde");
      dbt::writeFile(std::string("cde/") + cdeIsdnTag + "0001.txt", c.profile);
    }
    // Ports with a full 17-character DN; the 4.5 step keeps all of it, while the step into 5.2
    // keeps 16.
    build(c.oldTable ? ports("MigrUPSL_UPTbl43V", {1, 2}, {{"DN", rt::quoted(std::string(17, '5'))}}) : "");
    MgchUpslMigr_R44V_To_R45V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    const std::vector<Port> got = upslt::portsOf<MigrUPSL_UPTbl45V>(to);
    EXPECT_EQ(c.oldTable ? 2u : 0u, got.size());
    // The table state equals the row count, so an absent source table still leaves the 4.5 table
    // present with 0 rows, not -1.
    EXPECT_EQ(static_cast<int>(got.size()), rt::tableState<MigrUPSL_UPTbl45V>(to)) << "made, if empty";
    for (const Port& p : got) {
      EXPECT_EQ(c.codec, p.codec);
      EXPECT_EQ(std::string(17, '5'), p.DN) << "a full DN keeps its 17 characters";
    }
    close();
    EXPECT_TRUE(traced(c.lines)) << trace();
  }
}

TEST_F(UpslCopy, R50MakesTheAlertTable) {
  const struct {
    const char* what;
    std::string tables;
    MigrCode::MigrationStatus status;
    std::vector<unsigned long> alertPorts;
    std::vector<std::string> lines;
  } cases[] = {
      {"three ports", ports("MigrUPSL_UPTbl45V", {7, 8, 9}), MigrCode::migrStatOK, {7, 8, 9},
       {"Creating new table  with default record", "0 records migarted in the upTCATable",
        "2 records migarted in the upTCATable", "3 records migarted in the upTCATable table from VOZUR release 4.6 to 5.0"}},
      {"empty", "table MigrUPSL_UPTbl45V\n", MigrCode::migrStatOK, {},
       {"0 records migarted in the upTCATable table from VOZUR release 4.6 to 5.0"}},
      {"absent", "", MigrCode::migrStatOK, {}, {"isClassSchemaPresent returned false: UP_UPSL45V Table not found."}},
      {"other layout", "table MigrUPSL_UPTbl45V add=extra:UC\n" + rt::recLine({{"portId", "7"}}),
       MigrCode::migrStatFail, {},
       {"Migration failure for UP_UPSL table in MgchUpsl subsystem", "Layout of UP_UPSL IN THE OLD  DB DIFFERENT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build(c.tables);
    // Read before the step and compared after it, so the step may add the alert table but must
    // leave the user port table as it was.
    const int portsBefore = rt::tableState<MigrUPSL_UPTbl45V>(to);
    MgchUpslMigr_R46V_To_R50V step;
    EXPECT_EQ(c.status, step.migrationFunction(&from, &to));
    const std::vector<Port> got = upslt::portsOf<MigrupTCATable50V>(to);
    ASSERT_EQ(c.alertPorts.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(c.alertPorts[i], got[i].portId);
      EXPECT_EQ(2, got[i].tcaEn);
      EXPECT_EQ(1, got[i].lossThd);
      EXPECT_EQ(60, got[i].jittThd);
      EXPECT_EQ(400, got[i].dlyThd);
    }
    // The alert table exists after every case, including the absent and failed ones.
    EXPECT_NE(-1, rt::tableState<MigrupTCATable50V>(to)) << "made in any case";
    EXPECT_EQ(portsBefore, rt::tableState<MigrUPSL_UPTbl45V>(to)) << "the user ports stay";
    close();
    EXPECT_TRUE(traced(c.lines)) << trace();
    // Unlike the 5.1 step below, this step never traces the zero-records error, even for an empty
    // table.
    EXPECT_EQ(0, tracedTimes("   ERROR: 0 records found in old table"));
  }
}

TEST_F(UpslCopy, R51NormalisesTheCodec) {
  build("table MigrUPSL_UPTbl45V\n" + rt::recLine({{"portId", "1"}, {"isdnCdc", "0"}}) +
        rt::recLine({{"portId", "2"}, {"isdnCdc", "1"}}) + rt::recLine({{"portId", "3"}, {"isdnCdc", "2"}}) +
        rt::recLine({{"portId", "4"}, {"isdnCdc", "255"}}));
  MgchUpslMigr_R50V_To_R51V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  std::vector<int> codecs;
  for (const Port& p : upslt::portsOf<MigrUPSL_UPTbl51V>(to)) codecs.push_back(p.codec);
  EXPECT_EQ((std::vector<int>{0, 1, 0, 0}), codecs);
  close();
  // An empty table: the reserved slot counts in the new table.
  freshCase();
  build("table MigrUPSL_UPTbl45V\n");
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  close();
  // The zero and one-record lines come from the empty run; the total line still says 0.
  EXPECT_TRUE(traced({"   ERROR: 0 records found in old table", "   ERROR: 1 records  migrated to new table",
                      "0 records migarted in the UP_UPSL table from VOZUR release 5.0 to 5.1"}));
  EXPECT_EQ(0, tracedTimes("0 records migarted in the UP_UPSL fesko1"));
}

// Into 5.2: an RIDA node's ports above 64 move down by 56 from 5.1 (both
// tables), never from 4.4.07; the DN keeps 16 characters, svAtMgc is 1.
TEST_F(UpslCopy, Into52RenumbersRidaPorts) {
  // A 17-character DN; every 5.2 port must hold its first 16 characters.
  const std::string d17 = rt::quoted(std::string(17, 'd'));
  const struct {
    const char* what;
    bool from51;
    int shelfType;
    std::vector<unsigned long> expected;
    bool alertTable;
  } cases[] = {
      {"5.1 RIDA", true, 0x202C, {64, 9, 44}, true},
      {"5.1 Plon", true, 0x202A, {64, 65, 100}, true},
      {"5.1 Orva-V", true, 0x202B, {64, 65, 100}, true},
      {"4.4.07 RIDA", false, 0x202C, {64, 65, 100}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build(shelf(c.shelfType) + ports("MigrUPSL_UPTbl51V", {64, 65, 100}, {{"DN", d17}, {"isdnCdc", "2"}}) +
          (c.from51 ? alerts({64, 65, 100}) : ""));
    MgchUpslMigr_R51V_To_R52V step51;
    MgchUpslMigr_R4407V_To_R52V step4407;
    // Binds either step to one MigrCode reference, so the rest of the loop runs the same way for
    // both.
    MigrCode& step = c.from51 ? static_cast<MigrCode&>(step51) : step4407;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    EXPECT_EQ(c.expected, upslt::portIds<MigrUPSL_UPTbl52V>(to));
    for (const Port& p : upslt::portsOf<MigrUPSL_UPTbl52V>(to)) {
      EXPECT_EQ(std::string(16, 'd'), p.DN);
      // Codec 2 from the source becomes 0 in 5.2.
      EXPECT_EQ(0, p.codec);
      EXPECT_EQ(1, p.svAtMgc);
    }
    if (c.alertTable) {
      EXPECT_EQ(c.expected, upslt::portIds<MigrupTCATable50V>(to));
    } else {
      EXPECT_EQ(-1, rt::tableState<MigrupTCATable50V>(to));
    }
    close();
    if (c.shelfType == 0x202C && c.from51) {
      // Three shelf queries on the RIDA case from 5.1: once for the guard and once for each table
      // that is renumbered.
      EXPECT_EQ(3, tracedTimes("Host Shelf Type 0x202c")) << "the guard and each table ask";
      EXPECT_TRUE(traced({"3 records migarted in the upTCATable table from VOZUR release 5.1 to 5.2"}));
    }
    if (!c.from51) {
      // The 4.4.07 step traces its total under the release text that the test expects.
      EXPECT_TRUE(traced({"3 records migarted in the UP_UPSL table from VOZUR release 5.0 to 5.1"}));
    }
  }
}

// Into 5.3: on a shelf of type 0x202C the ports above 8 move up by 8.
TEST_F(UpslCopy, Into53RenumbersOnTheRidaShelf) {
  const struct {
    const char* what;
    int shelfType;  // -1: no shelf table
    std::vector<unsigned long> expected;
    std::string shelfLine;
  } cases[] = {
      {"8236", 0x202C, {8, 17, 108}, "getActualShelfType is 8236"},
      {"8234", 0x202A, {8, 9, 100}, "getActualShelfType is 8234"},
      {"none", -1, {8, 9, 100}, "getActualShelfType, other types"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build((c.shelfType < 0 ? "" : shelf(c.shelfType)) + ports("MigrUPSL_UPTbl52V", {8, 9, 100}, {{"svAtMgc", "2"}}) +
          alerts({8, 9, 100}));
    MgchUpslMigr_R52V_To_R53V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    EXPECT_EQ(c.expected, upslt::portIds<MigrUPSL_UPTbl53V>(to));
    EXPECT_EQ(c.expected, upslt::portIds<MigrupTCATable50V>(to));
    // svAtMgc 2 on the source becomes 1 on every 5.3 port.
    for (const Port& p : upslt::portsOf<MigrUPSL_UPTbl53V>(to)) EXPECT_EQ(1, p.svAtMgc);
    close();
    // The shelf line appears twice, matching the two tables whose ids are renumbered the same way.
    EXPECT_EQ(2, tracedTimes(c.shelfLine));
    EXPECT_TRUE(traced({"3 records migarted in the UP_UPSL table from VOZUR release 5.2 to 5.3",
                        "3 records migarted in the upTCATable table from VOZUR release 5.1 to 5.2"}));
  }
}

// Both steps into 5.7.01 give the same table; only their lines differ.
TEST_F(UpslCopy, Into5701BothStepsAlike) {
  // A 0x202C shelf stored in the "MigrShelfR5601" layout; both steps still trace "other types",
  // and neither renumbers 9 or 70.
  const std::string input = shelf(0x202C, "MigrShelfR5601") +
                            ports("MigrUPSL_UPTbl53V", {9, 70}, {{"svAtMgc", "2"}, {"isdnCdc", "3"}});
  std::vector<std::vector<Port>> results;
  for (bool from57 : {true, false}) {
    SCOPED_TRACE(from57 ? "5.7" : "5.6.02");
    freshCase();
    build(input);
    MgchUpslMigr_R57V_To_R5701V step57;
    MgchUpslMigr_R5602V_To_R5701V step5602;
    MigrCode& step = from57 ? static_cast<MigrCode&>(step57) : step5602;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    // Results are kept across the two runs so the tables can be compared field by field below.
    results.push_back(upslt::portsOf<MigrUPSL_UPTbl5701V>(to));
    close();
    const std::string releases = from57 ? "5.7 to 5.7.01" : "5.6.02 to 5.7.01";
    EXPECT_TRUE(traced({"RIDA's database, normal mgch_upsl mig continue",
                        " migarte the UP_UPSL table from VOZUR release " + releases,
                        "getActualShelfType, other types",
                        "2 records migarted in the UP_UPSL table from VOZUR release " + releases}));
  }
  ASSERT_EQ(2u, results[0].size());
  for (std::size_t i = 0; i < 2; ++i) {
    const Port& a = results[0][i];
    const Port& b = results[1][i];
    EXPECT_EQ(i == 0 ? 9u : 70u, a.portId);
    // svAtMgc 2 is kept here, ReSrv starts empty, and codec 3 becomes 0.
    EXPECT_EQ(2, a.svAtMgc);
    EXPECT_EQ("", a.ReSrv);
    EXPECT_EQ(0, a.codec);
    EXPECT_EQ(a.portId, b.portId);
    EXPECT_EQ(a.svAtMgc, b.svAtMgc);
    EXPECT_EQ(a.codec, b.codec);
    EXPECT_EQ(a.ReSrv, b.ReSrv);
  }
}

}  // namespace
