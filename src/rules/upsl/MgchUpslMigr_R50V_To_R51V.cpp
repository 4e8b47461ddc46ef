/*
 * Rewrites the port table from the 4.5 layout to the 5.1 layout, with field copying done by the
 * shared upslCopyPort. The row comes from upslPortRow, and both migration entry points use it. The
 * check applies upslRules5 to the 5.1 records.
 */
#include "rules/upsl/MgchUpslMigr_R50V_To_R51V.h"

#include "rules/common/MigrFrame.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"
#include "rules/upsl/UpslStep.h"

namespace {

// upslPortRow fills in the other fields of the row; this call supplies only the copy function and
// the texts that name the releases.
const MigrTableRow portTable =
    upslPortRow(" migarte the UP_UPSL table from VOZUR release 5.0 to 5.1",
                migrFrame_tableCopy<MigrUPSL_UPTbl45V, MigrUPSL_UPTbl51V,
                                    upslCopyPort<MigrUPSL_UPTbl45V, MigrUPSL_UPTbl51V>>,
                "isClassSchemaPresent returned false: UP_UPSL51V Table not found.",
                " records migarted in the UP_UPSL table from VOZUR release 5.0 to 5.1");

const MigrTableRow* const tables[] = {&portTable};

// upslRules5 is the same rule set that the 5.1→5.2, 5.2→5.3 and 5.7→5.7.01 checks use.
const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl51V, &upslRules5>()};

}  // namespace

MigrCode::MigrationStatus MgchUpslMigr_R50V_To_R51V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchUpslMigr_R50V_To_R51V::migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, portTable);
}

MigrCode::MigrationStatus MgchUpslMigr_R50V_To_R51V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
