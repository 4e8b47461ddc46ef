/*
 * Rewrites the EQSL IP-settings table within the 5.2 record layout, applying eqslXlesDefaults to
 * each record, behind a guard that tests the source database for that table. The full run goes
 * through eqslGuardedMigration with the guard and the 5.3 texts, while the per-table method calls
 * the row directly.
 */
#include "rules/eqsl/MgchEqslMigr_R52V_To_R53V.h"

#include "rules/common/MigrFrame.h"
#include "rules/common/MigrUtil.h"
#include "rules/eqsl/EqslRecords.h"
#include "rules/eqsl/EqslRules.h"

namespace {

// The record's own IP mode and DHCP option are not carried over.
const MigrTableRow xlesTable = {
    .announcement = " migarte the EQSL_XLES table from VOZUR release 5.2 to 5.3",
    .copy = migrFrame_tableCopy<MigrEQSL_XLESTbl52V, MigrEQSL_XLESTbl52V, eqslXlesDefaults<MigrEQSL_XLESTbl52V>>,
    .table = eqslXlesRecreate("EQSL_XLES53VEntry.isValid()",
                              " record migarted in the EQSL_XLES table from VOZUR release 5.2 to 5.3"),
};

}  // namespace

MigrCode::MigrationStatus MgchEqslMigr_R52V_To_R53V::migrationFunction(const d_Database* from, d_Database* to) {
  return eqslGuardedMigration(from, to, eqslGuardTexts53, guard_migrate, xlesTable);
}

// No guard here: the row runs even when guard_migrate would answer false.
MigrCode::MigrationStatus MgchEqslMigr_R52V_To_R53V::migrateTable_EQSL_XLES(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, xlesTable);
}

bool MgchEqslMigr_R52V_To_R53V::guard_migrate(const d_Database* from) {
  return MigrUtil_exists<MigrEQSL_XLESTbl52V>(from);
}

MigrCode::MigrationStatus MgchEqslMigr_R52V_To_R53V::createAllDefaultTables(d_Database* to) {
  return eqslCreateAllDefaultTables(to);
}

// Nothing is checked at 5.3.
MigrCode::MigrationStatus MgchEqslMigr_R52V_To_R53V::consistencyCheckFunction(d_Database*) { return migrStatOK; }
