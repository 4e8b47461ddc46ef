/*
 * An alarm step with no copy of its own: its migration only logs a line, and its check applies the
 * 4.5 rules, which accept severity 0, to the 4.0-layout table.
 */
#include "rules/alarm/AlrmMigr_R45_To_46.h"

#include "rules/alarm/AlarmTable.h"

namespace {

const MigrCheckRow check = {.check = migrFrame_tableCheck<MigrAlrmTblR40, alarmValidR45>, .table = alarmCheckLines};

}  // namespace

// The table reaches the desired database through the engine's copy.
MigrCode::MigrationStatus AlrmMigr_R45_To_46::migrationFunction(const d_Database*, d_Database*) {
  LogStream log;
  log << "Dummy migration for Alarm Module" << endl;
  // Always succeeds, without reading either database.
  return migrStatOK;
}

MigrCode::MigrationStatus AlrmMigr_R45_To_46::consistencyCheckFunction(d_Database* db) {
  return alarmCheckVerdict(consistencyCheck_AlrmTbl(db));
}

MigrCode::MigrationStatus AlrmMigr_R45_To_46::consistencyCheck_AlrmTbl(d_Database* db) {
  return migrFrame_checkRows(db, {&check, 1});
}
