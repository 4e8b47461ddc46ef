// The MgchMgsl steps 3.3 to 3.4 and 3.4 to 3.5 on containers the fixture
// library writes: the current one opened read-only, its copy read-write, the
// trace read back.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"
#include "platform/log/LogStream.h"
#include "rules/mgsl/MgchMgslMigr_R33V_To_R34V.h"
#include "rules/mgsl/MgchMgslMigr_R34V_To_R35V.h"
#include "rules/mgsl/MgslRecords.h"
#include "unit/rules/mgsl/mgsl_step_support.h"

namespace {

using namespace mgslt;

// The copy is expected to lose its 3.3 table (state -1) and hold exactly one 3.4 record, so the
// step replaces the old table rather than adding a new one beside it. The consistency check then
// runs on that same copy before the containers close.
TEST_F(MgslSteps, R33CopiesTheMgiRecordWithItsFullLabel) {
  // The same values written in the new layout: what the copy must hold.
  ASSERT_EQ("", rt::makeContainer(table("MigrMGIMGSLTbl34V", soundMgi), "expected"));
  // This is read from its own container "expected" before build runs, so the comparison uses bytes
  // the fixture wrote from the same sound values and no hand-typed constants.
  const FieldBytes expected = firstRecord<MigrMGIMGSLTbl34V>("expected");
  build(table("MigrMGIMGSL33V", soundMgi));
  MgchMgslMigr_R33V_To_R34V step;
  // The step reads the read-only container and writes the read-write one, which is the only one
  // inspected afterwards.
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  // tableState returns -1 for a table that is absent or laid out differently; otherwise it returns
  // the record count.
  EXPECT_EQ(-1, rt::tableState<MigrMGIMGSL33V>(to));
  ASSERT_EQ(1, rt::tableState<MigrMGIMGSLTbl34V>(to));
  {
    d_Extent<MigrMGIMGSLTbl34V> extent(&to);
    d_Ref<MigrMGIMGSLTbl34V> r = extent.getFirst();
    const FieldBytes copied = fieldBytes(*r.get());
    // The loop walks the copy's own fields, so every field the copied record has is compared, and
    // each mismatch is labelled with its field name.
    for (const auto& field : copied) EXPECT_EQ(expected.at(field.first), field.second) << field.first;
    // strlen counts up to the first NUL, so a label that was cut during the copy would show fewer
    // than 36 characters here.
    EXPECT_EQ(36u, std::strlen(r->get_userLab()));
  }
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  // traced requires the text to end a log line, so leading spaces and exact spelling are part of
  // each expectation.
  EXPECT_TRUE(traced(" migarte the MGIMGSLTbl table from VOZUR release3.3 to 3.4"));
  EXPECT_TRUE(traced("1 records migarted in the MGIMGSLTbl table from VOZUR release3.3 to 3.4"));
  EXPECT_TRUE(traced("  1 out of 1 records consistency checked OK in MGSL_MGIInfo table"));
}

// Both containers are written with no tables at all.
TEST_F(MgslSteps, R33FailsWithoutItsTable) {
  build("");
  MgchMgslMigr_R33V_To_R34V step;
  EXPECT_EQ(MigrCode::migrStatFail, step.migrationFunction(&from, &to));
  // The failing step must not leave a 3.4 table behind in the copy.
  EXPECT_EQ(-1, rt::tableState<MigrMGIMGSLTbl34V>(to));
  close();
  EXPECT_TRUE(traced("isClassSchemaPresent returned false: MGIMGSLTable_33v Table not found."));
}

// Each out-of-range value fails the check, which still writes its OK text;
// the bound values pass.
TEST_F(MgslSteps, MgiRangeChecks) {
  // what labels the case in SCOPED_TRACE, changes override fields of soundMgi, status is the
  // check's expected result, and count is the prefix of the MGI trace line.
  struct Case {
    const char* what;
    std::vector<rt::FieldValue> changes;
    MigrCode::MigrationStatus status;
    const char* count;
  } const cases[] = {
      {"mgcType 13", {{"mgcType", "13"}}, MigrCode::migrStatFail, "  0 out of 1"},
      {"mgcType 0", {{"mgcType", "0"}}, MigrCode::migrStatFail, "  0 out of 1"},
      {"MGIPort 1024", {{"MGIPort", "1024"}}, MigrCode::migrStatFail, "  0 out of 1"},
      {"MGIPort 65535", {{"MGIPort", "65535"}}, MigrCode::migrStatFail, "  0 out of 1"},
      {"admst 2", {{"admst", "2"}}, MigrCode::migrStatFail, "  0 out of 1"},
      {"IPConf 2", {{"IPConf", "2"}}, MigrCode::migrStatFail, "  0 out of 1"},
      {"bounds", {{"mgcType", "1"}, {"MGIPort", "1025"}, {"admst", "0"}}, MigrCode::migrStatOK, "  1 out of 1"},
      {"MGIPort 65534", {{"MGIPort", "65534"}}, MigrCode::migrStatOK, "  1 out of 1"},
  };
  // Taken together, the cases accept mgcType 1, admst 0 and MGIPort 1025 to 65534, and reject
  // MGIPort 1024 and 65535.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case begins with freshCase, so the "out of 1" line looked for below cannot come from an
    // earlier case's trace.
    freshCase();
    // The 3.5 table is written directly and only the check runs, so the check reads exactly what
    // build wrote.
    build(table("MigrMGIMGSLTbl35V", soundMgi, c.changes));
    MgchMgslMigr_R34V_To_R35V step;
    EXPECT_EQ(c.status, step.consistencyCheckFunction(&to));
    close();
    // For example, "mgcType 13" expects "  0 out of 1 records consistency checked OK in
    // MGSL_MGIInfo table".
    EXPECT_TRUE(traced(std::string(c.count) + " records consistency checked OK in MGSL_MGIInfo table"));
    // No extension table is written in any case, so its check always counts 0 of 0.
    EXPECT_TRUE(traced("  0 out of 0 records consistency checked OK in MGSL_MGIExt table"));
  }
}

