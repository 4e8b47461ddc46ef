// The alarm rules: the three layouts of "AlrmTbl", each step's copy on
// containers the fixture library writes, the checks of every release, and
// the registration.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "db_test_support.h"
#include "rules/alarm/AlarmRecords.h"
#include "rules/alarm/AlrmMigr_R22_To_31.h"
#include "rules/alarm/AlrmMigr_R37_To_40.h"
#include "rules/alarm/AlrmMigr_R43_To_4301.h"
#include "rules/alarm/AlrmMigr_R45_To_46.h"
#include "rules/alarm/AlrmMigr_R52_To_53.h"
#include "rules/alarm/AlrmMigr_R5502_To_56.h"
#include "rules/alarm/MigrAlarmSubsystem.h"
#include "rules/common/MigrSteps.h"
#include "unit/rules/recording_itf.h"
#include "unit/rules/step_test.h"

namespace {

// Uses the from and to databases and the build, reopen, close, freshCase and trace helpers
// inherited from rt::StepTest.
class Alarm : public rt::StepTest {};

// An alarm record as the fixture writes it: type, number, then the four
// values (severity, service affecting, reporting and logging mode).
std::string alarm(int type, int nr, int sev = 1, int servAff = 0, int repMode = 0, int logMode = 0) {
  // The defaults give a record every release's check accepts: alarm(9, 4) gives "rec Type=9 Nr=4
  // Sev=1 ServAff=0 RepMode=0 LogMode=0".
  return "rec Type=" + std::to_string(type) + " Nr=" + std::to_string(nr) + " Sev=" + std::to_string(sev) +
         " ServAff=" + std::to_string(servAff) + " RepMode=" + std::to_string(repMode) +
         " LogMode=" + std::to_string(logMode) + "\n";
}

template <class T>
std::string shown(const T& r) {
  // Renders a record as "(type,nr,sev,servAff,repMode,logMode)" so lists of records compare as
  // strings, for example "(9,14,1,0,0,0)".
  return "(" + std::to_string(r.get_Type()) + "," + std::to_string(r.get_Nr()) + "," + std::to_string(r.get_Sev()) +
         "," + std::to_string(r.get_ServAff()) + "," + std::to_string(r.get_RepMode()) + "," +
         std::to_string(r.get_LogMode()) + ")";
}

template <class T>
std::vector<std::string> alarms(d_Database& db) {
  // Collects the records of class T in db through rt::recordsOf, each rendered by shown.
  return rt::recordsOf<T>(db, shown<T>);
}

// All three classes keep 16-byte records starting at offset 304 and differ only in the stored
// maximum (0, 4061, 0). Each class's own table file, with the table id left out, must match byte
// for byte the AlrmTbl that the fixture library writes for it.
TEST_F(Alarm, ThreeMaximaOfOneLayout) {
  const struct {
    const char* className;
    std::uint32_t max;
    std::string (*own)(const std::string&);
  } cases[] = {{"MigrAlrmTblR22", 0, rt::ownTableFile<MigrAlrmTblR22>},
               {"MigrAlrmTblR37", 4061, rt::ownTableFile<MigrAlrmTblR37>},
               {"MigrAlrmTblR40", 0, rt::ownTableFile<MigrAlrmTblR40>}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    const std::string own = c.own(c.className);
    const rt::TableHeader header = rt::tableHeader(own);
    EXPECT_EQ(c.max, header.max);
    EXPECT_EQ(16u, header.reclen);
    EXPECT_EQ(304u, header.first);
    ASSERT_EQ("", rt::makeContainer(std::string("table ") + c.className + "\n", std::string(c.className) + "fx"));
    EXPECT_EQ(dbt::hex(rt::withoutTableId(own)),
              dbt::hex(rt::withoutTableId(dbt::readFile(std::string(c.className) + "fx/dm/AlrmTbl"))));
  }
}

// Type 9 numbers up to 4 move up by ten (4 to 14, 0 to 10), while 9/5 and other types keep theirs.
// The copy then passes the step's own check, and the migration trace comes before the check trace.
TEST_F(Alarm, R22RenumbersTypeNineUpToFour) {
  build("table MigrAlrmTblR22\n" + alarm(9, 4) + alarm(9, 0) + alarm(9, 5) + alarm(8, 3));
  AlrmMigr_R22_To_31 step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  reopen();
  EXPECT_EQ((std::vector<std::string>{"(9,14,1,0,0,0)", "(9,10,1,0,0,0)", "(9,5,1,0,0,0)", "(8,3,1,0,0,0)"}),
            alarms<MigrAlrmTblR22>(to));
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  rt::StepTest::tracedInOrder({"Migrating AlrmTabl for Alarm Module", "AlrmTbl consistency check begin ",
                               "All consistency check ok"});
}

// 3.7 to 4.0 and 4.3 to 4.3.01 drop the alarms 4.0 no longer supports and
// leave the table in the 4.0 layout even when nothing is left; an absent
// table stays absent.
TEST_F(Alarm, UnsupportedAlarmsAreDropped) {
  struct Case {
    const char* what;
    bool r37;
    std::string records;  // "" absent
    std::vector<std::string> kept;
    bool table;
  } const cases[] = {
      {"3.7 mixed", true, alarm(68, 1) + alarm(2, 8) + alarm(2, 7), {"(2,7,1,0,0,0)"}, true},
      {"3.7 all 68", true, alarm(68, 1) + alarm(68, 2), {}, true},
      {"3.7 empty", true, " ", {}, true},
      {"3.7 absent", true, "", {}, false},
      {"4.3 mixed", false, alarm(68, 1) + alarm(2, 8) + alarm(2, 7), {"(2,7,1,0,0,0)"}, true},
      {"4.3 all 68", false, alarm(68, 1), {}, true},
      {"4.3 absent", false, "", {}, false},
  };
  // Each case runs on fresh databases, and an empty records string builds no table at all. Type 68
  // and 2/8 go, and 2/7 stays. With no table, the step traces only that it found none; when
  // records survive, each drop message is followed by the "next entry" line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    const char* table = c.r37 ? "table MigrAlrmTblR37\n" : "table MigrAlrmTblR40\n";
    build(c.records.empty() ? "" : table + c.records);
    if (c.r37)
      EXPECT_EQ(MigrCode::migrStatOK, AlrmMigr_R37_To_40().migrationFunction(&from, &to));
    else
      EXPECT_EQ(MigrCode::migrStatOK, AlrmMigr_R43_To_4301().migrationFunction(&from, &to));
    reopen();
    EXPECT_EQ(c.table, rt::hasTable<MigrAlrmTblR40>(to));
    EXPECT_EQ(c.kept, alarms<MigrAlrmTblR40>(to));
    close();
    if (!c.table) {
      EXPECT_TRUE(traced("isClassSchemaPresent returned false: AlrmTbl Table not found."));
      EXPECT_FALSE(traced(c.r37 ? "Migrating from 37 to 40 " : "Migrating from 43 to 4301 "));
    } else if (!c.kept.empty()) {
      tracedInOrder({c.r37 ? "Migrating from 37 to 40 " : "Migrating from 43 to 4301 ",
                     "QEPW alarm no longer present in R4.0", "go to the next entry of the DB if present",
                     "EquipHolder-Extension Chain Installation Alarm , no longer supported in R4.0",
                     "go to the next entry of the DB if present"});
    }
  }
}

