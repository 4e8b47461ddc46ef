/*
 * Holds what the alarm steps share: the log lines of the table copy and check, the frame logged
 * around a step's migration, the test for alarms 4.0 dropped, the record log lines and each
 * release's record rules. Every rule function runs one template whose tests depend only on the
 * AlarmRules value it passes, and alarmCheckVerdict logs the outcome after a table's check.
 */
#include "rules/alarm/AlarmTable.h"

const MigrTableDesc alarmCopyLines = {
    .notFound = "isClassSchemaPresent returned false: AlrmTbl Table not found.",
    .layoutFailure = "Migration failure for AlrmTbl table in Alarm subsystem",
    .layoutDiffers = "Layout of AlrmTbl IN THE OLD DB DIFFERENT",
    .handleTest = "newalarmEntry.isValid()",
};

const MigrCheckDesc alarmCheckLines = {
    .layoutLine1 = "Consistency check failure for AlrmTbl table ",
    .layoutLine2 = "Layout of AlrmTbl in the old DB different ",
    .absent = migrCheckAbsentPass,
    .stickyValidity = false,
    .summaryLine = false,
    .beginLine = "AlrmTbl consistency check begin ",
};

MigrCode::MigrationStatus alarmMigrationFrame(const std::function<MigrCode::MigrationStatus()>& migrateTable) {
  LogStream log;
  log << "Migrating AlrmTabl for Alarm Module" << endl;
  // Any status other than migrStatOK, not only migrStatFail, logs the failure line and ends as
  // migrStatFail.
  if (migrateTable() == MigrCode::migrStatOK) return MigrCode::migrStatOK;
  log << "migrate_AlrmTbl(from, to)" << endl;
  return MigrCode::migrStatFail;
}

// Type 68 is dropped whatever its number, type 2 only with number 8: 2/8 logs its reason and the
// skip line and gives false, while 2/7 gives true and logs nothing.
bool alarmStillSupported(d_Octet type, d_Octet nr, Ostream& log) {
  const char* reason = type == 68                ? "QEPW alarm no longer present in R4.0"
                       : type == 2 && nr == 8 ? "EquipHolder-Extension Chain Installation Alarm , no longer supported in R4.0"
                                               : nullptr;
  if (reason == nullptr) return true;
  log << reason << endl << "go to the next entry of the DB if present" << endl;
  return false;
}

namespace {

void logTypeAndNr(const char* head, d_Octet type, d_Octet nr, Ostream& log) {
  log << head << static_cast<unsigned long>(type) << ", nr= " << static_cast<unsigned long>(nr) << endl;
}

}  // namespace

void alarmLogRecord43(d_Octet type, d_Octet nr, Ostream& log) {
  logTypeAndNr("Migration begin in alarm ZUB01870957 type: ", type, nr, log);
}

void alarmLogRecord(d_Octet type, d_Octet nr, Ostream& log) {
  logTypeAndNr("Migration begin for alarm of type: ", type, nr, log);
}

namespace {

// Picks the tests: R22 and R37 reject severity 0, only R37 rejects the unsupported types, and R45
// accepts severity 0.
enum AlarmRules { alarmRulesR22, alarmRulesR37, alarmRulesR45 };

// One record's tests in the order of the rules' table.
template <class T>
bool alarmValid(const T& r, AlarmRules rules) {
  LogStream log;
  bool valid = true;
  // A failing test clears valid but does not return, so the later tests still run and log their
  // own lines.
  auto fails = [&](bool broken, const char* line, const char* second = nullptr) {
    if (!broken) return;
    log << line << endl;
    if (second != nullptr) log << second << endl;
    valid = false;
  };
  const bool typeTests = rules == alarmRulesR37;
  fails(typeTests && r.get_Type() == 68, " InValid Alarm Type ", " Alarm not supported in R4.0 ");
  fails(typeTests && r.get_Type() == 2 && r.get_Nr() == 8, " InValid Alarm Type ", " Alarm not supported in R4.0 ");
  // Severity 6 fails under every rule; severity 0 fails under R22 and R37 but passes under R45; 1
  // to 5 always pass.
  fails(r.get_Sev() > 5 || (rules != alarmRulesR45 && r.get_Sev() == 0), " InValid Alarm Sev ");
  fails(r.get_ServAff() > 1, " InValid Alarm ServAff ");
  fails(r.get_RepMode() > 1, " InValid Alarm RepMode ");
  fails(r.get_LogMode() > 1, " InValid Alarm LogMode ");
  return valid;
}

}  // namespace

bool alarmValidR22(const MigrAlrmTblR22& record) { return alarmValid(record, alarmRulesR22); }
// The 3.7 rules check records in the 4.0 layout, the table a 3.7 to 4.0 step produces.
bool alarmValidR37(const MigrAlrmTblR40& record) { return alarmValid(record, alarmRulesR37); }
bool alarmValidR45(const MigrAlrmTblR40& record) { return alarmValid(record, alarmRulesR45); }

// The status passes through unchanged; only the logged line depends on it.
MigrCode::MigrationStatus alarmCheckVerdict(MigrCode::MigrationStatus status) {
  LogStream log;
  log << (status == MigrCode::migrStatOK ? "All consistency check ok" : "Consistency check not ok") << endl;
  return status;
}