TEST_F(MgslSteps, R34BringsRetransmissionIntoRange) {
  // Traced from the cases: mode 0 or 3 becomes 1 and mode 2 is kept; timer 99 becomes 4000, 100
  // and 4000 are kept, and 4001 becomes 4000.
  struct Case {
    d_ULong mode, timer, newMode, newTimer;
  } const cases[] = {{0, 99, 1, 4000}, {3, 100, 1, 100}, {2, 4000, 2, 4000}, {1, 4001, 1, 4000}};
  for (const Case& c : cases) {
    // This labels a case such as "0/99" with the input mode and timer.
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.timer));
    freshCase();
    // Only the retransmission mode and timer differ from soundExt.
    build(table("MigrMegacoExtTbl34V", soundExt,
                {{"RTRMD", std::to_string(c.mode)}, {"RTRTM", std::to_string(c.timer)}}));
    MgchMgslMigr_R34V_To_R35V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    {
      d_Extent<MigrMGSLMGIExtTbl35V> extent(&to);
      d_Ref<MigrMGSLMGIExtTbl35V> r = extent.getFirst();
      // ASSERT ends the case before r is dereferenced when the new table has no record.
      ASSERT_TRUE(r.isValid());
      EXPECT_EQ(c.newMode, r->get_RTRMD());
      EXPECT_EQ(c.newTimer, r->get_RTRTM());
      // Each case expects "pt" here, whatever the input values.
      EXPECT_STREQ("pt", r->get_PtFmtS());
    }
    // The old extension table must be gone from the copy once migrated.
    EXPECT_EQ(-1, rt::tableState<MigrMegacoExtTbl34V>(to));
    close();
    EXPECT_TRUE(traced(" the number of record0"));
  }
}

