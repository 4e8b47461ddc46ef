/*
 * Moves the port table from 5.2 to 5.3 and rewrites the alert records' port ids, with
 * upslShelfType supplying the shelf type to both copies. UpslGuardedStep runs the two rows behind
 * upslGuard53, and only the port table is checked.
 */
#include "rules/upsl/MgchUpslMigr_R52V_To_R53V.h"

#include "rules/upsl/UpslRules.h"

namespace {

// The new port id comes from upslShelfPort, using the old id and the shelf type.
void port53(const MigrUPSL_UPTbl52V& oldRec, MigrUPSL_UPTbl53V& rec, std::uint32_t shelfType) {
  rec.set_portId(upslShelfPort(oldRec.get_portId(), shelfType));
  upslCopyPort(oldRec, rec);
  // This is set after upslCopyPort runs, so every port ends with svAtMgc 1, whatever the shared
  // copy wrote.
  rec.set_svAtMgc(1);
}

void alerts53(const MigrupTCATable50V& oldRec, MigrupTCATable50V& rec, std::uint32_t shelfType) {
  // The same mapping as for ports keeps the alert records' keys matching the moved port ids.
  rec.set_portId(upslShelfPort(oldRec.get_portId(), shelfType));
}

const MigrTableRow portTable =
    upslPortRow(" migarte the UP_UPSL table from VOZUR release 5.2 to 5.3",
                migrFrame_tableCopy<MigrUPSL_UPTbl52V, MigrUPSL_UPTbl53V, port53>,
                "isClassSchemaPresent returned false: UP_UPSL53V Table not found.",
                " records migarted in the UP_UPSL table from VOZUR release 5.2 to 5.3", upslShelfType);

// Its count line names the releases of the step before.
const MigrTableRow alertTable =
    upslAlertRow(" migrate the upTCATable table from VOZUR release 5.2 to 5.3",
                 migrFrame_tableCopy<MigrupTCATable50V, MigrupTCATable50V, alerts53>,
                 " records migarted in the upTCATable table from VOZUR release 5.1 to 5.2", upslShelfType);

const MigrTableRow* const tables[] = {&portTable, &alertTable};

// Unlike the 5.1→5.2 step, there is no upslTcaCheckRow here.
const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl53V, &upslRules5>()};

// order is left unset, unlike the 5.1→5.2 step, which sets carryCounts.
const UpslStepDesc step = {.guard = upslGuard53, .rows = tables, .checks = checks};

}  // namespace

MgchUpslMigr_R52V_To_R53V::MgchUpslMigr_R52V_To_R53V() : UpslGuardedStep(step) {}

MigrCode::MigrationStatus MgchUpslMigr_R52V_To_R53V::migrateTable_upTCATable(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, alertTable);
}
