/*
 * Moves the port table from 5.1 to 5.2 and rewrites the alert table in place, both behind
 * upslGuard52, through UpslGuardedStep. The descriptor step holds the guard, the two rows, the two
 * checks and the copy order, and the base class runs them.
 */
#include "rules/upsl/MgchUpslMigr_R51V_To_R52V.h"

#include "rules/upsl/UpslRules.h"

namespace {

// Both rows get upslProductType as their last argument.
const MigrTableRow portTable =
    upslPortRow(" migarte the UP_UPSL table from VOZUR release 5.1 to 5.2",
                migrFrame_tableCopy<MigrUPSL_UPTbl51V, MigrUPSL_UPTbl52V, upslPort52>,
                "isClassSchemaPresent returned false: UP_UPSL52V Table not found.",
                " records migarted in the UP_UPSL table from VOZUR release 5.1 to 5.2", upslProductType);

// Source and target use the same 50V layout; upslAlerts52 makes the only changes to the records.
const MigrTableRow alertTable =
    upslAlertRow(" migrate the upTCATable table from VOZUR release 5.1 to 5.2",
                 migrFrame_tableCopy<MigrupTCATable50V, MigrupTCATable50V, upslAlerts52>,
                 " records migarted in the upTCATable table from VOZUR release 5.1 to 5.2", upslProductType);

// The port row runs before the alert row.
const MigrTableRow* const tables[] = {&portTable, &alertTable};

const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl52V, &upslRules5>(), upslTcaCheckRow};

// This step sets carryCounts; the 5.2→5.3 step leaves order unset.
const UpslStepDesc step = {.guard = upslGuard52, .rows = tables, .checks = checks, .order = {.carryCounts = true}};

}  // namespace

MgchUpslMigr_R51V_To_R52V::MgchUpslMigr_R51V_To_R52V() : UpslGuardedStep(step) {}

// The frame is called directly, so this entry point runs without upslGuard52.
MigrCode::MigrationStatus MgchUpslMigr_R51V_To_R52V::migrateTable_upTCATable(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, alertTable);
}
