/*
 * Out-of-line parts of the MgchEqsl rules: the board check that logs each broken rule, the
 * board-type renumbering, the guard texts of the 5.2 and 5.3 steps, and the wrapper that runs one
 * table row behind the product guard.
 */
#include "rules/eqsl/EqslRules.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrUtil.h"

bool eqslBoardLogged(bool typeValid, d_UShort type, d_Octet port) {
  LogStream log;
  // Values are cast to unsigned long so they print as numbers; a d_Octet port would otherwise go
  // out as a character.
  if (!typeValid) log << "Board Type: " << static_cast<unsigned long>(type) << endl;
  // The port is checked even after a bad type, so one board can log both lines.
  const bool portValid = eqslLnxPortInRange(port);
  if (!portValid) log << "Zorv port Type: " << static_cast<unsigned long>(port) << endl;
  return typeValid && portValid;
}

// Each rule applies once per call: 5 becomes 8, and 8 stays 8.
d_UShort eqslRenumberedBoardType(d_UShort type) {
  if (type == 7) return 10;
  if (type == 5) return 8;
  return type;
}

const MigrGuardTexts eqslGuardTexts52 = {
    "RIDA's database, normal mgch_eqsl mig continue",
    "plon's database",
    "orva-v's db",
    "unknow product type",
    "has no eqsl sub-system's table, skip migration for voice",
    "this is R52, so create all eqsl tables",
};

// Only the last text differs from the 5.2 set.
const MigrGuardTexts eqslGuardTexts53 = {
    eqslGuardTexts52.rida,   eqslGuardTexts52.plon,   eqslGuardTexts52.others,
    eqslGuardTexts52.unknown, eqslGuardTexts52.ignore, "this is R53, so create all eqsl tables",
};

MigrCode::MigrationStatus eqslCreateAllDefaultTables(d_Database* to) {
  MigrUtil_createDefaultTable<MigrEQSL_NODETbl41V>(to);
  MigrUtil_createDefaultTable<MigrEQSL_XLESTbl52V>(to);
  return MigrCode::migrStatOK;
}

MigrCode::MigrationStatus eqslGuardedMigration(const d_Database* from, d_Database* to, const MigrGuardTexts& texts,
                                               bool (*guardMigrate)(const d_Database*), const MigrTableRow& row) {
  LogStream log;
  const MigrGuardDesc guard = {MigrUtil_getProductType, true, &texts};
  MigrCode::MigrationStatus status = MigrCode::migrStatOK;
  // On a false return the step ends with the status the guard set, and no row is copied; the guard
  // is handed eqslCreateAllDefaultTables to call.
  if (!migrFrame_productGuard(from, to, guard, guardMigrate, eqslCreateAllDefaultTables, status, log)) return status;
  // The one row takes the same list path as the multi-table steps.
  const MigrTableRow* const rows[] = {&row};
  return migrFrame_migrateRows(from, to, rows);
}
