/*
 * Migrates the alarm table from 2.2 into the same layout, renumbering alarms 9/0 to 9/4, and
 * checks the table under the 2.2 rules.
 */
#include "rules/alarm/AlrmMigr_R22_To_31.h"

#include "rules/alarm/AlarmTable.h"

namespace {

// Alarms 9/0 to 9/4 take the numbers 9/10 to 9/14.
void renumber(const MigrAlrmTblR22& old, MigrAlrmTblR22& rec) {
  // Only the number is set: 9/3 gets 13, while 9/5 and records of other types get nothing set
  // here.
  if (old.get_Type() == 9 && old.get_Nr() <= 4) rec.set_Nr(static_cast<d_Octet>(old.get_Nr() + 10));
}

// The one check row pairs the 2.2 record class and rules with the shared alarm check lines.
const MigrCheckRow check = {.check = migrFrame_tableCheck<MigrAlrmTblR22, alarmValidR22>, .table = alarmCheckLines};

}  // namespace

MigrCode::MigrationStatus AlrmMigr_R22_To_31::migrationFunction(const d_Database* from, d_Database* to) {
  return alarmMigrationFrame([&] { return migrate_AlrmTbl(from, to); });
}

MigrCode::MigrationStatus AlrmMigr_R22_To_31::migrate_AlrmTbl(const d_Database* from, d_Database* to) {
  // The empty start logs no line and makes no empty new table before the copy.
  return alarmMigrateTable<MigrAlrmTblR22, MigrAlrmTblR22>(from, to, {}, renumber);
}

MigrCode::MigrationStatus AlrmMigr_R22_To_31::consistencyCheckFunction(d_Database* db) {
  return alarmCheckVerdict(consistencyCheck_AlrmTbl(db));
}

MigrCode::MigrationStatus AlrmMigr_R22_To_31::consistencyCheck_AlrmTbl(d_Database* db) {
  return migrFrame_checkRows(db, {&check, 1});
}
