#include "rules/alarm/AlrmMigr_R5502_To_56.h"

#include "rules/alarm/AlarmLaterCheck.h"
#include "rules/alarm/AlarmTable.h"

namespace {

// Every record logged; one with a value out of range (the tests of the
// later checks, each failing one logged) is passed over before a new record
// is made. Dropped records leave the result as it is.
struct DropOutOfRange {
  Ostream& log;
  bool keeps(const MigrAlrmTblR40& old) const {
    alarmLogRecord(old.get_Type(), old.get_Nr(), log);
    return alarmValidR45(old);
  }
  void operator()(const MigrAlrmTblR40&, MigrAlrmTblR40&) const {}
};

}  // namespace

MigrCode::MigrationStatus AlrmMigr_R5502_To_56::migrationFunction(const d_Database* from, d_Database* to) {
  LogStream log;
  return alarmMigrateTable<MigrAlrmTblR40, MigrAlrmTblR40>(from, to, {.line = "Migrating AlrmTbl from 5502 to 56 "},
                                                           DropOutOfRange{log});
}

MigrCode::MigrationStatus AlrmMigr_R5502_To_56::consistencyCheckFunction(d_Database* db) {
  return alarmLaterCheck(db, "R56 Alarm consistency check ok", "R56 Alarm Consistency check not ok");
}
