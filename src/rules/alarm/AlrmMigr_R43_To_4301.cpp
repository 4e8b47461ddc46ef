/*
 * Migrates the alarm table from 4.3 to 4.3.01 within the 4.0 layout: each record is logged,
 * unsupported alarms are dropped and two alarm numbers are moved to type 193; the check uses the
 * 3.7 rules.
 */
#include "rules/alarm/AlrmMigr_R43_To_4301.h"

#include "rules/alarm/AlarmTable.h"

namespace {

// Each record logged; the unsupported alarms stay unsaved; 98/3 and 98/4
// become 193/6 and 193/5.
struct DropAndRenumber {
  Ostream& log;
  bool operator()(const MigrAlrmTblR40& old, MigrAlrmTblR40& rec) const {
    alarmLogRecord43(old.get_Type(), old.get_Nr(), log);
    // The record line comes before the drop test, so dropped alarms are logged too.
    if (!alarmStillSupported(old.get_Type(), old.get_Nr(), log)) return false;
    // Only 98/3 and 98/4 go past here; 98/5 or 97/3 are kept with nothing set.
    if (old.get_Type() != 98 || (old.get_Nr() != 3 && old.get_Nr() != 4)) return true;
    const bool three = old.get_Nr() == 3;
    rec.set_Type(193);
    rec.set_Nr(three ? 6 : 5);
    // The two cases differ only in the wording of the line, and both log the new type 193, not the
    // new number.
    log << (three ? "Migration Done to new Alrm : " : "Migration Done to new alarm : ") << 193ul << endl;
    return true;
  }
};

const MigrCheckRow check = {.check = migrFrame_tableCheck<MigrAlrmTblR40, alarmValidR37>, .table = alarmCheckLines};

}  // namespace

MigrCode::MigrationStatus AlrmMigr_R43_To_4301::migrationFunction(const d_Database* from, d_Database* to) {
  return alarmMigrationFrame([&] { return migrate_AlrmTbl(from, to); });
}

MigrCode::MigrationStatus AlrmMigr_R43_To_4301::migrate_AlrmTbl(const d_Database* from, d_Database* to) {
  LogStream log;
  return alarmMigrateTable<MigrAlrmTblR40, MigrAlrmTblR40>(
      from, to, {.line = "Migrating from 43 to 4301 ", .createEmpty = true}, DropAndRenumber{log});
}

MigrCode::MigrationStatus AlrmMigr_R43_To_4301::consistencyCheckFunction(d_Database* db) {
  return alarmCheckVerdict(consistencyCheck_AlrmTbl(db));
}

MigrCode::MigrationStatus AlrmMigr_R43_To_4301::consistencyCheck_AlrmTbl(d_Database* db) {
  return migrFrame_checkRows(db, {&check, 1});
}
