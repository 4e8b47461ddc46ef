// The MgchMgsl steps 3.5 to 3.6, 3.6 to 3.7, 3.7 to 4.0 and 4.0 to 4.1 on
// containers the fixture library writes, the media-gateway profile in a
// scratch directory where a case has one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "platform/common/err_service.h"
#include "platform/fshost/fs_walk.h"
#include "rules/mgsl/MgchMgslMigr_R35V_To_R36V.h"
#include "rules/mgsl/MgchMgslMigr_R36V_To_R37V.h"
#include "rules/mgsl/MgchMgslMigr_R37V_To_R40V.h"
#include "rules/mgsl/MgchMgslMigr_R40V_To_R41V.h"
#include "rules/mgsl/MgslRecords.h"
#include "unit/rules/mgsl/mgsl_step_support.h"

namespace {

using namespace mgslt;

// Replaces the base expectTrace with one that ignores order: each line of present only has to
// appear somewhere as a whole line, and each part of absent nowhere, even inside a line. As this
// hides the base overloads, every call in this file passes both lists.
class MgslStepsFrom35 : public MgslSteps {
 protected:
  // The trace holds each line of present and none of absent.
  void expectTrace(const std::vector<std::string>& present, const std::vector<std::string>& absent) {
    for (const std::string& line : present) EXPECT_TRUE(traced(line)) << line << "\n" << trace();
    // Absent parts are matched as substrings, so "dscp_val=" rules out any line that prints a DSCP
    // value.
    for (const std::string& part : absent) EXPECT_EQ(std::string::npos, trace().find(part)) << part;
  }
};

// Each case writes its own profile, or none, builds one record of each 3.5 table, then runs the
// step and its check. Worked values: DSCP_voice 2E is read as hex, 46; 80 is 128, which the byte
// field holds as -128; 140 is 320, which wraps to 64. The last two fail the interface check.
TEST_F(MgslStepsFrom35, R35TakesProfileValuesOrDefaults) {
  const char* const okMgi = "  1 out of 1 records consistency checked OK in MGSL_MGIInfo table";
  const char* const badMgi = "  0 out of 1 records consistency checked OK in MGSL_MGIInfo table";
  const char* const okExt = "  1 out of 1 records consistency checked OK in MGSLMGIExtTbl table";
  const char* const badExt = "  0 out of 1 records consistency checked failed in MGSLMGIExtTbl table";
  const struct {
    const char* title;
    const char* profile;  // null: no profile directory configured
    std::vector<rt::FieldValue> extChanges;
    // Expected interface DSCP as a signed byte, then the expected waiting delay and provisional
    // response of the extension record.
    int mgrDscp;
    d_ULong mwDly, prvRsp;
    // Without maxWaitingDelay or provisionalResponse in the profile the step writes 5 and 1000; a
    // waiting delay of 121 fails the extension check while 120 passes, and the 3.6 check also
    // refuses an active heartbeat mode of 1.
    MigrCode::MigrationStatus check;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  } cases[] = {
      {"DSCP from the profile", "DSCP_voice 2E\n", {}, 46, 5, 1000, MigrCode::migrStatOK,
       {"dscp_val=46", okExt, okMgi}, {}},
      {"negative DSCP", "DSCP_voice 80\n", {}, -128, 5, 1000, MigrCode::migrStatFail,
       {"dscp_val=128", okExt, badMgi}, {}},
      {"DSCP over a byte", "DSCP_voice 140\n", {}, 64, 5, 1000, MigrCode::migrStatFail,
       {"dscp_val=320", okExt, badMgi}, {}},
      {"no profile", nullptr, {}, 0, 5, 1000, MigrCode::migrStatOK,
       {"Read CDE_FILE_PATH information fail!!!", okExt, okMgi}, {"dscp_val="}},
      {"delays from the profile", "maxWaitingDelay 120\nprovisionalResponse 10000\n", {}, 0, 120, 10000,
       MigrCode::migrStatOK, {okExt, okMgi}, {"dscp_val="}},
      {"waiting delay out of range", "maxWaitingDelay 121\n", {}, 0, 121, 1000, MigrCode::migrStatFail, {badExt},
       {"MGSL_MGIInfo table"}},
      {"active heartbeat mode 1", nullptr, {{"ActHbMd", "1"}}, 0, 5, 1000, MigrCode::migrStatFail, {badExt},
       {"MGSL_MGIInfo table"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    freshCase();
    // A null profile configures no profile directory, which gives the "Read CDE_FILE_PATH
    // information fail!!!" line and no dscp_val line.
    rt::useMediaGatewayProfile(c.profile);
    // The interface record is sound in every case and only the extension record takes the case's
    // changes, so a failing extension check comes from those changes or from the profile.
    build(table("MigrMGIMGSLTbl35V", soundMgi) + table("MigrMGSLMGIExtTbl35V", soundExt36, c.extChanges));
    MgchMgslMigr_R35V_To_R36V step;
    // The step returns OK in every case, even where the values it stores fail the check below;
    // only consistencyCheckFunction refuses them.
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    firstOf<MigrMGIMGSLTbl36V>(to, [&](const MigrMGIMGSLTbl36V& r) {
      // Read back as a signed char so that 128 shows as -128 and 320 as 64.
      EXPECT_EQ(c.mgrDscp, static_cast<signed char>(r.get_MGRDscp()));
      // The other DSCP and priority-bit fields start at 0, while the label and the port come over
      // from the 3.5 record.
      EXPECT_EQ(0, r.get_MGSDscp());
      EXPECT_EQ(0, r.get_MGSPbit());
      EXPECT_EQ(0, r.get_MGRPbit());
      EXPECT_EQ(std::string(36, 'u'), r.get_userLab());
      EXPECT_EQ(2944u, r.get_MGIPort());
    });
    firstOf<MigrMGSLMGIExtTbl36V>(to, [&](const MigrMGSLMGIExtTbl36V& r) {
      // The delays come from the profile, or are 5 and 1000 when it does not give them.
      EXPECT_EQ(c.mwDly, r.get_MWDly());
      EXPECT_EQ(c.prvRsp, r.get_PrvRSP());
      EXPECT_EQ(std::string(48, 'p'), r.get_PtFmtS());
      EXPECT_EQ(200u, r.get_RTRTM());
    });
    // When the extension check fails, no MGSL_MGIInfo table line is written, which is why those
    // cases list it under absent.
    EXPECT_EQ(c.check, step.consistencyCheckFunction(&to));
    close();
    expectTrace(c.lines, c.absent);
    // The migration lines every case writes, whatever the profile.
    expectTrace({" migrate the MGIMGSLTbl table from VOZUR release3.5 to 3.6",
                 "1 records migarted in the MGIMGSLTbl table from VOZUR release3.5 to 3.6",
                 " migarte the MGSLMGIExtTbl  from VOZUR release 3.5v to 3.6v",
                 "Start to Migrator MGSLMGIExtTbl from MGSLMGIExtTbl35V to MGSLMGIExtTbl36V",
                 "1 records migarted in the MGSLMGIExtTbl  from VOZUR R3.5V to R3.6V"},
                {});
  }
}

// A profile directory the host would not list is no absent profile: the
// report that ends the run names it with the host's reason, and no default
// takes the place of the profile's values (the fields keep their initial 0).
TEST_F(MgslStepsFrom35, R35StoresNoDefaultWhereTheHostRefusedTheProfile) {
  // The profile is there, but the host's listing of the cde directory is made to fail.
  rt::useMediaGatewayProfile("DSCP_voice 2E\nmaxWaitingDelay 7\n");
  build(table("MigrMGIMGSLTbl35V", soundMgi) + table("MigrMGSLMGIExtTbl35V", soundExt36));
  // Keeps the host's own listing hook so it can be put back after the step.
  const auto hostOwn = fsHostListingFault;
  // Any directory whose path ends in cde lists as failing with -EIO; every other directory lists
  // normally.
  fsHostListingFault = [](const FsDir& dir, std::size_t) { return dir.path().ends_with("cde") ? -EIO : 0; };
  // Reports are captured only around the step, cleared first so that none from building the
  // containers count.
  dbt::captureReports();
  dbt::clearReports();
  MgchMgslMigr_R35V_To_R36V step;
  step.migrationFunction(&from, &to);
  // Restored before any ASSERT, which would otherwise return from the test and leave the failing
  // hook in place for later tests.
  fsHostListingFault = hostOwn;
  dbt::stopCapture();
  // At least one report is raised, and each one must be non-recoverable and carry the message, the
  // directory name and the text for EIO.
  ASSERT_FALSE(dbt::reports().empty());
  for (const dbt::Report& r : dbt::reports()) {
    EXPECT_EQ(static_cast<std::uint32_t>(ERR_CLASS_NON_RECOV), r.cls);
    EXPECT_EQ("Get CDE file list fail !!!\ncde: Input/output error", r.info);
  }
  // Neither the profile's maxWaitingDelay 7 nor the defaults 5 and 1000 reach the record.
  firstOf<MigrMGSLMGIExtTbl36V>(to, [](const MigrMGSLMGIExtTbl36V& r) {
    EXPECT_EQ(0u, r.get_MWDly());
    EXPECT_EQ(0u, r.get_PrvRSP());
  });
  close();
  // The listing failure is traced, and no DSCP value was read.
  expectTrace({"Get CDE file list fail !!!"}, {"dscp_val="});
}

// With no tables at all the step does not fail and does not create the 3.6 tables: their state is
// -1, where the 4.0 step below leaves 0.
TEST_F(MgslStepsFrom35, R35WithoutTablesCreatesNone) {
  rt::useMediaGatewayProfile("DSCP_voice 2E\n");
  build("");
  MgchMgslMigr_R35V_To_R36V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ(-1, rt::tableState<MigrMGIMGSLTbl36V>(to));
  EXPECT_EQ(-1, rt::tableState<MigrMGSLMGIExtTbl36V>(to));
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  // The extension part still starts and its check counts 0 of 0, but no records-migrated line
  // appears.
  expectTrace({"isClassSchemaPresent returned false: MGIMGSLTbl35V Table not found.",
               "Start to Migrator MGSLMGIExtTbl from MGSLMGIExtTbl35V to MGSLMGIExtTbl36V",
               "  0 out of 0 records consistency checked OK in MGSLMGIExtTbl table",
               "  0 out of 0 records consistency checked OK in MGSL_MGIInfo table"},
              {"records migarted in the MGSLMGIExtTbl", "dscp_val="});
}

// The 3.5 extension table gets an extra unsigned char field, so its layout no longer matches the
// one the step expects.
TEST_F(MgslStepsFrom35, R35ExtensionInAnotherLayoutFailsThatTableOnly) {
  rt::useMediaGatewayProfile(nullptr);
  build(table("MigrMGIMGSLTbl35V", soundMgi) +
        "table MigrMGSLMGIExtTbl35V add=extra:UC\n" + rt::recLine(soundExt36));
  MgchMgslMigr_R35V_To_R36V step;
  // The whole step fails, yet the interface table migrated before it keeps its record.
  EXPECT_EQ(MigrCode::migrStatFail, step.migrationFunction(&from, &to));
  EXPECT_EQ(1, rt::tableState<MigrMGIMGSLTbl36V>(to));
  close();
  expectTrace({"1 records migarted in the MGIMGSLTbl table from VOZUR release3.5 to 3.6",
               "Migration failure for MGSLMGIExtTbl  in MgchMgsl subsystem",
               "Layout of MGSLMGIExtTbl IN THE OLD  DB DIFFERENT"},
              {});
}

// The 3.6 to 3.7 check accepts ActHbMd 1, and MWDly 7 and PrvRSP 2000 pass through unchanged.
TEST_F(MgslStepsFrom35, R36AddsAnEmptyEventList) {
  build(table("MigrMGSLMGIExtTbl36V", soundExt36, {{"ActHbMd", "1"}, {"MWDly", "7"}, {"PrvRSP", "2000"}}));
  MgchMgslMigr_R36V_To_R37V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  firstOf<MigrMGSLMGIExtTbl37V>(to, [](const MigrMGSLMGIExtTbl37V& r) {
    // The new request id is 0 and all nine bytes of the new event list are zero.
    EXPECT_EQ(0u, r.get_EvReqID());
    EXPECT_EQ(std::string(9, '\0'), std::string(r.get_EvList(), 9));
    EXPECT_EQ(std::string(48, 'p'), r.get_PtFmtS());
    EXPECT_EQ(7u, r.get_MWDly());
    EXPECT_EQ(2000u, r.get_PrvRSP());
  });
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  expectTrace({" migarte the MGSLMGIExtTbl  from VOZUR release 3.6v to 3.7v",
               "Start to Migrator MGSLMGIExtTbl from MGSLMGIExtTbl36V to MGSLMGIExtTbl37V",
               "1 records migarted in the MGSLMGIExtTbl  from VOZUR R3.6V to R3.7V",
               "  1 out of 1 records consistency checked OK in MGSLMGIExtTbl table"},
              {});
}

// The cases fit (old + 5) / 10 in 32-bit unsigned arithmetic: 4 gives 0, 5 and 14 give 1, 15 gives
// 2, and 4294967295 + 5 is 4 modulo 2^32, which gives 0.
TEST_F(MgslStepsFrom35, R37RescalesTheHeartbeatTimes) {
  const struct {
    const char* old;
    d_ULong scaled;
  } cases[] = {{"4", 0}, {"5", 1}, {"14", 1}, {"15", 2}, {"4294967295", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old);
    freshCase();
    build(table("MigrMGSLMGIExtTbl37V", soundExt36,
                {{"ActHbTm", c.old}, {"PsvHbTm", c.old}, {"EvReqID", "3"}, {"EvList", rt::quoted("abcdefgh")}}));
    MgchMgslMigr_R37V_To_R40V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    firstOf<MigrMGSLMGIExtTbl40V>(to, [&](const MigrMGSLMGIExtTbl40V& r) {
      EXPECT_EQ(c.scaled, r.get_ActHbTm());
      EXPECT_EQ(c.scaled, r.get_PsvHbTm());
      EXPECT_EQ(3u, r.get_EvReqID());
      // Only the first 8 bytes of the event list are compared.
      EXPECT_EQ("abcdefgh", std::string(r.get_EvList(), 8));
      EXPECT_EQ(std::string(48, 'p'), r.get_PtFmtS());
    });
    close();
    expectTrace({" migarte the MGSLMGIExtTbl  from VOZUR release 3.7v to 4.0v",
                 "Start to Migrator MGSLMGIExtTbl from MGSLMGIExtTbl37V to MGSLMGIExtTbl40V",
                 "1 records migarted in the MGSLMGIExtTbl  from VOZUR R3.7V to R4.0V"},
                {});
  }
}

// From 3.7 on the active heartbeat mode 1 passes; 0 does not.
TEST_F(MgslStepsFrom35, R37And36ChecksOfTheHeartbeatMode) {
  // Both checks read the same 4.0 table and must agree on it.
  const struct {
    const char* mode;
    MigrCode::MigrationStatus status;
    const char* line;
  } cases[] = {
      {"0", MigrCode::migrStatFail, "  0 out of 1 records consistency checked failed in MGSLMGIExtTbl table"},
      {"1", MigrCode::migrStatOK, "  1 out of 1 records consistency checked OK in MGSLMGIExtTbl table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    freshCase();
    build(table("MigrMGSLMGIExtTbl40V", soundExt36, {{"ActHbMd", c.mode}}));
    EXPECT_EQ(c.status, MgchMgslMigr_R37V_To_R40V().consistencyCheckFunction(&to));
    // The 3.6 to 3.7 check runs on the 4.0 layout too and gives the same status.
    EXPECT_EQ(c.status, MgchMgslMigr_R36V_To_R37V().consistencyCheckFunction(&to));
    close();
    // Each check writes the line, and traced needs it only once.
    EXPECT_TRUE(traced(c.line));
  }
}

// Only the interface table exists: the 4.0 extension table is not created (-1), and its check
// counts 0 of 0 with no records-migrated line.
TEST_F(MgslStepsFrom35, R37WithoutTheTableLeavesNone) {
  build(table("MigrMGIMGSLTbl36V", soundMgi));
  MgchMgslMigr_R37V_To_R40V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ(-1, rt::tableState<MigrMGSLMGIExtTbl40V>(to));
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  expectTrace({"  0 out of 0 records consistency checked OK in MGSLMGIExtTbl table"}, {"records migarted"});
}

// Labels of 35 and 36 bytes come through whole into the wider 4.1 fields of both tables.
TEST_F(MgslStepsFrom35, R40WidensTheLabels) {
  const struct {
    int length;
  } cases[] = {{35}, {36}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    freshCase();
    const std::string label(static_cast<std::size_t>(c.length), 'l');
    // mgcType is set to 0 so the check below shows that it has no range rule.
    build(table("MigrMGIMGSLTbl36V", soundMgi, {{"userLab", rt::quoted(label)}, {"mgcType", "0"}}) +
          table("MigrMGSLSGITbl35V", {{"SGIId", "5"}, {"SGUlab", rt::quoted(label)}, {"PriConf", "1"}}));
    MgchMgslMigr_R40V_To_R41V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    firstOf<MigrMGIMGSLTbl41V>(to, [&](const MigrMGIMGSLTbl41V& r) {
      EXPECT_EQ(label, r.get_userLab());
      EXPECT_EQ(2944u, r.get_MGIPort());
    });
    firstOf<MigrMGSLSGITbl41V>(to, [&](const MigrMGSLSGITbl41V& r) {
      EXPECT_EQ(label, r.get_SGUlab());
      EXPECT_EQ(5u, r.get_SGIId());
      EXPECT_EQ(1u, r.get_priConf());
    });
    // No range rule: mgcType 0 passes.
    EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
    close();
    // The 4.1 check lines carry no record counts, so "out of" must not appear.
    expectTrace({" migarte the MGSLMGITbl  from VOZUR release 4.0v to 4.1v",
                 "1 records migarted in the MGIMGSLTbl table from VOZUR release4.0 to 4.1",
                 " migarte the MGSLSGITbl  from VOZUR release 4.0v to 4.1v",
                 "1 records migarted in the SGIMGSLTable  from VOZUR release4.0 to 4.1",
                 " consistency checked OK in MGSLMGITbl table", " consistency checked OK in MGSLSGITbl table"},
                {"out of"});
  }
}

// With no old tables the step leaves both 4.1 tables at state 0, not -1 as the 3.5 step does, and
// traces each one as not found.
TEST_F(MgslStepsFrom35, R40WithoutTheTablesLeavesThemEmpty) {
  build("");
  MgchMgslMigr_R40V_To_R41V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ(0, rt::tableState<MigrMGIMGSLTbl41V>(to));
  EXPECT_EQ(0, rt::tableState<MigrMGSLSGITbl41V>(to));
  close();
  expectTrace({"isClassSchemaPresent returned false: MGIMGSLTbl40V Table not found.",
               "isClassSchemaPresent returned false: SGIMGSLTable  not found."},
              {});
}

TEST_F(MgslStepsFrom35, R40CheckLooksAtPresenceAndLayout) {
  const struct {
    const char* title;
    std::string tables;
    MigrCode::MigrationStatus status;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  } cases[] = {
      {"interface table absent", "", MigrCode::migrStatOK,
       {"consistency chack:MGIMGSLTable does not exist ", " consistency checked OK in MGSLMGITbl table",
        "consistency chack:MGSLSGITbl does not exist ", " consistency checked OK in MGSLSGITbl table"},
       {}},
      {"interface table of 4.0", table("MigrMGIMGSLTbl36V", soundMgi), MigrCode::migrStatFail,
       {"consistency chack failure for  MGIMGSLTable  in MgchMgsl subsystem",
        "Layout of MGIMGSLTable IN THE migrated  DB DIFFERENT"},
       {"MGSLSGITbl", "MGSLMGITbl table"}},
      {"signalling table of 4.0", table("MigrMGSLSGITbl35V", {{"SGIId", "5"}}), MigrCode::migrStatFail,
       {"consistency chack failure for  MGSLSGITbl  in MgchMgsl subsystem",
        "Layout of MGSLSGITbl IN THE migrated  DB DIFFERENT"},
       {" consistency checked OK in MGSLSGITbl table"}},
  };
  // When the interface table has the wrong layout the signalling table is not checked, so no
  // MGSLSGITbl line is traced.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    freshCase();
    build(c.tables);
    // Only the check runs; build put the case's tables in both containers, and to is the one
    // checked.
    EXPECT_EQ(c.status, MgchMgslMigr_R40V_To_R41V().consistencyCheckFunction(&to));
    close();
    expectTrace(c.lines, c.absent);
  }
}

}  // namespace
