/*
 * Copies the alarm table from 5.2 to 5.3 within the 4.0 layout, logging each record, and leaves
 * the check to the 4.5 to 4.6 step with this step's own result lines.
 */
#include "rules/alarm/AlrmMigr_R52_To_53.h"

#include "rules/alarm/AlarmLaterCheck.h"
#include "rules/alarm/AlarmTable.h"

namespace {

// Every record logged and copied.
struct LogRecord {
  Ostream& log;
  // Has no verdict to give; it only logs the type and number.
  void operator()(const MigrAlrmTblR40& old, MigrAlrmTblR40&) const {
    alarmLogRecord(old.get_Type(), old.get_Nr(), log);
  }
};

}  // namespace

MigrCode::MigrationStatus AlrmMigr_R52_To_53::migrationFunction(const d_Database* from, d_Database* to) {
  LogStream log;
  // Only the start line is set, so no empty new table is made first.
  return alarmMigrateTable<MigrAlrmTblR40, MigrAlrmTblR40>(from, to, {.line = "Migrating AlrmTbl from 52 to 53 "},
                                                           LogRecord{log});
}

MigrCode::MigrationStatus AlrmMigr_R52_To_53::consistencyCheckFunction(d_Database* db) {
  return alarmLaterCheck(db, "R53 Alarm consistency check ok", "R53 Alarm Consistency check not ok");
}
