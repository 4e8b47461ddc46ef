/*
 * Migrates the alarm table from the 3.7 layout to the 4.0 layout, leaving out the alarms 4.0 no
 * longer supports, and checks the result under the 3.7 rules.
 */
#include "rules/alarm/AlrmMigr_R37_To_40.h"

#include "rules/alarm/AlarmTable.h"

namespace {

// The new record of an alarm 4.0 no longer supports stays unsaved.
struct DropUnsupported {
  Ostream& log;
  // False leaves the new record unsaved: a 68/1 record logs its reason and is skipped, a 2/7
  // record goes on.
  bool operator()(const MigrAlrmTblR37& old, MigrAlrmTblR40&) const {
    return alarmStillSupported(old.get_Type(), old.get_Nr(), log);
  }
};

const MigrCheckRow check = {.check = migrFrame_tableCheck<MigrAlrmTblR40, alarmValidR37>, .table = alarmCheckLines};

}  // namespace

MigrCode::MigrationStatus AlrmMigr_R37_To_40::migrationFunction(const d_Database* from, d_Database* to) {
  return alarmMigrationFrame([&] { return migrate_AlrmTbl(from, to); });
}

MigrCode::MigrationStatus AlrmMigr_R37_To_40::migrate_AlrmTbl(const d_Database* from, d_Database* to) {
  LogStream log;
  // The new table is made empty first, so a 3.7 table holding only unsupported alarms still yields
  // an empty 4.0 table.
  return alarmMigrateTable<MigrAlrmTblR37, MigrAlrmTblR40>(
      from, to, {.line = "Migrating from 37 to 40 ", .createEmpty = true}, DropUnsupported{log});
}

MigrCode::MigrationStatus AlrmMigr_R37_To_40::consistencyCheckFunction(d_Database* db) {
  return alarmCheckVerdict(consistencyCheck_AlrmTbl(db));
}

MigrCode::MigrationStatus AlrmMigr_R37_To_40::consistencyCheck_AlrmTbl(d_Database* db) {
  return migrFrame_checkRows(db, {&check, 1});
}
