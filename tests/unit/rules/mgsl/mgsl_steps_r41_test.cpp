// The MgchMgsl steps 4.1 to 4.2, 4.2 to 4.3, 4.3 to 4.4, 4.6 to 5.0 and 5.0
// to 5.1 on containers the fixture library writes, the CDE profiles in a
// scratch directory where a case has them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "migrator/MigrCdeTags.h"
#include "rules/mgsl/MgchMgslMigr_R41V_To_R42V.h"
#include "rules/mgsl/MgchMgslMigr_R42V_To_R43V.h"
#include "rules/mgsl/MgchMgslMigr_R43V_To_R44V.h"
#include "rules/mgsl/MgchMgslMigr_R44V_To_R50V.h"
#include "rules/mgsl/MgchMgslMigr_R50V_To_R51V.h"
#include "rules/mgsl/MgslRecords.h"
#include "unit/rules/mgsl/mgsl_step_support.h"

namespace {

using namespace mgslt;

// The voice fields of the extension layouts from 4.2 on, with values every check from 4.2 on
// accepts; they are added to soundExt42 where a table has them.
const std::vector<rt::FieldValue> voice = {
    {"RlsType", "1"}, {"PldType", "101"}, {"Process", "1"}, {"StTimer", "30"}, {"LTimer", "20"},
    {"STimer", "5"},  {"MinDaJB", "50"},  {"IntDaJB", "50"}, {"MaxDaJB", "50"}};

// The fields of a with those of b, each replacing a field of its name or
// added after them.
std::vector<rt::FieldValue> plus(std::vector<rt::FieldValue> a, const std::vector<rt::FieldValue>& b) {
  // Each field of b overwrites every field of a that has its name, keeping a's order; a name that
  // a lacks is appended in b's order. Example: plus(soundExt36, {{"MWDly", "5"}}) appends MWDly
  // after RTRTM, as soundExt36 has no MWDly.
  for (const rt::FieldValue& field : b) {
    bool replaced = false;
    for (rt::FieldValue& f : a)
      if (f.field == field.field) {
        f.value = field.value;
        replaced = true;
      }
    if (!replaced) a.push_back(field);
  }
  return a;
}

// A MEGACO extension record every check from 4.2 on accepts (the voice
// fields are added where the layout has them).
const std::vector<rt::FieldValue> soundExt42 =
    plus(soundExt36, {{"MWDly", "5"}, {"PrvRSP", "1000"}, {"EvReqID", "3"}, {"EvList", rt::quoted("ab")}});

// The media-gateway fields of 4.2 on, as the 4.1 to 4.2 step writes them.
const std::vector<rt::FieldValue> mgm = {
    {"MGMType", "2"}, {"MGDName", rt::quoted("localhost")}, {"MGSVCRF", "1"}, {"MGPName", rt::quoted("AGW")}};
// The 4.1 interface record: the label widened to 64 bytes, the rest as in soundMgi.
const std::vector<rt::FieldValue> soundMgi41 = plus(soundMgi, {{"userLab", rt::quoted(std::string(64, 'u'))}});
// The 4.2 interface record appends the media-gateway fields.
const std::vector<rt::FieldValue> soundMgi42 = plus(soundMgi41, mgm);
// A sound signalling record; its primary port 9900 equals the value the later steps give unset
// signalling ports.
const std::vector<rt::FieldValue> soundSgi = {
    {"MGIId", "1"},    {"SGIId", "2"},     {"SGIIP", "3"},      {"priAIP", "4"},     {"secAIP", "5"},
    {"SGIPort", "0"},  {"priPort", "9900"}, {"secPort", "0"},   {"SGUlab", rt::quoted("sg")}, {"admst", "1"},
    {"PriConf", "1"},  {"SecConf", "1"}};

// The profiles by tag in "cde/", named by the configuration; none: a
// configuration without the profile directory.
void useProfiles(const std::map<std::string, std::string>& profiles) {
  // A non-empty map configures CDE_FILE_PATH as the relative directory cde; an empty map writes an
  // empty configuration and returns before any directory is made.
  rt::configure(profiles.empty() ? "" : "CDE_FILE_PATH cde\n");
  if (profiles.empty()) return;
  std::filesystem::create_directories("cde");
  // Each profile goes into cde/ under its tag followed by 0001.cde.
  for (const auto& p : profiles) dbt::writeFile("cde/" + p.first + "0001.cde", p.second);
}

// Unlike the 3.5 fixture, this one keeps the base expectTrace, so the lines of one call must
// appear in the order given.
class MgslStepsFrom41 : public MgslSteps {};

// ---- 4.1 to 4.2

const std::string mg = cdeMediaGatewayTag;
const std::string d1 = cdeFirstDtmfTag;
const std::string d2 = cdeSecondDtmfTag;
// Gives every voice field: payload type 101, timers 30, 40 and 6, jitter 80 20 40 read as maximum,
// minimum and intermediate, prefix RTP/, and termination ids 100 and 200 (see fromM).
const std::string profileM =
    "rfc2833_payloadtype 101\nstart_timer 30\nlong_timer 40\nshort_timer 6\ndata_jitter 80 20 40\n"
    "ephemeralTermPrefix RTP/\nephemeral_termid 100 200\ninfinite_dial_start_timer yes\n";

// What the voice fields hold after the step.
struct Voice {
  // One member per voice field of the 4.2 extension record.
  d_UShort pldType, process, stTimer, lTimer, sTimer, maxDaJB, minDaJB, intDaJB;
  std::string ephTmPr;  // all 10 bytes
  d_ULong ephTmMn, ephTmMx;
};

// What the step writes when no profile gives a field: payload 96, process 1, timers 10, 20 and 5,
// each jitter 50, prefix E padded with zeros to 10 bytes, and termination ids 65536 and 72366.
const Voice defaults = {96, 1, 10, 20, 5, 50, 50, 50, std::string("E") + std::string(9, '\0'), 65536, 72366};
// From profileM together with a first DTMF profile saying rfc2833, which gives process 2.
const Voice fromM = {101, 2, 30, 40, 6, 80, 20, 40, std::string("RTP/") + std::string(6, '\0'), 100, 200};

// A copy of v with change applied, so that a case can differ from defaults in one field.
Voice with(Voice v, const std::function<void(Voice&)>& change) {
  change(v);
  return v;
}

// The trace line for a field left at its default.
std::string cant(const std::string& field, const std::string& value) {
  return field + " can't be read from src cde files, set it to " + value;
}
// The three jitter fields fall back together, in this order, whenever the data_jitter line does
// not give exactly three values.
const std::vector<std::string> cantJitter = {cant("MaxDaJB", "50"), cant("MinDaJB", "50"), cant("IntDaJB", "50")};
// Both termination ids fall back together, as the case with three ids shows.
const std::vector<std::string> cantTermId = {cant("EphTmMn", "65536"), cant("EphTmMx", "72366")};

const char* const extOk = "  1 out of 1 records consistency checked OK in MGSLMGIExtTbl table";
const char* const extFailed = "  0 out of 1 records consistency checked failed in MGSLMGIExtTbl table";
const char* const mgiOk = "  1 out of 1 records consistency checked OK in MGSLMGITbl table";

// The first case configures no profile directory, so every field takes its default and gets its
// own can't-be-read line, in field order.
TEST_F(MgslStepsFrom41, R41TakesTheVoiceFieldsFromTheProfiles) {
  const std::string mPlusD1 = "dtmf_processing rfc2833\n";
  const struct {
    const char* title;
    std::map<std::string, std::string> profiles;
    // Processing: rfc2833 gives 2, inband gives 3 (traced as both), audio gives 1, and the second
    // DTMF profile counts when the first has no dtmf_processing line.
    Voice voice;
    std::vector<std::string> lines;  // in this order
    // Start timer 70000 keeps its low 16 bits, 70000 - 65536 = 4464, which the check refuses; a
    // 12-byte prefix keeps its first 10 bytes with no terminator, while the trace shows all 12.
    const char* checkLine;
  } cases[] = {
      {"no profiles", {}, defaults,
       {cant("PldType", "96"), cant("Process", "1"), cant("StTimer", "10"), cant("LTimer", "20"), cant("STimer", "5"),
        cantJitter[0], cantJitter[1], cantJitter[2], cant("EphTmPr", "E"), cantTermId[0], cantTermId[1]},
       extOk},
      {"M and the first DTMF profile", {{mg, profileM}, {d1, mPlusD1}}, fromM,
       {"PldType=101", "Process=rfc2833", "StTimer=30", "LTimer=40", "STimer=6", "MaxDaJB=80", "MinDaJB=20",
        "IntDaJB=40", "EphTmPr=RTP/", "EphTmMn=100", "EphTmMx=200"},
       extOk},
      {"inband", {{d1, "dtmf_processing inband\n"}}, with(defaults, [](Voice& v) { v.process = 3; }),
       {cant("PldType", "96"), "Process=both", cant("StTimer", "10")}, extOk},
      {"audio", {{d1, "dtmf_processing audio\n"}}, defaults, {"Process=audio"}, extOk},
      {"the second DTMF profile", {{d1, "other_parameter 1\n"}, {d2, "dtmf_processing rfc2833\n"}},
       with(defaults, [](Voice& v) { v.process = 2; }), {"Process=rfc2833"}, extOk},
      {"two jitter values", {{mg, "data_jitter 60 40\n"}}, defaults, cantJitter, extOk},
      {"four jitter values", {{mg, "data_jitter 1 2 3 4\n"}}, defaults, cantJitter, extOk},
      {"three termination ids", {{mg, "ephemeral_termid 1 2 3\n"}}, defaults, cantTermId, extOk},
      {"start timer over 16 bits", {{mg, "start_timer 70000\n"}}, with(defaults, [](Voice& v) { v.stTimer = 4464; }),
       {"StTimer=70000"}, extFailed},
      {"long prefix", {{mg, "ephemeralTermPrefix ABCDEFGHIJKL\n"}},
       with(defaults, [](Voice& v) { v.ephTmPr = "ABCDEFGHIJ"; }), {"EphTmPr=ABCDEFGHIJKL"}, extOk},
      // The reader matches a parameter anywhere in a line: the infinite
      // timer's line, first, answers for "start_timer".
      {"infinite dial start timer first", {{mg, "infinite_dial_start_timer yes\nstart_timer 30\n"}},
       with(defaults, [](Voice& v) { v.stTimer = 0; }), {"StTimer=0"}, extFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    freshCase();
    useProfiles(c.profiles);
    // The old 4.0 extension table already has MWDly, PrvRSP and the event fields, which soundExt42
    // fills.
    build(table("MigrMGIMGSLTbl41V", soundMgi41) + table("MigrMGSLMGIExtTbl40V", soundExt42));
    MgchMgslMigr_R41V_To_R42V step;
    // The migration returns OK even for values its own check later refuses.
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    firstOf<MigrMGSLMGIExtTbl42V>(to, [&](const MigrMGSLMGIExtTbl42V& r) {
      const Voice& v = c.voice;
      EXPECT_EQ(v.pldType, r.get_PldType());
      EXPECT_EQ(v.process, r.get_Process());
      EXPECT_EQ(v.stTimer, r.get_StTimer());
      EXPECT_EQ(v.lTimer, r.get_LTimer());
      EXPECT_EQ(v.sTimer, r.get_STimer());
      EXPECT_EQ(v.maxDaJB, r.get_MaxDaJB());
      EXPECT_EQ(v.minDaJB, r.get_MinDaJB());
      EXPECT_EQ(v.intDaJB, r.get_IntDaJB());
      EXPECT_EQ(v.ephTmPr, std::string(r.get_EphTmPr(), 10));
      EXPECT_EQ(v.ephTmMn, r.get_EphTmMn());
      EXPECT_EQ(v.ephTmMx, r.get_EphTmMx());
      // RlsType is 1, and the event fields are reset to 0 and zero bytes although the old record
      // held 3 and ab.
      EXPECT_EQ(1u, r.get_RlsType());
      EXPECT_EQ(0u, r.get_EvReqID());
      EXPECT_EQ(std::string(8, '\0'), std::string(r.get_EvList(), 8));
      // Pattern, TMAX and PrvRSP come over from the old record.
      EXPECT_EQ(std::string(48, 'p'), r.get_PtFmtS());
      EXPECT_EQ(2000u, r.get_TMAX());
      EXPECT_EQ(1000u, r.get_PrvRSP());
    });
    firstOf<MigrMGIMGSLTbl42V>(to, [](const MigrMGIMGSLTbl42V& r) {
      EXPECT_EQ(2u, r.get_MGMType());
      EXPECT_STREQ("localhost", r.get_MGDName());
      EXPECT_EQ(1u, r.get_MGSVCRF());
      EXPECT_STREQ("AGW", r.get_MGPName());
      EXPECT_EQ(std::string(64, 'u'), r.get_userLab());
      EXPECT_EQ(2944u, r.get_MGIPort());
    });
    // The status is not asserted here; checkLine in the trace carries it.
    step.consistencyCheckFunction(&to);
    close();
    // Three ordered calls: each searches the trace from its start, so order holds only within a
    // call, and c.lines need not fall between the opening and closing lines.
    expectTrace({" migarte the MGSL_MGIInfo  from VOZUR release 4.1v to 4.2v",
                 "1 records migarted in the MGSL_MGIInfo table from VOZUR release4.1 to 4.2",
                 " migarte the MGSLMGIExtTbl  from VOZUR release 4.1v to 4.2v",
                 "Start to Migrator MGSLMGIExtTbl from MGSLMGIExtTbl41V to MGSLMGIExtTbl42V"});
    expectTrace(c.lines);
    expectTrace({"1 records migarted in the MGSLMGIExtTbl  from VOZUR R4.1V to R4.2V", mgiOk, c.checkLine});
  }
}

// A missing interface table leaves the 4.2 one empty (0), while a missing extension table is not
// created at all (-1); the other table still migrates its record (1).
TEST_F(MgslStepsFrom41, R41WithoutTheOldTables) {
  const struct {
    const char* title;
    std::string tables;
    int mgiState, extState;
    std::vector<std::string> lines;
  } cases[] = {
      {"no interface table", table("MigrMGSLMGIExtTbl40V", soundExt42), 0, 1,
       {"isClassSchemaPresent returned false: MGSL_MGIInfo_41V Table not found.",
        "1 records migarted in the MGSLMGIExtTbl  from VOZUR R4.1V to R4.2V"}},
      {"no extension table", table("MigrMGIMGSLTbl41V", soundMgi41), 1, -1,
       {"1 records migarted in the MGSL_MGIInfo table from VOZUR release4.1 to 4.2",
        "isClassSchemaPresent returned false: MGSLMGIExtTbl not found."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    freshCase();
    useProfiles({});
    build(c.tables);
    MgchMgslMigr_R41V_To_R42V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    EXPECT_EQ(c.mgiState, rt::tableState<MigrMGIMGSLTbl42V>(to));
    EXPECT_EQ(c.extState, rt::tableState<MigrMGSLMGIExtTbl42V>(to));
    close();
    expectTrace(c.lines);
  }
}

// A foreign interface layout in the migrated database fails its check, and
// the extension table is not checked.
TEST_F(MgslStepsFrom41, R41CheckOfAForeignInterfaceLayout) {
  // The migrated container holds the interface table in the 4.1 layout next to a 4.2 extension
  // table the check would accept.
  build(table("MigrMGIMGSLTbl41V", soundMgi41) + table("MigrMGSLMGIExtTbl42V", plus(soundExt42, voice)));
  EXPECT_EQ(MigrCode::migrStatFail, MgchMgslMigr_R41V_To_R42V().consistencyCheckFunction(&to));
  close();
  // The check stops at the interface table, so no records-consistency line is written for either
  // table.
  expectTrace({"consistency chack failure for  MGIMGSLTable  in MgchMgsl subsystem",
               "Layout of MGIMGSLTable IN THE migrated  DB DIFFERENT"},
              {"records consistency checked"});
}

// ---- 4.2 to 4.3

TEST_F(MgslStepsFrom41, R42AddsTheThirdAddressPortAndFlag) {
  // priPort and secPort are 2944, and the new third port is also written as 2944.
  build(table("MigrMGIMGSLTbl42V", soundMgi42, {{"priPort", "2944"}, {"secPort", "2944"}}) +
        table("MigrMGSLSGITbl41V", soundSgi));
  MgchMgslMigr_R42V_To_R43V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  // The old record is read through its own read-only open of f while from is still open.
  const FieldBytes old = firstRecord<MigrMGIMGSLTbl42V>("f");
  firstOf<MigrMGIMGSLTbl43V>(to, [&](const MigrMGIMGSLTbl43V& r) {
    EXPECT_EQ(0u, r.get_thiIP());
    EXPECT_EQ(2944u, r.get_thiPort());
    EXPECT_EQ(0u, r.get_TRTConf());
    const FieldBytes now = fieldBytes(r);
    // Every field the 4.2 record had keeps its bytes exactly, matched by name through the class
    // description.
    for (const auto& field : old) EXPECT_EQ(field.second, now.at(field.first)) << field.first;
  });
  // The signalling record keeps its ports 9900 and 0 and gets a zero third address, port and flag.
  firstOf<MigrMGSLSGITbl43V>(to, [](const MigrMGSLSGITbl43V& r) {
    EXPECT_EQ(9900u, r.get_priPort());
    EXPECT_EQ(0u, r.get_secPort());
    EXPECT_EQ(0u, r.get_thiAIP());
    EXPECT_EQ(0u, r.get_thiPort());
    EXPECT_EQ(0u, r.get_thiConf());
    EXPECT_STREQ("sg", r.get_SGUlab());
  });
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  // The 4.2 to 4.3 step traces no records-migrated counts.
  expectTrace({" migarte the MGSL_MGIInfo  from VOZUR release 4.2v to 4.3v",
               " migarte the MGSL_SGITbl  from VOZUR release 4.2v to 4.3v", mgiOk},
              {" records migarted"});
}

// Both refused values are traced before the single failed-record line, so the check goes on past
// the first bad field of a record.
TEST_F(MgslStepsFrom41, R42CheckNamesTheRefusedValues) {
  build(table("MigrMGIMGSLTbl43V", soundMgi42, {{"MGMType", "6"}, {"MGSVCRF", "3"}}));
  EXPECT_EQ(MigrCode::migrStatFail, MgchMgslMigr_R42V_To_R43V().consistencyCheckFunction(&to));
  close();
  expectTrace({"consistency check:MG Type error:6", "consistency check:MG SVCRF error:3",
               "  0 out of 1 records consistency checked failed in MGSLMGITbl table"});
}

// In both cases the new interface table is left empty (0) and the signalling table still migrates
// its one record.
TEST_F(MgslStepsFrom41, R42WithAForeignOrAbsentInterfaceTable) {
  const struct {
    const char* title;
    std::string mgi;
    MigrCode::MigrationStatus status;
    std::vector<std::string> lines;
  } cases[] = {
      {"foreign", table("MigrMGIMGSLTbl41V", soundMgi41), MigrCode::migrStatFail,
       {"Migration failure for MGSL_MGIInfo table in MgchMgsl subsystem",
        "Layout of MGSL_MGIInfo IN THE OLD  DB DIFFERENT"}},
      {"absent", "", MigrCode::migrStatOK,
       {"isClassSchemaPresent returned false: MGSL_MGIInfo_42V Table not found.",
        "  0 out of 0 records consistency checked OK in MGSLMGITbl table"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    freshCase();
    build(c.mgi + table("MigrMGSLSGITbl41V", soundSgi));
    MgchMgslMigr_R42V_To_R43V step;
    // A 4.1 layout in the old container fails the migration; an absent table does not.
    EXPECT_EQ(c.status, step.migrationFunction(&from, &to));
    EXPECT_EQ(0, rt::tableState<MigrMGIMGSLTbl43V>(to));
    EXPECT_EQ(1, rt::tableState<MigrMGSLSGITbl43V>(to));
    // The check passes in both cases, on the empty interface table.
    EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
    close();
    expectTrace(c.lines);
  }
}

// ---- 4.3 to 4.4 and 4.6 to 5.0: the ports of 0 and 0xFFFF take the default

const std::vector<rt::FieldValue> mgi43 =
    plus(soundMgi42, {{"thiIP", "77"}, {"thiPort", "5000"}, {"TRTConf", "1"}, {"MGIPort", "0"}});
// thiPort is 0 here and is replaced in each case below.
const std::vector<rt::FieldValue> sgi43 =
    plus(soundSgi, {{"thiAIP", "88"}, {"thiPort", "0"}, {"ThiConf", "1"}});

// Ports 0 and 65535 count as unset and take 2944 in the interface table and 9900 in the signalling
// table; 1, 65534 and 5000 stay.
TEST_F(MgslStepsFrom41, R43ReplacesTheUnsetPorts) {
  const struct {
    const char* old;
    d_UShort mgi, sgi;
  } cases[] = {{"0", 2944, 9900}, {"65535", 2944, 9900}, {"1", 1, 1}, {"65534", 65534, 65534}, {"5000", 5000, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old);
    freshCase();
    // The same old value goes into all three ports of both records.
    const std::vector<rt::FieldValue> ports = {{"priPort", c.old}, {"secPort", c.old}, {"thiPort", c.old}};
    build(table("MigrMGIMGSLTbl43V", mgi43, ports) + table("MigrMGSLSGITbl43V", sgi43, ports));
    MgchMgslMigr_R43V_To_R44V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    firstOf<MigrMGIMGSLTbl44V>(to, [&](const MigrMGIMGSLTbl44V& r) {
      EXPECT_EQ(c.mgi, r.get_priPort());
      EXPECT_EQ(c.mgi, r.get_secPort());
      EXPECT_EQ(c.mgi, r.get_thiPort());
      // MGIPort is not one of the replaced ports and stays 0; thiIP 77 stays while TRTConf 1
      // becomes 0.
      EXPECT_EQ(0u, r.get_MGIPort());
      EXPECT_EQ(77u, r.get_thiIP());
      EXPECT_EQ(0u, r.get_TRTConf());
    });
    firstOf<MigrMGSLSGITbl44V>(to, [&](const MigrMGSLSGITbl44V& r) {
      EXPECT_EQ(c.sgi, r.get_priPort());
      EXPECT_EQ(c.sgi, r.get_secPort());
      EXPECT_EQ(c.sgi, r.get_thiPort());
      // In the signalling record SGIPort stays 0, while the third address and flag, 88 and 1,
      // become 0.
      EXPECT_EQ(0u, r.get_SGIPort());
      EXPECT_EQ(0u, r.get_thiAIP());
      EXPECT_EQ(0u, r.get_thiConf());
    });
    EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
    close();
    // Only the priPort change is traced for each record, with its old and new values.
    expectTrace({" migarte the MGSL_MGIInfo  from VOZUR release 4.3v to 4.4v",
                 "old priPort is:" + std::string(c.old) + "new priPort is: " + std::to_string(c.mgi),
                 "1 records migarted in the MGSL_MGIInfo table from VOZUR release4.3 to 4.4",
                 " migarte the MGSL_SGITbl  from VOZUR release 4.3v to 4.4v",
                 "old priPort is:" + std::string(c.old) + "new priPort is: " + std::to_string(c.sgi),
                 "1 records migarted in the SGIMGSLTable  from VOZUR release4.3 to 4.4", mgiOk});
  }
}

// The 4.4 to 5.0 step: secPort 0 and thiPort 65535 become 2944, the new fourth port is 2944 with
// address and flag 0, and TRTConf 1 is kept, unlike in the 4.3 to 4.4 step.
TEST_F(MgslStepsFrom41, R46AddsTheFourthAddressPortAndFlag) {
  build(table("MigrMGIMGSLTbl44V", mgi43,
              {{"MGMType", "5"}, {"priPort", "2944"}, {"secPort", "0"}, {"thiPort", "65535"}}) +
        table("MigrMGSLSGITbl44V", sgi43, {{"SGIPort", "65535"}}));
  MgchMgslMigr_R44V_To_R50V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  firstOf<MigrMGIMGSLTbl50V>(to, [](const MigrMGIMGSLTbl50V& r) {
    EXPECT_EQ(2944u, r.get_priPort());
    EXPECT_EQ(2944u, r.get_secPort());
    EXPECT_EQ(2944u, r.get_thiPort());
    EXPECT_EQ(2944u, r.get_quaPort());
    EXPECT_EQ(0u, r.get_quaIP());
    EXPECT_EQ(1u, r.get_TRTConf());
    EXPECT_EQ(0u, r.get_QRTConf());
    EXPECT_EQ(0u, r.get_MGIPort());
    EXPECT_STREQ("localhost", r.get_MGDName());
  });
  // Here the signalling third address and flag, 88 and 1, are kept, thiPort 0 becomes 9900, the
  // fourth port is 9900, and SGIPort 65535 is not replaced.
  firstOf<MigrMGSLSGITbl50V>(to, [](const MigrMGSLSGITbl50V& r) {
    EXPECT_EQ(0u, r.get_quaAIP());
    EXPECT_EQ(9900u, r.get_quaPort());
    EXPECT_EQ(0u, r.get_quaConf());
    EXPECT_EQ(88u, r.get_thiAIP());
    EXPECT_EQ(1u, r.get_thiConf());
    EXPECT_EQ(9900u, r.get_thiPort());
    EXPECT_EQ(65535u, r.get_SGIPort());
  });
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  expectTrace({" migarte the MGSL_MGIInfo  from VOZUR release 4.6v to 5.0v",
               "old priPort is:2944new priPort is: 2944", "new quaPort is: 2944", "the quaIP is:0",
               "1 records migarted in the MGSL_MGIInfo table from VOZUR release4.6 to 5.0",
               " migarte the MGSL_SGITbl  from VOZUR release 4.6v to 5.0v", "new quaPort is: 9900",
               "new quaAIP is: 0", "1 records migarted in the SGIMGSLTable  from VOZUR release4.6to 5.0", mgiOk});
}

// ---- 5.0 to 5.1

const std::vector<rt::FieldValue> mgi50 =
    plus(mgi43, {{"priPort", "0"}, {"secPort", "65535"}, {"thiPort", "5060"}, {"quaPort", "0"}, {"mgcType", "5"}});

// The 5.0 to 5.1 step replaces the unset primary and secondary ports but leaves quaPort 0 and
// thiPort 5060 as they are, and sets ESAMGC to 2.
TEST_F(MgslStepsFrom41, R50AddsEsamgcAndKeepsTheFourthPort) {
  useProfiles({});
  build(table("MigrMGIMGSLTbl50V", mgi50));
  MgchMgslMigr_R50V_To_R51V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  firstOf<MigrMGIMGSLTbl51V>(to, [](const MigrMGIMGSLTbl51V& r) {
    EXPECT_EQ(2944u, r.get_priPort());
    EXPECT_EQ(2944u, r.get_secPort());
    EXPECT_EQ(5060u, r.get_thiPort());
    EXPECT_EQ(0u, r.get_quaPort());
    EXPECT_EQ(2u, r.get_ESAMGC());
  });
  // With no 5.0 extension table, no 5.1 one is created.
  EXPECT_EQ(-1, rt::tableState<MigrMGSLMGIExtTbl51V>(to));
  close();
  // No records-migrated line is written for the interface table at this step.
  expectTrace({" migarte the MGSL_MGIInfo  from VOZUR release 5.0v to 5.1v", "old priPort is:0new priPort is: 2944",
               "new quaPort is: 0", " migarte the MGSLMGIExtTbl  from VOZUR release 5.0v to 5.1v",
               "Start to Migrate MGSLMGIExtTbl from MGSLMGIExtTbl42V to MGSLMGIExtTbl51V",
               "isClassSchemaPresent returned false: MGSLMGIExtTbl not found."},
              {"records migarted in the MGSL_MGIInfo"});
}

// Without the interface table the 5.1 one is left empty; the trace names no 5.0 interface table
// and has no not-found line directly followed by a Start line.
TEST_F(MgslStepsFrom41, R50WithoutTheInterfaceTableLeavesItEmpty) {
  useProfiles({});
  build("");
  MgchMgslMigr_R50V_To_R51V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ(0, rt::tableState<MigrMGIMGSLTbl51V>(to));
  close();
  expectTrace({}, {"MGSL_MGIInfo_50V", "not found.\nStart"});
}

// yes sets StTimer to 0 and traces both lines; no traces temp_sttimer=0 and keeps 30; without the
// parameter or the profiles neither line appears.
TEST_F(MgslStepsFrom41, R50ClearsTheStartTimerForAnInfiniteDialTimer) {
  const struct {
    const char* title;
    std::map<std::string, std::string> profiles;
    d_UShort stTimer;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  } cases[] = {
      {"yes", {{mg, profileM}}, 0, {"temp_sttimer=1", "StTimer= 0"}, {}},
      {"no", {{mg, "infinite_dial_start_timer no\n"}}, 30, {"temp_sttimer=0"}, {"StTimer= 0"}},
      {"parameter missing", {{mg, "start_timer 10\n"}}, 30, {}, {"temp_sttimer=", "StTimer= 0"}},
      {"no profiles", {}, 30, {}, {"temp_sttimer=", "StTimer= 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    freshCase();
    useProfiles(c.profiles);
    // PtFmtS is the short pattern AL, which the record shows copied whole.
    build(table("MigrMGSLMGIExtTbl42V", plus(soundExt42, voice), {{"PtFmtS", rt::quoted("AL")}}));
    MgchMgslMigr_R50V_To_R51V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    firstOf<MigrMGSLMGIExtTbl51V>(to, [&](const MigrMGSLMGIExtTbl51V& r) {
      EXPECT_EQ(c.stTimer, r.get_StTimer());
      EXPECT_STREQ("AL", r.get_PtFmtS());
      EXPECT_EQ(101u, r.get_PldType());
      // Unlike the 4.1 to 4.2 step, this one keeps the event request id 3 and the event list ab,
      // padded with zeros.
      EXPECT_EQ(3u, r.get_EvReqID());
      EXPECT_EQ(std::string("ab") + std::string(6, '\0'), std::string(r.get_EvList(), 8));
    });
    // The 5.1 check accepts StTimer 0, which the 4.2 check refuses.
    EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
    close();
    expectTrace(c.lines, c.absent);
    // There is no interface table here, so its check counts 0 of 0 before the extension line.
    expectTrace({"1 records migarted in the MGSLMGIExtTbl  from VOZUR R5.0V to R5.1V",
                 "  0 out of 0 records consistency checked OK in MGSLMGITbl table", extOk});
  }
}

// Boundary values of the 5.1 check, one field changed per case from records that pass: mgcType up
// to 17, ESAMGC neither 0 nor 3, a domain name that is not empty and up to 255 bytes, a pattern up
// to 49 bytes, StTimer 0 and 99 allowed, STimer and LTimer not 0.
TEST_F(MgslStepsFrom41, R50CheckRanges) {
  const std::vector<rt::FieldValue> mgi51 = plus(mgi50, {{"ESAMGC", "2"}});
  const std::vector<rt::FieldValue> ext51 = plus(soundExt42, voice);
  const std::string mgiFailed = "  0 out of 1 records consistency checked failed in MGSLMGITbl table";
  const struct {
    const char* title;
    std::vector<rt::FieldValue> mgiChanges;
    std::vector<rt::FieldValue> extChanges;
    MigrCode::MigrationStatus status;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  } cases[] = {
      {"sound", {}, {}, MigrCode::migrStatOK, {mgiOk, extOk}, {}},
      {"mgcType 17", {{"mgcType", "17"}}, {}, MigrCode::migrStatOK, {mgiOk, extOk}, {}},
      {"mgcType 18", {{"mgcType", "18"}}, {}, MigrCode::migrStatFail, {mgiFailed}, {"MGSLMGIExtTbl table"}},
      {"ESAMGC 0", {{"ESAMGC", "0"}}, {}, MigrCode::migrStatFail, {mgiFailed}, {}},
      {"ESAMGC 3", {{"ESAMGC", "3"}}, {}, MigrCode::migrStatFail, {mgiFailed}, {}},
      {"empty domain name", {{"MGDName", rt::quoted("")}}, {}, MigrCode::migrStatFail, {mgiFailed}, {}},
      {"full domain name", {{"MGDName", rt::quoted(std::string(255, 'd'))}}, {}, MigrCode::migrStatOK, {mgiOk}, {}},
      {"pattern of 49", {}, {{"PtFmtS", rt::quoted(std::string(49, 'p'))}}, MigrCode::migrStatOK, {mgiOk, extOk}, {}},
      {"pattern of 50", {}, {{"PtFmtS", rt::quoted(std::string(50, 'p'))}}, MigrCode::migrStatFail,
       {mgiOk, extFailed}, {}},
      {"start timer 0", {}, {{"StTimer", "0"}}, MigrCode::migrStatOK, {extOk}, {}},
      {"start timer 99", {}, {{"StTimer", "99"}}, MigrCode::migrStatOK, {extOk}, {}},
      {"short timer 0", {}, {{"STimer", "0"}}, MigrCode::migrStatFail, {extFailed}, {}},
      {"long timer 0", {}, {{"LTimer", "0"}}, MigrCode::migrStatFail, {extFailed}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    freshCase();
    build(table("MigrMGIMGSLTbl51V", mgi51, c.mgiChanges) + table("MigrMGSLMGIExtTbl51V", ext51, c.extChanges));
    EXPECT_EQ(c.status, MgchMgslMigr_R50V_To_R51V().consistencyCheckFunction(&to));
    close();
    // A failing interface record stops the check before the extension table, as the mgcType 18
    // case asserts; the pattern-of-50 case shows the interface line first, then the failed
    // extension line.
    expectTrace(c.lines, c.absent);
  }
}

// A missing interface table passes with a does-not-exist line and 0 of 0, and the extension table
// is still checked after it.
TEST_F(MgslStepsFrom41, R50CheckWithoutTheInterfaceTable) {
  build(table("MigrMGSLMGIExtTbl51V", plus(soundExt42, voice)));
  EXPECT_EQ(MigrCode::migrStatOK, MgchMgslMigr_R50V_To_R51V().consistencyCheckFunction(&to));
  close();
  expectTrace({"consistency chack:MGIMGSLTable does not exist ",
               "  0 out of 0 records consistency checked OK in MGSLMGITbl table", extOk});
}

// The 4.2 check of the extension record: the start timer 5 to 60, the
// payload type 96 to 127.
TEST_F(MgslStepsFrom41, R41CheckRanges) {
  // Each case changes one field of a record that passes, so the status comes from that field
  // alone.
  const struct {
    std::vector<rt::FieldValue> changes;
    MigrCode::MigrationStatus status;
  } cases[] = {
      {{{"StTimer", "4"}}, MigrCode::migrStatFail}, {{{"StTimer", "5"}}, MigrCode::migrStatOK},
      {{{"STimer", "60"}}, MigrCode::migrStatOK},   {{{"STimer", "61"}}, MigrCode::migrStatFail},
      {{{"PldType", "95"}}, MigrCode::migrStatFail}, {{{"PldType", "127"}}, MigrCode::migrStatOK},
      {{{"RlsType", "3"}}, MigrCode::migrStatFail}, {{{"MaxDaJB", "401"}}, MigrCode::migrStatFail},
  };
  for (const auto& c : cases) {
    // Each case is named by its single changed field.
    SCOPED_TRACE(c.changes[0].field + "=" + c.changes[0].value);
    freshCase();
    build(table("MigrMGIMGSLTbl42V", soundMgi42) + table("MigrMGSLMGIExtTbl42V", plus(soundExt42, voice), c.changes));
    EXPECT_EQ(c.status, MgchMgslMigr_R41V_To_R42V().consistencyCheckFunction(&to));
    close();
    // The interface line comes first in every case, followed by the extension line with OK or
    // failed as the status says.
    expectTrace({mgiOk, c.status == MigrCode::migrStatOK ? extOk : extFailed});
  }
}

}  // namespace
