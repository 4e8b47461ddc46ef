// The MgchMgsl steps from 5.1 and 4.4.07 to 5.5 on containers the fixture
// library writes: the product guard on each, the field rules and checks of
// one step per test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "rules/mgsl/MgchMgslMigr_R52V_To_R53V.h"
#include "rules/mgsl/MgchMgslMigr_R53V_To_R5301V.h"
#include "rules/mgsl/MgchMgslMigr_R53V_To_R54V.h"
#include "rules/mgsl/MgchMgslMigr_R54V_To_R55V.h"
#include "rules/mgsl/MgchMgslMigr_To_R52V.h"
#include "rules/mgsl/MgslRecords.h"
#include "unit/rules/mgsl/mgsl_step_support.h"

namespace {

using namespace mgslt;

// A sound media-gateway interface record from 5.1 on.
const std::vector<rt::FieldValue> soundMgi51 = {
    {"MGIId", "1"},        {"mgcType", "5"},         {"MGIPort", "2000"}, {"MGMType", "2"},
    {"MGDName", rt::quoted("localhost")}, {"MGSVCRF", "1"}, {"MGPName", rt::quoted("AGW")}, {"ESAMGC", "2"}};

// A sound MEGACO extension record from 5.1 on.
const std::vector<rt::FieldValue> soundExt51 = {
    {"MGIId", "1"},    {"TmFmtTp", "1"},  {"PtFmtS", rt::quoted("AL")}, {"TMAX", "2000"}, {"MNWDLY", "200"},
    {"MAXRtr", "8"},   {"RlsType", "1"},  {"ActHbMd", "2"},  {"ActHbTm", "10"}, {"PsvHbMd", "1"},
    {"PsvHbTm", "10"}, {"RTRMD", "1"},    {"RTRTM", "200"},  {"MWDly", "5"},    {"PrvRSP", "1000"},
    {"PldType", "101"}, {"Process", "1"}, {"StTimer", "30"}, {"LTimer", "20"},  {"STimer", "5"}};

std::string shelf(int type) { return table("MigrShelfR33", {{"Type", std::to_string(type)}}); }
const std::string rida = shelf(0x202C);

// The names of the table files of a container's "dm" directory.
std::set<std::string> tableFiles(const std::string& container) {
  // A set, so the comparison in GuardLeavesOtherDatabasesAlone ignores directory order and sees
  // only which table files exist.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(container + "/dm"))
    names.insert(entry.path().filename().string());
  return names;
}

std::uint32_t reclen(const std::string& container, const char* table) {
  // Reads the whole table file and takes the record length from its header, so a test can check
  // the layout a step wrote even when the table holds no records.
  return rt::tableHeader(dbt::readFile(container + "/dm/" + table)).reclen;
}

// Adds nothing to MgslSteps, so these tests share its from and to databases and its freshCase,
// build, close and trace helpers under one suite name.
class MgslStepsFrom51 : public MgslSteps {};

// Expected trace lines that expectTrace matches against the steps' log, so spacing and spelling
// must stay as the steps write them, such as the two leading spaces of the count lines.
const char* const plon = "plon's database";
const char* const others = "orva-v's db";
const char* const ignore = "ignore mgsl migration for db without mgsl sub-system";
const char* const noCheck = "we are in nt keldo, and for orva-v db, need no consistency check";
const char* const ridaLine = "RIDA's database, normal mgch_mgsl mig continue";
// Count lines of the extension table's check: OK with 0 or 1 records, or the failure line when the
// single record breaks a rule.
const char* const extOk0 = "  0 out of 0 records consistency checked OK in MGSLMGIExtTbl table";
const char* const extOk1 = "  1 out of 1 records consistency checked OK in MGSLMGIExtTbl table";
const char* const extFailed1 = "  0 out of 1 records consistency checked failed in MGSLMGIExtTbl table";

// A database without the application's tables is left alone, whatever the
// step, when it is not an RIDA one; its check passes.
TEST_F(MgslStepsFrom51, GuardLeavesOtherDatabasesAlone) {
  // Each case pairs a shelf with a step factory. The factory is a std::function so one loop can
  // build steps of different classes and own them through a unique_ptr of the MigrCode base. An
  // empty shelf string builds no shelf table, and the expected lines show it takes the same path
  // as 0x202B.
  const struct {
    const char* what;
    std::string shelf;
    std::function<MigrCode*()> step;
    std::vector<std::string> lines;
  } cases[] = {
      {"5.2 to 5.3, Plon", shelf(0x202A), [] { return new MgchMgslMigr_R52V_To_R53V; }, {plon, ignore}},
      {"5.3.01 to 5.4, Plon", shelf(0x202A), [] { return new MgchMgslMigr_R53V_To_R54V; }, {plon, ignore}},
      {"5.4 to 5.5, Plon", shelf(0x202A), [] { return new MgchMgslMigr_R54V_To_R55V; }, {plon, ignore}},
      {"5.1 to 5.2, 0x202B", shelf(0x202B), [] { return new MgchMgslMigr_R51V_To_R52V; }, {others, ignore}},
      {"4.4.07 to 5.2, no shelf", "", [] { return new MgchMgslMigr_R4407V_To_R52V; }, {others, ignore}},
      {"5.2 to 5.3, 0x202B", shelf(0x202B), [] { return new MgchMgslMigr_R52V_To_R53V; }, {others, ignore}},
      {"5.3.01 to 5.4, no shelf", "", [] { return new MgchMgslMigr_R53V_To_R54V; }, {others, ignore}},
      {"5.4 to 5.5, 0x202B", shelf(0x202B), [] { return new MgchMgslMigr_R54V_To_R55V; }, {others, ignore}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Called on every pass so no case sees the databases or trace left by the one before.
    freshCase();
    // An old-layout table of the application that no step here reads.
    build(c.shelf + table("MigrMGSLSGITbl50V", {{"SGIId", "3"}}));
    // Taken before the step runs and compared after close, so any table file the step creates or
    // removes in "t" fails the case.
    const std::set<std::string> before = tableFiles("t");
    std::unique_ptr<MigrCode> step(c.step());
    EXPECT_EQ(MigrCode::migrStatOK, step->migrationFunction(&from, &to));
    EXPECT_EQ(MigrCode::migrStatOK, step->consistencyCheckFunction(&to));
    // The SGI table still holds its one record after both migration and check, so the guard
    // neither dropped nor rewrote it.
    EXPECT_EQ(1, rt::tableState<MigrMGSLSGITbl50V>(to));
    close();
    EXPECT_EQ(before, tableFiles("t"));
    // Every case also logs noCheck from its check, so it is appended here rather than repeated per
    // case, while the absent list proves no migration line appears.
    std::vector<std::string> lines = c.lines;
    lines.push_back(noCheck);
    expectTrace(lines, {"Start to Migrate", "migarte"});
  }
}

// A Plon database without the extension table gets every table of 5.2,
// empty; with it, it is migrated like an RIDA one. An RIDA database without
// it gets the empty 5.2 table.
TEST_F(MgslStepsFrom51, StepsTo52CreateOrMigrate) {
  // ext, mgi and mgiList hold the expected tableState of the 5.2 extension, interface and
  // interface-list tables. In these cases 0 goes with a table created empty, 1 with one migrated
  // record, and -1 with a table the step does not create.
  const struct {
    const char* what;
    std::string tables;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
    int ext, mgi, mgiList;  // tableState of the 5.2 tables
  } cases[] = {
      {"Plon without tables", shelf(0x202A),
       {"Host Shelf Type 0x202a", plon, "this is R52, so create all Mgch tables", extOk0},
       {"migarte", "Start to Migrate"}, 0, 0, 0},
      {"Plon with the extension table", shelf(0x202A) + table("MigrMGSLMGIExtTbl51V", soundExt51),
       {plon, " migarte the MGSLMGIExtTbl  from VOZUR release 5.1v to 5.2v",
        "Start to Migrate MGSLMGIExtTbl from MGSLMGIExtTbl51V to MGSLMGIExtTbl52V", extOk1},
       {"create all", "records migarted"}, 1, -1, -1},
      {"RIDA without tables", rida,
       {"Host Shelf Type 0x202c", ridaLine, " migarte the MGSLMGIExtTbl  from VOZUR release 5.1v to 5.2v",
        "Start to Migrate MGSLMGIExtTbl from MGSLMGIExtTbl51V to MGSLMGIExtTbl52V",
        "isClassSchemaPresent returned false: MGSLMGIExtTbl not found.", extOk0},
       {"create all"}, 0, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    // c.tables alone decides the branch. Plon without the extension table creates all tables. Plon
    // with it and RIDA both migrate the extension table. RIDA without it logs the missing schema
    // and still ends with the table empty.
    build(c.tables);
    MgchMgslMigr_R51V_To_R52V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
    EXPECT_EQ(c.ext, rt::tableState<MigrMGSLMGIExtTbl52V>(to));
    EXPECT_EQ(c.mgi, rt::tableState<MigrMGIMGSLTbl51V>(to));
    EXPECT_EQ(c.mgiList, rt::tableState<MigrMGSLMGITbl35V>(to));
    close();
    expectTrace(c.lines, c.absent);
    // Checked on the file after close: the extension table has the same record length in all three
    // cases, whether it was created empty or migrated.
    EXPECT_EQ(348u, reclen("t", "MGSL_MGIExt"));
    // Only the create-all branch writes the interface tables, so their record lengths are checked
    // only when mgi is 0.
    if (c.mgi == 0) {
      EXPECT_EQ(464u, reclen("t", "MGSL_MGIInfo"));
      EXPECT_EQ(12u, reclen("t", "MGSL_MGI"));
    }
  }
}

// Both steps to 5.2: the release type in range, the IP mode 2, the DHCP
// option empty, the rest kept; no count line. Each states its announcement.
TEST_F(MgslStepsFrom51, StepsTo52FieldRules) {
  // A 60-character PtFmtS and StTimer 0 are set so the migrated record proves both are carried
  // over unchanged, the pattern at its full length.
  const std::string pattern60(60, 'p');
  // RlsType cases: 1 and 2 stay, while 0 and 3 fall outside and come out as 1; for example "3"
  // migrates to 1.
  const struct {
    const char* rlsType;
    d_UShort newRlsType;
  } types[] = {{"0", 1}, {"3", 1}, {"1", 1}, {"2", 2}};
  // Both steps to 5.2 get the same inputs and the same field rules; only their announcement line
  // in the trace differs.
  for (bool from4407 : {false, true}) {
    for (const auto& t : types) {
      SCOPED_TRACE(std::string(from4407 ? "4.4.07 " : "5.1 ") + t.rlsType);
      freshCase();
      build(rida + table("MigrMGSLMGIExtTbl51V", soundExt51,
                         {{"RlsType", t.rlsType}, {"StTimer", "0"}, {"PtFmtS", rt::quoted(pattern60)}}));
      // The static_cast gives both branches of the conditional one pointer type, since the two
      // step classes share only MigrCode.
      std::unique_ptr<MigrCode> step(from4407 ? static_cast<MigrCode*>(new MgchMgslMigr_R4407V_To_R52V)
                                              : new MgchMgslMigr_R51V_To_R52V);
      EXPECT_EQ(MigrCode::migrStatOK, step->migrationFunction(&from, &to));
      firstOf<MigrMGSLMGIExtTbl52V>(to, [&](const MigrMGSLMGIExtTbl52V& r) {
        EXPECT_EQ(t.newRlsType, r.get_RlsType());
        EXPECT_EQ(2u, r.get_IPMode());
        // DhcpOpt is read as 65 raw bytes, so every byte of the field must be zero, not just the
        // first.
        EXPECT_EQ(std::string(65, '\0'), std::string(r.get_DhcpOpt(), 65));
        EXPECT_EQ(0u, r.get_StTimer());
        EXPECT_EQ(pattern60, r.get_PtFmtS());
        // PldType 101 comes straight from soundExt51, showing the untouched fields are kept.
        EXPECT_EQ(101u, r.get_PldType());
      });
      EXPECT_EQ(MigrCode::migrStatOK, step->consistencyCheckFunction(&to));
      close();
      // For these two steps the absent list requires no "records migarted" count line and no ERROR
      // at all.
      expectTrace({from4407 ? " migarte the MGSLMGIExtTbl  from VOZUR release 4.4.07v to 5.2v"
                            : " migarte the MGSLMGIExtTbl  from VOZUR release 5.1v to 5.2v",
                   extOk1},
                  {"records migarted", "ERROR"});
    }
  }
}

// The checks to 5.2 and 5.3 over a table of another layout, and over values
// out of range.
TEST_F(MgslStepsFrom51, ChecksOfTheExtensionTable) {
  // Each case builds only the table under test, with no shelf and no migration run first, so
  // consistencyCheckFunction reads tables written straight by the fixture.
  const struct {
    const char* what;
    std::function<MigrCode*()> step;
    std::string tables;
    std::vector<std::string> lines;
  } cases[] = {
      {"5.2, another layout", [] { return new MgchMgslMigr_R4407V_To_R52V; },
       table("MigrMGSLMGIExtTbl51V", soundExt51),
       {"Consistency check failure for MGSLMGIExt table ", "Layout of MGSLMGIExt different "}},
      {"5.3, TMAX 999", [] { return new MgchMgslMigr_R52V_To_R53V; },
       table("MigrMGSLMGIExtTbl53V", soundExt51, {{"TMAX", "999"}}), {extFailed1}},
      {"5.3, PldType 128", [] { return new MgchMgslMigr_R52V_To_R53V; },
       table("MigrMGSLMGIExtTbl53V", soundExt51, {{"PldType", "128"}}), {extFailed1}},
      {"5.3, empty pattern", [] { return new MgchMgslMigr_R52V_To_R53V; },
       table("MigrMGSLMGIExtTbl53V", soundExt51, {{"PtFmtS", rt::quoted("")}}), {extFailed1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build(c.tables);
    std::unique_ptr<MigrCode> step(c.step());
    // Every case must fail the check. Its lines show which rule caught it: the layout check for
    // 5.2, and the count line for each out-of-range 5.3 value (TMAX 999, PldType 128, an empty
    // pattern).
    EXPECT_EQ(MigrCode::migrStatFail, step->consistencyCheckFunction(&to));
    close();
    expectTrace(c.lines);
  }
}

// 5.2 to 5.3: the release type in range, the IP mode and the DHCP option
// back to their defaults, the count line. 5.3 to 5.3.01 does nothing.
TEST_F(MgslStepsFrom51, R52ResetsTheNewFields) {
  // The 5.2 record carries an out-of-range RlsType and non-default IPMode and DhcpOpt, so each
  // reset is visible in the 5.3 record.
  build(rida + table("MigrMGSLMGIExtTbl52V", soundExt51,
                     {{"RlsType", "3"}, {"IPMode", "1"}, {"DhcpOpt", rt::quoted("opt")}}));
  MgchMgslMigr_R52V_To_R53V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  firstOf<MigrMGSLMGIExtTbl53V>(to, [](const MigrMGSLMGIExtTbl53V& r) {
    // RlsType 3 comes out as 1, IPMode back to 2 and DhcpOpt all zero bytes, while TMAX 2000 shows
    // the other fields are kept.
    EXPECT_EQ(1u, r.get_RlsType());
    EXPECT_EQ(2u, r.get_IPMode());
    EXPECT_EQ(std::string(65, '\0'), std::string(r.get_DhcpOpt(), 65));
    EXPECT_EQ(2000u, r.get_TMAX());
  });
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  // Unlike the steps to 5.2, this step logs a count of migrated records before the check line.
  expectTrace({ridaLine, " migarte the MGSLMGIExtTbl  from VOZUR release 5.2v to 5.3v",
               "Start to Migrate MGSLMGIExtTbl from MGSLMGIExtTbl52V to MGSLMGIExtTbl53V",
               "1 records migarted in the MGSLMGIExtTbl  from VOZUR R5.2V to R5.3V", extOk1});
}

TEST_F(MgslStepsFrom51, R53To5301TouchesNothing) {
  build(rida + table("MigrMGSLMGIExtTbl53V", soundExt51));
  // Read before the step runs, so any line the step adds makes the two strings differ.
  const std::string traceBefore = trace();
  MgchMgslMigr_R53V_To_R5301V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  EXPECT_EQ(traceBefore, trace());
  // Each table file of "f" must read the same in "t" after close; the streamed name tells which
  // file differs.
  for (const std::string& name : tableFiles("f"))
    EXPECT_EQ(dbt::readFile("f/dm/" + name), dbt::readFile("t/dm/" + name)) << name;
}

// 5.3.01 to 5.4: the ports, the service change and ESA flags come into
// range; the IP mode comes from the extension record, which loses it.
TEST_F(MgslStepsFrom51, R5301MovesTheIpMode) {
  // Flag cases: MGSVCRF outside 1..2 becomes 1 and ESAMGC outside 1..2 becomes 2, while 1 and 2
  // stay as they are; for example "3"/"7" gives 1/2.
  const struct {
    const char* svcrf;
    const char* esa;
    d_UShort newSvcrf;
    d_Octet newEsa;
  } flags[] = {{"0", "0", 1, 2}, {"3", "7", 1, 2}, {"1", "1", 1, 1}, {"2", "2", 2, 2}};
  for (const auto& f : flags) {
    SCOPED_TRACE(std::string(f.svcrf) + "/" + f.esa);
    freshCase();
    // The ports cover both ends: priPort 0 and secPort 65535 both become 2944, while 5060 and 7
    // stay. The 255-character domain name shows nothing is cut.
    build(rida +
          table("MigrMGIMGSLTbl51V", soundMgi51,
                {{"priPort", "0"}, {"secPort", "65535"}, {"thiPort", "5060"}, {"quaPort", "7"}, {"quaIP", "9"},
                 {"MGSVCRF", f.svcrf}, {"ESAMGC", f.esa}, {"MGDName", rt::quoted(std::string(255, 'd'))}}) +
          table("MigrMGSLMGIExtTbl53V", soundExt51, {{"IPMode", "1"}, {"RlsType", "0"}}));
    MgchMgslMigr_R53V_To_R54V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    firstOf<MigrMGIMGSLTbl54V>(to, [&](const MigrMGIMGSLTbl54V& r) {
      EXPECT_EQ(2944u, r.get_priPort());
      EXPECT_EQ(2944u, r.get_secPort());
      EXPECT_EQ(5060u, r.get_thiPort());
      EXPECT_EQ(7u, r.get_quaPort());
      EXPECT_EQ(f.newSvcrf, r.get_MGSVCRF());
      EXPECT_EQ(f.newEsa, r.get_ESAMGC());
      EXPECT_EQ(1u, r.get_IPMode());
      EXPECT_EQ(std::string(255, 'd'), r.get_MGDName());
      EXPECT_STREQ("AGW", r.get_MGPName());
    });
    firstOf<MigrMGSLMGIExtTbl54V>(to, [](const MigrMGSLMGIExtTbl54V& r) { EXPECT_EQ(1u, r.get_RlsType()); });
    EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
    close();
    // The trace gives the old and new ports and the quaIP, and the interface table's count line
    // comes before the extension table's.
    expectTrace({ridaLine, " migarte the MGSLMGIExtTbl  from VOZUR release 5.3v to 5.4v",
                 "Start to Migrate MGSLMGIExtTbl from MGSLMGIExtTbl53V to MGSLMGIExtTbl54V",
                 "old priPort is:0new priPort is: 2944", "new quaPort is: 7", "the quaIP is:9",
                 "  1 out of 1 records consistency checked OK in MGSLMGITbl table", extOk1},
                {"records migarted", "ERROR"});
    // Searching the whole trace for the start line, a newline and "old priPort" proves the port
    // lines follow the extension table's start line directly.
    EXPECT_NE(std::string::npos, trace().find("Start to Migrate MGSLMGIExtTbl from MGSLMGIExtTbl53V to "
                                              "MGSLMGIExtTbl54V\nold priPort"))
        << "no line between the tables";
  }
}

// An interface record is never dropped: without its extension record the
// interface table fails with the counts.
TEST_F(MgslStepsFrom51, R5301WithoutAnExtensionRecordFails) {
  // Three ways the one interface record can lack its extension record: an empty table, no table,
  // or a table in the 5.4 layout where 5.3 is read.
  const struct {
    const char* what;
    std::string ext;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "table MigrMGSLMGIExtTbl53V\n", {}},
      {"absent", "", {"isClassSchemaPresent returned false: MGSLMGIExtTbl not found."}},
      {"another layout", table("MigrMGSLMGIExtTbl54V", soundExt51),
       {"Migration failure for MGSLMGIExtTbl  in MgchMgsl subsystem"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build(rida + table("MigrMGIMGSLTbl51V", soundMgi51) + c.ext);
    MgchMgslMigr_R53V_To_R54V step;
    // The step fails and writes no interface record to 5.4, so nothing is dropped silently.
    EXPECT_EQ(MigrCode::migrStatFail, step.migrationFunction(&from, &to));
    EXPECT_EQ(0, rt::tableState<MigrMGIMGSLTbl54V>(to));
    close();
    std::vector<std::string> lines = c.lines;
    // These three ERROR lines, with 1 record found and 0 migrated, are logged whatever the cause,
    // so they are appended to each case's own lines.
    for (const char* line : {"   ERROR: no MGSL_MGIExt record for the MGSL_MGIInfo record",
                             "   ERROR: 1 records found in old table", "   ERROR: 0 records  migrated to new table"})
      lines.push_back(line);
    expectTrace(lines);
  }
}

// Without an interface table 5.4 holds it empty; the check counts it and
// goes on to the extension table. A failing interface record ends the check.
TEST_F(MgslStepsFrom51, R5301InterfaceTableAbsentOrInvalid) {
  // Both invalid interface records still migrate, and only the check rejects them. The absent
  // entry "MGSLMGIExtTbl table" proves the check stops before reaching the extension table.
  const struct {
    const char* what;
    std::string mgi;
    MigrCode::MigrationStatus check;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  } cases[] = {
      {"absent", "", MigrCode::migrStatOK,
       {"  0 out of 0 records consistency checked OK in MGSLMGITbl table", extOk1}, {"ERROR"}},
      {"mgcType 18", table("MigrMGIMGSLTbl51V", soundMgi51, {{"mgcType", "18"}}), MigrCode::migrStatFail,
       {"  0 out of 1 records consistency checked failed in MGSLMGITbl table"}, {"MGSLMGIExtTbl table"}},
      {"empty profile name", table("MigrMGIMGSLTbl51V", soundMgi51, {{"MGPName", rt::quoted("")}}),
       MigrCode::migrStatFail, {"  0 out of 1 records consistency checked failed in MGSLMGITbl table"},
       {"MGSLMGIExtTbl table"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    // An empty c.mgi leaves out the interface table, yet 5.4 must still hold it empty.
    build(rida + c.mgi + table("MigrMGSLMGIExtTbl53V", soundExt51));
    MgchMgslMigr_R53V_To_R54V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    // 0 for the absent table and 1 for each invalid record, since migration does not apply the
    // check's rules.
    EXPECT_EQ(c.mgi.empty() ? 0 : 1, rt::tableState<MigrMGIMGSLTbl54V>(to));
    EXPECT_EQ(c.check, step.consistencyCheckFunction(&to));
    close();
    expectTrace(c.lines, c.absent);
  }
}

// The 5.4 check takes a 256-character domain name.
TEST_F(MgslStepsFrom51, R5301CheckTakesTheWiderName) {
  // The tables are written directly in the 5.4 layout with no shelf or migration, so only the
  // check runs, and it must accept a 256-character MGDName.
  build(table("MigrMGIMGSLTbl54V", soundMgi51, {{"MGDName", rt::quoted(std::string(256, 'n'))}}) +
        table("MigrMGSLMGIExtTbl54V", soundExt51));
  MgchMgslMigr_R53V_To_R54V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  expectTrace({"  1 out of 1 records consistency checked OK in MGSLMGITbl table", extOk1});
}

// 5.4 to 5.5: the names cut to 255 and 64, the ports, the flags copied as
// they are; the extension table stays in the 5.4 layout.
TEST_F(MgslStepsFrom51, R54NarrowsTheNames) {
  // Each case's changes are appended after the common set below, so the flag case adds
  // out-of-range flags on top of the same names and ports.
  const struct {
    const char* what;
    std::vector<rt::FieldValue> changes;
    MigrCode::MigrationStatus check;
    const char* countLine;
  } cases[] = {
      {"sound", {}, MigrCode::migrStatOK, "  1 out of 1 records consistency checked OK in MGSLMGITbl table"},
      {"flags out of range", {{"MGSVCRF", "0"}, {"ESAMGC", "5"}}, MigrCode::migrStatFail,
       "  0 out of 1 records consistency checked failed in MGSLMGITbl table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    // Each name is one character longer than 5.5 keeps, so 256 becomes 255 and 65 becomes 64.
    // secPort 65535 becomes 2944, while quaPort 0 stays 0 here.
    std::vector<rt::FieldValue> changes = {{"MGDName", rt::quoted(std::string(256, 'n'))},
                                           {"MGPName", rt::quoted(std::string(65, 'p'))},
                                           {"secPort", "65535"},
                                           {"quaPort", "0"},
                                           {"IPMode", "1"}};
    changes.insert(changes.end(), c.changes.begin(), c.changes.end());
    build(rida + table("MigrMGIMGSLTbl54V", soundMgi51, changes) + table("MigrMGSLMGIExtTbl54V", soundExt51));
    MgchMgslMigr_R54V_To_R55V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    firstOf<MigrMGIMGSLTbl55V>(to, [&](const MigrMGIMGSLTbl55V& r) {
      EXPECT_EQ(std::string(255, 'n'), r.get_MGDName());
      EXPECT_EQ(std::string(64, 'p'), r.get_MGPName());
      EXPECT_EQ(2944u, r.get_secPort());
      EXPECT_EQ(0u, r.get_quaPort());
      EXPECT_EQ(1u, r.get_IPMode());
      // Only the flag case checks the flags, which this step copies even when out of range; the
      // check then fails on them.
      if (!c.changes.empty()) {
        EXPECT_EQ(0u, r.get_MGSVCRF());
        EXPECT_EQ(5u, r.get_ESAMGC());
      }
    });
    // The extension record is still read back in the 5.4 layout, one record, after the step.
    EXPECT_EQ(1, rt::tableState<MigrMGSLMGIExtTbl54V>(to));
    EXPECT_EQ(c.check, step.consistencyCheckFunction(&to));
    close();
    expectTrace({ridaLine, "migarte the MGIMGSLTbl from VOZUR release 5.4v to 5.5v",
                 "1records migarted in the MGSL_MGIInfo table from VOZUR release5.4 to 5.5", c.countLine});
  }
}

TEST_F(MgslStepsFrom51, R54EmptyInterfaceTable) {
  // A table line with no records gives an empty interface table rather than no table.
  build(rida + "table MigrMGIMGSLTbl54V\n");
  MgchMgslMigr_R54V_To_R55V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  // Zero records in and zero out: the step still logs its count, and the check passes with 0 out
  // of 0.
  EXPECT_EQ(0, rt::tableState<MigrMGIMGSLTbl55V>(to));
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  expectTrace({"0records migarted in the MGSL_MGIInfo table from VOZUR release5.4 to 5.5",
               "  0 out of 0 records consistency checked OK in MGSLMGITbl table"});
  // Even with no records, the 5.5 interface table file carries its own record length, 468, not the
  // 464 the 5.2 layout showed above.
  EXPECT_EQ(468u, reclen("t", "MGSL_MGIInfo"));
}

}  // namespace