// No MGI list table (MigrMGSLMGITbl34V) is written; the other three tables are.
TEST_F(MgslSteps, R34WithoutMgiListMigratesTheOthers) {
  build(table("MigrMGIMGSLTbl34V", soundMgi) + table("MigrMGSLSGITbl34V", {{"SGIId", "5"}, {"PriConf", "1"}}) +
        table("MigrMegacoExtTbl34V", soundExt));
  MgchMgslMigr_R34V_To_R35V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ(1, rt::tableState<MigrMGIMGSLTbl35V>(to));
  // The absent list gets no 3.5 table, while each of the other three holds its single record.
  EXPECT_EQ(-1, rt::tableState<MigrMGSLMGITbl35V>(to));
  EXPECT_EQ(1, rt::tableState<MigrMGSLSGITbl35V>(to));
  EXPECT_EQ(1, rt::tableState<MigrMGSLMGIExtTbl35V>(to));
  // None of the three old tables may remain in the copy.
  for (int state : {rt::tableState<MigrMGIMGSLTbl34V>(to), rt::tableState<MigrMGSLSGITbl34V>(to),
                    rt::tableState<MigrMegacoExtTbl34V>(to)})
    EXPECT_EQ(-1, state);
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  // The missing list is only traced, so the step still returns OK.
  EXPECT_TRUE(traced("isClassSchemaPresent returned false: MGSL_Table  not found."));
  EXPECT_TRUE(traced("1 records migarted in the SGIMGSLTable  from VOZUR release3.4 to 3.5"));
  EXPECT_TRUE(traced("  1 out of 1 records consistency checked OK in MGSL_MGIExt table"));
}

TEST_F(MgslSteps, R34SecondExtensionRecordFailsTheStep) {
  // The extra rec line gives the extension table a second record; the MGI list holds one record
  // with idMGI 9.
  build(table("MigrMegacoExtTbl34V", soundExt) + rt::recLine(soundExt) + table("MigrMGSLMGITbl34V", {{"idMGI", "9"}}));
  MgchMgslMigr_R34V_To_R35V step;
  EXPECT_EQ(MigrCode::migrStatFail, step.migrationFunction(&from, &to));
  // The failure does not undo what was already written: the copy keeps one extension record and
  // the list table's record.
  EXPECT_EQ(1, rt::tableState<MigrMGSLMGIExtTbl35V>(to));
  EXPECT_EQ(1, rt::tableState<MigrMGSLMGITbl35V>(to));
  close();
  EXPECT_TRUE(traced(" the number of record1"));
  EXPECT_TRUE(traced("   ERROR: MGSLMGIExtTbl35VEntry.isValid() failed: max nbr of object/records reached"));
  // These trace lines give the counts behind the failure: two records read, one written.
  EXPECT_TRUE(traced("   ERROR: 2 records found in old table"));
  EXPECT_TRUE(traced("   ERROR: 1 records  migrated to new table"));
  EXPECT_FALSE(traced("1 records migarted in the MGSL_MGIExt  from VOZUR release3.4 to 3.5"));
}

TEST_F(MgslSteps, R34ExtensionCheckFailsOnTimeFormat) {
  // The MGI table comes from soundMgi unchanged, and the extension record carries TmFmtTp 0 with
  // the other values given.
  build(table("MigrMGIMGSLTbl35V", soundMgi) +
        table("MigrMGSLMGIExtTbl35V",
              {{"TmFmtTp", "0"}, {"MAXRtr", "7"}, {"ActHbMd", "1"}, {"PsvHbMd", "1"}, {"RTRMD", "1"}}));
  MgchMgslMigr_R34V_To_R35V step;
  // The MGI part passes 1 of 1 while the extension record fails, so the check fails through the
  // extension table alone.
  EXPECT_EQ(MigrCode::migrStatFail, step.consistencyCheckFunction(&to));
  close();
  EXPECT_TRUE(traced("  1 out of 1 records consistency checked OK in MGSL_MGIInfo table"));
  EXPECT_TRUE(traced("  0 out of 1 records consistency checked OK in MGSL_MGIExt table"));
}

}  // namespace
