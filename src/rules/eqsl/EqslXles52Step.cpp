/*
 * Behind the product guard, the 5.1 EQSL_XLES records are copied into the 5.2 layout with the IP
 * mode and DHCP option set to their defaults. The check then validates each 5.2 record's VLANs and
 * DHCP text, unless the guarded check ends the step first. migrationFunction adds the guard and
 * its default tables, while migrateTable_EQSL_XLES runs the same row without them.
 */
#include "rules/eqsl/EqslXles52Step.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrFrame.h"
#include "rules/common/MigrGuard.h"
#include "rules/common/MigrUtil.h"
#include "rules/eqsl/EqslRecords.h"
#include "rules/eqsl/EqslRules.h"

namespace {

// eqslXlesDefaults sets IPMode and DhcpOpt of each new record, so no old value reaches them.
const MigrTableRow xlesTable = {
    .announcement = " migarte the EQSL_XLES table from VOZUR release 5.1 to 5.2",
    .copy = migrFrame_tableCopy<MigrEQSL_XLESTbl35V, MigrEQSL_XLESTbl52V, eqslXlesDefaults<MigrEQSL_XLESTbl35V>>,
    .table = eqslXlesRecreate("EQSL_XLES52VEntry.isValid()",
                              " record migarted in the EQSL_XLES table from VOZUR release 5.1 to 5.2"),
};

// The list ends with a null entry.
const char* const guardLines[] = {"orva-v' db in nt need no consistency check of EQSL, quit", nullptr};

const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrEQSL_XLESTbl52V, eqslXles52Valid<MigrEQSL_XLESTbl52V>>,
        .table = {.okText = " consistency checked OK in EQSL_XLES  table from release VOZUR5.2",
                  .stickyValidity = false},
    },
};

}  // namespace

MigrCode::MigrationStatus MgchEqslXles52Step::migrationFunction(const d_Database* from, d_Database* to) {
  // guard_migrate goes to the frame's product guard, which can end the step before the row runs.
  return eqslGuardedMigration(from, to, eqslGuardTexts52, guard_migrate, xlesTable);
}

MigrCode::MigrationStatus MgchEqslXles52Step::migrateTable_EQSL_XLES(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, xlesTable);
}

// Looks up the old table in the 3.5 layout, the one xlesTable reads.
bool MgchEqslXles52Step::guard_migrate(const d_Database* from) { return MigrUtil_exists<MigrEQSL_XLESTbl35V>(from); }

bool MgchEqslXles52Step::guard_consistencyCheck(const d_Database* desired) {
  // Looks up the table in the 5.2 layout, the one the check reads.
  return MigrUtil_exists<MigrEQSL_XLESTbl52V>(desired);
}

MigrCode::MigrationStatus MgchEqslXles52Step::createAllDefaultTables(d_Database* to) {
  // The same tables the product guard is given through eqslGuardedMigration.
  return eqslCreateAllDefaultTables(to);
}

MigrCode::MigrationStatus MgchEqslXles52Step::consistencyCheckFunction(d_Database* desired) {
  LogStream log;
  // When the guarded check returns true, the step reports OK without reading any record.
  if (migrFrame_guardedCheck(desired, guard_consistencyCheck, guardLines, log)) return migrStatOK;
  return migrFrame_checkRows(desired, checks);
}
