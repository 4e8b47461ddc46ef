// The consistency checks of the MgchUpsl steps: the range rules of each
// release, their lines, the counts of the result lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rules/upsl/MgchUpslMigr_R34V_To_R35V.h"
#include "rules/upsl/MgchUpslMigr_R35V_To_R36V.h"
#include "rules/upsl/MgchUpslMigr_R37V_To_R40V.h"
#include "rules/upsl/MgchUpslMigr_R41V_To_R42V.h"
#include "rules/upsl/MgchUpslMigr_R42V_To_R43V.h"
#include "rules/upsl/MgchUpslMigr_R43V_To_R44V.h"
#include "rules/upsl/MgchUpslMigr_R44V_To_R45V.h"
#include "rules/upsl/MgchUpslMigr_R46V_To_R50V.h"
#include "rules/upsl/MgchUpslMigr_R50V_To_R51V.h"
#include "rules/upsl/MgchUpslMigr_R51V_To_R52V.h"
#include "rules/upsl/MgchUpslMigr_R52V_To_R53V.h"
#include "rules/upsl/MgchUpslMigr_To_R5701V.h"
#include "unit/rules/upsl/upsl_step_support.h"

namespace {

using upslt::ports;

// Runs each MgchUpsl step's consistencyCheckFunction on a target database built from text and
// compares the returned status and the traced lines. make turns a step type into a no-argument
// factory, so a case table can hold the step to run and a new step object is created for each
// case. Each case calls freshCase, builds the tables, runs the check on &to, and closes before
// reading the trace. The result line "  N out of M records" counts the records that passed, with a
// separate line for the alert table when a step also checks it.
template <class Step>
std::unique_ptr<MigrCode> make() {
  return std::make_unique<Step>();
}

// One table case: the step to check, the port layout to build, the field changes that spoil an
// otherwise sound port, and what the check must report.
struct CheckCase {
  const char* what;
  // Filled with a make instantiation, so each case gets a new step object.
  std::unique_ptr<MigrCode> (*step)();
  const char* className;  // the checked layout of "UPSL_UP"
  // Applied to the sound port with id 1; an empty list leaves the port sound.
  std::vector<rt::FieldValue> changes;
  // Chooses both the expected status and whether the result line counts 1 or 0 of 1.
  bool valid;
  // Empty for the silent cases, which fail without a message of their own.
  std::vector<std::string> lines;  // the message lines, in order
};

// The tail of every result line for the user port table; the count in front is prepended per case.
const std::string ok = " consistency checked OK in UP_UPSL table";

class UpslCheck : public upslt::UpslSteps {};

// One port, sound but for the changes: valid or not, with its lines before
// the result line.
TEST_F(UpslCheck, RangeRulesOfEachRelease) {
  // Each name is the release the step migrates into; the step itself is created only when the case
  // calls it.
  const auto r35 = make<MgchUpslMigr_R34V_To_R35V>;
  const auto r36 = make<MgchUpslMigr_R35V_To_R36V>;
  const auto r40 = make<MgchUpslMigr_R37V_To_R40V>;
  const auto r42 = make<MgchUpslMigr_R41V_To_R42V>;
  const auto r43 = make<MgchUpslMigr_R42V_To_R43V>;
  const auto r45 = make<MgchUpslMigr_R44V_To_R45V>;
  const auto r51 = make<MgchUpslMigr_R50V_To_R51V>;
  const auto r52 = make<MgchUpslMigr_R51V_To_R52V>;
  const auto r53 = make<MgchUpslMigr_R52V_To_R53V>;
  const auto r5701 = make<MgchUpslMigr_R57V_To_R5701V>;
  // Shared by three cases: 4.2 and 4.5 accept a type 4 port with imp 0 and clipMod 0, while 5.1
  // rejects it with "imp error".
  const std::vector<rt::FieldValue> type4imp0 = {{"upType", "4"}, {"imp", "0"}, {"clipMod", "0"}};
  // The cases set bounds from both sides: txGain passes at -14 and fails at -15 and 7; PtDscp
  // passes from -1 to 63 and fails at -2 and 64; PtPbit passes from -1 to 7 and fails at 8;
  // clipMod 257 passes in 4.2 but fails in 4.3, and 0 and 128 fail in 4.2.
  const CheckCase cases[] = {
      {"3.5 adSt 2 silent", r35, "MigrUPSL_UPTbl35V", {{"adSt", "2"}}, false, {}},
      {"3.5 sound", r35, "MigrUPSL_UPTbl35V", {}, true, {}},
      {"3.6 imp 12 silent", r36, "MigrUPSL_UPTbl36V", {{"imp", "12"}}, false, {}},
      {"4.0 imp 12", r40, "MigrUPSL_UPTbl40V", {{"imp", "12"}}, true, {}},
      {"4.0 imp 16", r40, "MigrUPSL_UPTbl40V", {{"imp", "16"}}, false, {}},
      {"4.2 clipMod 257", r42, "MigrUPSL_UPTbl42V", {{"clipMod", "257"}}, true, {}},
      {"4.2 clipMod 128", r42, "MigrUPSL_UPTbl42V", {{"clipMod", "128"}}, false, {}},
      {"4.2 clipMod 0", r42, "MigrUPSL_UPTbl42V", {{"clipMod", "0"}}, false, {}},
      {"4.3 clipMod 257", r43, "MigrUPSL_UPTbl43V", {{"clipMod", "257"}}, false, {}},
      {"4.3 gains -14 and 6", r43, "MigrUPSL_UPTbl43V", {{"txGain", "-14"}, {"rxGain", "6"}}, true, {}},
      {"4.3 txGain -15", r43, "MigrUPSL_UPTbl43V", {{"txGain", "-15"}}, false, {"txGain error"}},
      {"4.3 txGain 7", r43, "MigrUPSL_UPTbl43V", {{"txGain", "7"}}, false, {"txGain error"}},
      {"4.3 rxGain 7", r43, "MigrUPSL_UPTbl43V", {{"rxGain", "7"}}, false, {"rxGain error"}},
      {"4.3 meter 3 silent", r43, "MigrUPSL_UPTbl43V", {{"meter", "3"}}, false, {}},
      {"4.5 isdnCdc 2", r45, "MigrUPSL_UPTbl45V", {{"isdnCdc", "2"}}, false, {"isdnCodec error"}},
      {"3.6 type 4, imp 0", r36, "MigrUPSL_UPTbl36V", {{"upType", "4"}, {"imp", "0"}}, true, {}},
      {"4.2 type 4, imp 0, clipMod 0", r42, "MigrUPSL_UPTbl42V", type4imp0, true, {}},
      {"4.5 type 4, imp 0, clipMod 0", r45, "MigrUPSL_UPTbl45V", type4imp0, true, {}},
      {"5.1 type 4, imp 0, clipMod 0", r51, "MigrUPSL_UPTbl51V", type4imp0, false, {"imp error"}},
      {"5.1 imp 33", r51, "MigrUPSL_UPTbl51V", {{"imp", "33"}}, false, {"imp error"}},
      {"5.1 type 4, l1Act 2, pktSw 2", r51, "MigrUPSL_UPTbl51V", {{"upType", "4"}, {"l1Act", "2"}, {"pktSw", "2"}},
       false, {"l1act error", "pktsw error"}},
      {"4.3 upType 5, adSt 2", r43, "MigrUPSL_UPTbl43V", {{"upType", "5"}, {"adSt", "2"}}, false,
       {"adst error", "uptype error"}},
      {"5.1 dscp -1, pbit 7", r51, "MigrUPSL_UPTbl51V", {{"PtDscp", "-1"}, {"PtPbit", "7"}}, true, {}},
      {"5.1 dscp 63, pbit -1", r51, "MigrUPSL_UPTbl51V", {{"PtDscp", "63"}, {"PtPbit", "-1"}}, true, {}},
      {"4.0 dscp 64", r40, "MigrUPSL_UPTbl40V", {{"PtDscp", "64"}}, false, {"dscp error"}},
      {"5.1 dscp -2, pbit 8", r51, "MigrUPSL_UPTbl51V", {{"PtDscp", "-2"}, {"PtPbit", "8"}}, false,
       {"dscp error", "pbit error"}},
      {"5.2 svAtMgc 3", r52, "MigrUPSL_UPTbl52V", {{"svAtMgc", "3"}}, false, {"svAtMgc error"}},
      {"5.3 svAtMgc 2", r53, "MigrUPSL_UPTbl53V", {{"svAtMgc", "2"}}, true, {}},
      {"5.7.01 svAtMgc 0", r5701, "MigrUPSL_UPTbl5701V", {{"svAtMgc", "0"}}, false, {"svAtMgc error"}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    // One sound port with id 1 in the case's layout, built next to an empty MigrupTCATable50V
    // table.
    build(ports(c.className, {1}, c.changes) + ports("MigrupTCATable50V", {}));
    const std::unique_ptr<MigrCode> step = c.step();
    // The check reads only the target database.
    EXPECT_EQ(c.valid ? MigrCode::migrStatOK : MigrCode::migrStatFail, step->consistencyCheckFunction(&to));
    close();
    std::vector<std::string> lines = c.lines;
    // With one record the result line is either "  1 out of 1 records" or "  0 out of 1 records",
    // followed by ok.
    lines.push_back(std::string(c.valid ? "  1 out of 1 records" : "  0 out of 1 records") + ok);
    EXPECT_TRUE(traced(lines)) << trace();
    // The result line must appear exactly once, not once per rule.
    EXPECT_EQ(1, tracedTimes(lines.back()));
    // No message but the expected ones.
    for (const char* message : {"adst error", "uptype error", "imp error", "dscp error", "svAtMgc error"}) {
      // Counts how often the message occurs in the case's own list, which is 0 or 1 in this table.
      int expected = 0;
      for (const std::string& l : c.lines) expected += l == message;
      EXPECT_EQ(expected, tracedTimes(message)) << message;
    }
  }
}

// Validity is per record: of (sound, bad, sound) two count.
TEST_F(UpslCheck, EveryRecordCountsOnItsOwn) {
  // Ports 1 and 3 are sound and port 2 has adSt 2, so the step fails overall while still counting
  // 2 of 3.
  build(ports("MigrUPSL_UPTbl43V", {1}) + rt::recLine(upslt::soundPort("MigrUPSL_UPTbl43V", 2), {{"adSt", "2"}}) +
        rt::recLine(upslt::soundPort("MigrUPSL_UPTbl43V", 3)));
  MgchUpslMigr_R42V_To_R43V step;
  EXPECT_EQ(MigrCode::migrStatFail, step.consistencyCheckFunction(&to));
  close();
  EXPECT_TRUE(traced({"adst error", "  2 out of 3 records" + ok}));
}

// Thresholds of the alert table checked by the 4.6 to 5.0 step: lossThd passes at 100 and fails at
// 101, tcaEn passes at 1 and fails at 0 and 3; when both fail, the tcaEn line comes first.
TEST_F(UpslCheck, AlertThresholds) {
  const struct {
    std::vector<rt::FieldValue> changes;
    bool valid;
    std::vector<std::string> lines;
  } cases[] = {
      {{{"lossThd", "100"}, {"tcaEn", "1"}}, true, {}},
      {{{"lossThd", "101"}}, false, {"lossThd consistency check failure"}},
      {{{"tcaEn", "0"}}, false, {"tcaEn consistency check failure"}},
      {{{"tcaEn", "3"}, {"lossThd", "200"}}, false,
       {"tcaEn consistency check failure", "lossThd consistency check failure"}},
  };
  for (const auto& c : cases) {
    freshCase();
    build(upslt::alerts({1}, c.changes));
    MgchUpslMigr_R46V_To_R50V step;
    EXPECT_EQ(c.valid ? MigrCode::migrStatOK : MigrCode::migrStatFail, step.consistencyCheckFunction(&to));
    close();
    std::vector<std::string> lines = c.lines;
    lines.push_back(std::string(c.valid ? "  1" : "  0") + " out of 1 records consistency checked OK in upTCATable table");
    EXPECT_TRUE(traced(lines)) << trace();
  }
}

// 5.1 to 5.2 carries the counts from the ports into the alerts.
TEST_F(UpslCheck, R52CountsBothTables) {
  // Three ports and alerts for ports 1 and 2; the alert line counts the three carried ports plus
  // the two alerts, 5 in all, and a bad port 3 lowers both counts by one, to 2 of 3 and 4 of 5.
  for (bool badPort : {false, true}) {
    SCOPED_TRACE(badPort ? "one bad port" : "all sound");
    freshCase();
    build(ports("MigrUPSL_UPTbl52V", {1, 2}) +
          rt::recLine(upslt::soundPort("MigrUPSL_UPTbl52V", 3), {{"adSt", badPort ? "2" : "0"}}) +
          upslt::alerts({1, 2}));
    MgchUpslMigr_R51V_To_R52V step;
    EXPECT_EQ(badPort ? MigrCode::migrStatFail : MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
    close();
    EXPECT_TRUE(traced({(badPort ? "  2 out of 3 records" : "  3 out of 3 records") + ok,
                        std::string(badPort ? "  4" : "  5") +
                            " out of 5 records consistency checked OK in upTCATable table"}))
        << trace();
  }
}

// Without a table a check counts 0 of 0 and passes; the log-only step says so.
TEST_F(UpslCheck, AbsentTableAndLogOnlyCheck) {
  // No tables at all: the 5.1 check counts 0 of 0 and returns OK, and the 4.4 check only traces
  // its line.
  build("");
  MgchUpslMigr_R50V_To_R51V step51;
  EXPECT_EQ(MigrCode::migrStatOK, step51.consistencyCheckFunction(&to));
  MgchUpslMigr_R43V_To_R44V step44;
  EXPECT_EQ(MigrCode::migrStatOK, step44.consistencyCheckFunction(&to));
  close();
  EXPECT_TRUE(traced({"  0 out of 0 records" + ok,
                      "Do nothing for consistency checking when migrate the UP_UPSL table from VOZUR release4.3 to 4.4"}));
}

}  // namespace