// 98/3 becomes 193/6 and keeps its values 2,1,0,1. 98/4 becomes 193/5, and 98/5 is copied
// unchanged, so only these two numbers of type 98 are moved.
TEST_F(Alarm, R43RenumbersTheTwoAlarmsOfType98) {
  build("table MigrAlrmTblR40\n" + alarm(98, 3, 2, 1, 0, 1) + alarm(98, 4) + alarm(98, 5));
  EXPECT_EQ(MigrCode::migrStatOK, AlrmMigr_R43_To_4301().migrationFunction(&from, &to));
  reopen();
  EXPECT_EQ((std::vector<std::string>{"(193,6,2,1,0,1)", "(193,5,1,0,0,0)", "(98,5,1,0,0,0)"}),
            alarms<MigrAlrmTblR40>(to));
  close();
  tracedInOrder({"Migration begin in alarm ZUB01870957 type: 98, nr= 3", "Migration Done to new Alrm : 193",
                 "Migration begin in alarm ZUB01870957 type: 98, nr= 4", "Migration Done to new alarm : 193",
                 "Migration begin in alarm ZUB01870957 type: 98, nr= 5"});
}

// Severity 0 is copied. Records with severity 6 or log mode 2, or with service affecting 2, are
// left out, each bad value traced after its record's begin line, and the step still returns OK.
TEST_F(Alarm, R5502DropsValuesOutOfRangeAndSucceeds) {
  build("table MigrAlrmTblR40\n" + alarm(1, 1, 0) + alarm(1, 2, 6, 0, 0, 2) + alarm(1, 3, 1, 2));
  EXPECT_EQ(MigrCode::migrStatOK, AlrmMigr_R5502_To_56().migrationFunction(&from, &to));
  reopen();
  EXPECT_EQ(std::vector<std::string>{"(1,1,0,0,0,0)"}, alarms<MigrAlrmTblR40>(to));
  close();
  tracedInOrder({"Migrating AlrmTbl from 5502 to 56 ", "Migration begin for alarm of type: 1, nr= 1",
                 "Migration begin for alarm of type: 1, nr= 2", " InValid Alarm Sev ", " InValid Alarm LogMode ",
                 "Migration begin for alarm of type: 1, nr= 3", " InValid Alarm ServAff "});
}

// 2.2 to 2.3, 5.2 to 5.3 and 5.5.02 to 5.6 leave no table behind an empty one.
TEST_F(Alarm, EmptyTableLeavesNoneWhereNoStepMakesIt) {
  // Each step is made through migrMakeStep. A table line with no records leaves to without a 4.0
  // table, and the test deletes the step itself.
  const struct {
    const char* what;
    const char* table;
    MigrCode* (*make)();
  } cases[] = {{"2.2", "table MigrAlrmTblR22\n", migrMakeStep<AlrmMigr_R22_To_31>},
               {"5.2", "table MigrAlrmTblR40\n", migrMakeStep<AlrmMigr_R52_To_53>},
               {"5.5.02", "table MigrAlrmTblR40\n", migrMakeStep<AlrmMigr_R5502_To_56>}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build(c.table);
    MigrCode* step = c.make();
    EXPECT_EQ(MigrCode::migrStatOK, step->migrationFunction(&from, &to));
    delete step;
    reopen();
    EXPECT_FALSE(rt::hasTable<MigrAlrmTblR40>(to));
    close();
  }
}

// An added field "extra" makes the old layout differ from the class the step reads. The copy
// fails, no table is written, and the trace names the failed call.
TEST_F(Alarm, OtherLayoutFailsTheCopy) {
  build("table MigrAlrmTblR22 add=extra:UC\n" + alarm(9, 4));
  EXPECT_EQ(MigrCode::migrStatFail, AlrmMigr_R22_To_31().migrationFunction(&from, &to));
  EXPECT_FALSE(rt::hasTable<MigrAlrmTblR22>(to));
  close();
  tracedInOrder({"Migrating AlrmTabl for Alarm Module", "Migration failure for AlrmTbl table in Alarm subsystem",
                 "Layout of AlrmTbl IN THE OLD DB DIFFERENT", "migrate_AlrmTbl(from, to)"});
}

// Each check on one record: which releases accept it.
TEST_F(Alarm, ChecksOfEveryRelease) {
  struct Case {
    const char* what;
    std::string record;
    bool r22, r37, r43, r45, r53, r56;
  } const cases[] = {
      {"sound", alarm(1, 1), true, true, true, true, true, true},
      {"Sev 0", alarm(1, 1, 0), false, false, false, true, true, true},
      {"Sev 5", alarm(1, 1, 5, 1, 1, 1), true, true, true, true, true, true},
      {"Sev 6", alarm(1, 1, 6), false, false, false, false, false, false},
      {"type 68", alarm(68, 1), true, false, false, true, true, true},
      {"2/8", alarm(2, 8), true, false, false, true, true, true},
      {"ServAff 2", alarm(1, 1, 1, 2), false, false, false, false, false, false},
      {"RepMode 2", alarm(1, 1, 1, 0, 2), false, false, false, false, false, false},
  };
  // The record is built, the file is reopened read-write, and all six checks run in step order
  // against the booleans. Severity 0 passes only from 4.5 on. Type 68 and 2/8 fail only the 3.7
  // and 4.3 checks. Severity 6, service affecting 2 and reporting mode 2 fail every check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build("table MigrAlrmTblR40\n" + c.record);
    close();
    dbt::openDb(to, "t", d_Database::readWrite);
    const std::pair<MigrCode*, bool> checks[] = {
        {new AlrmMigr_R22_To_31, c.r22}, {new AlrmMigr_R37_To_40, c.r37},  {new AlrmMigr_R43_To_4301, c.r43},
        {new AlrmMigr_R45_To_46, c.r45}, {new AlrmMigr_R52_To_53, c.r53}, {new AlrmMigr_R5502_To_56, c.r56}};
    for (const auto& check : checks) {
      // The 2.2 check reads the same layout through its own class.
      EXPECT_EQ(check.second ? MigrCode::migrStatOK : MigrCode::migrStatFail,
                check.first->consistencyCheckFunction(&to));
      delete check.first;
    }
    to.close();
  }
}

// Type 68 with severity 6: the 3.7 check traces both the type and the severity fault. The 5.3 and
// 5.6 checks add their own "not ok" line after the common one, and in the second half their "ok"
// line after "All consistency check ok".
TEST_F(Alarm, CheckLinesAndTheLaterChecksEndings) {
  build("table MigrAlrmTblR40\n" + alarm(68, 1, 6));
  EXPECT_EQ(MigrCode::migrStatFail, AlrmMigr_R37_To_40().consistencyCheckFunction(&to));
  EXPECT_EQ(MigrCode::migrStatFail, AlrmMigr_R52_To_53().consistencyCheckFunction(&to));
  EXPECT_EQ(MigrCode::migrStatFail, AlrmMigr_R5502_To_56().consistencyCheckFunction(&to));
  close();
  tracedInOrder({"AlrmTbl consistency check begin ", " InValid Alarm Type ", " Alarm not supported in R4.0 ",
                 " InValid Alarm Sev ", "Consistency check not ok", " InValid Alarm Sev ", "Consistency check not ok",
                 "R53 Alarm Consistency check not ok", "Consistency check not ok",
                 "R56 Alarm Consistency check not ok"});
  freshCase();
  build("table MigrAlrmTblR40\n" + alarm(1, 1, 0));
  EXPECT_EQ(MigrCode::migrStatOK, AlrmMigr_R52_To_53().consistencyCheckFunction(&to));
  EXPECT_EQ(MigrCode::migrStatOK, AlrmMigr_R5502_To_56().consistencyCheckFunction(&to));
  close();
  tracedInOrder({"All consistency check ok", "R53 Alarm consistency check ok", "All consistency check ok",
                 "R56 Alarm consistency check ok"});
}

// With no table, the 4.5 check passes without tracing its begin line. A table with an added field
// fails the 2.2, 3.7 and 5.2 checks as a layout difference.
TEST_F(Alarm, ChecksPassAnAbsentTableAndFailAnotherLayout) {
  build("");
  EXPECT_EQ(MigrCode::migrStatOK, AlrmMigr_R45_To_46().consistencyCheckFunction(&to));
  close();
  EXPECT_FALSE(traced("AlrmTbl consistency check begin "));
  EXPECT_TRUE(traced("All consistency check ok"));
  freshCase();
  build("table MigrAlrmTblR40 add=extra:UC\n" + alarm(1, 1));
  for (MigrCode* step : {static_cast<MigrCode*>(new AlrmMigr_R22_To_31), static_cast<MigrCode*>(new AlrmMigr_R37_To_40),
                         static_cast<MigrCode*>(new AlrmMigr_R52_To_53)}) {
    EXPECT_EQ(MigrCode::migrStatFail, step->consistencyCheckFunction(&to));
    delete step;
  }
  close();
  tracedInOrder({"Consistency check failure for AlrmTbl table ", "Layout of AlrmTbl in the old DB different ",
                 "Consistency check not ok"});
}

// The 4.5 to 4.6 step returns OK and traces its dummy line; the record reads back as the fixture
// built it.
TEST_F(Alarm, DummyStepLeavesTheTableToTheEngine) {
  build("table MigrAlrmTblR40\n" + alarm(1, 1));
  EXPECT_EQ(MigrCode::migrStatOK, AlrmMigr_R45_To_46().migrationFunction(&from, &to));
  EXPECT_EQ(std::vector<std::string>{"(1,1,1,0,0,0)"}, alarms<MigrAlrmTblR40>(to));
  close();
  EXPECT_TRUE(traced("Dummy migration for Alarm Module"));
}

// init registers seven edges under "Alarm", in this order. The 4.5→4.6 and 4.4.07→5.2 edges share
// one 4.5 step object, which leaves six distinct objects, and 5.5.02→5.6 uses the 5.5.02 step.
TEST_F(Alarm, RegistersSixObjectsUnderSevenEdges) {
  const std::unique_ptr<rt::RecordingItf> recorded = rt::registrations(MigrAlarmSubsystem::init);
  const std::vector<rt::Registration>& calls = recorded->calls;
  const char* const edges[][2] = {{"2.2", "2.3"},       {"3.7", "4.0"}, {"4.3", "4.3.01"}, {"4.5", "4.6"},
                                  {"4.4.07", "5.2"},    {"5.2", "5.3"}, {"5.5.02", "5.6"}};
  ASSERT_EQ(7u, calls.size());
  std::set<MigrCode*> objects;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ("Alarm", calls[i].domain);
    EXPECT_EQ(edges[i][0], calls[i].from);
    EXPECT_EQ(edges[i][1], calls[i].to);
    objects.insert(calls[i].step);
  }
  EXPECT_EQ(6u, objects.size());
  EXPECT_EQ(calls[3].step, calls[4].step);
  EXPECT_NE(nullptr, dynamic_cast<AlrmMigr_R45_To_46*>(calls[3].step));
  EXPECT_NE(nullptr, dynamic_cast<AlrmMigr_R5502_To_56*>(calls[6].step));
}

}  // namespace
