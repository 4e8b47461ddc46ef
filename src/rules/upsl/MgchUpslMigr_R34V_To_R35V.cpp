/*
 * Moves the user ports from the 3.4 record class into the 3.5 one through the shared migration
 * frame, then checks the desired database against upslRules35. Everything rests on one table row.
 * migrationFunction runs the tables array, which holds only that row, and migrateTable_UPSL_UP
 * runs the same row alone, so both do the same work.
 */
#include "rules/upsl/MgchUpslMigr_R34V_To_R35V.h"

#include "rules/common/MigrFrame.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

// No third argument is given to migrFrame_tableCopy here, so no rule runs on the new records.
const MigrTableRow portTable = {
    .announcement = " migarte the UP_UPSL table from VOZUR release3.4 to 3.5",
    .copy = migrFrame_tableCopy<MigrUP_UPSL33VTbl34V, MigrUPSL_UPTbl35V>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: UP_UPSL33V Table not found.",
        .layoutFailure = "Migration failure for UP_UPSL table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of UP_UPSL IN THE OLD  DB DIFFERENT",
        .handleTest = "newUP_UPSLEntry.isValid()",
        .closing = " records migarted in the UP_UPSL table from VOZUR release3.4 to 3.5",
        .absent = migrAbsentCreate,
        .emptyMakesRecord = true,
    },
};

const MigrTableRow* const tables[] = {&portTable};

const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl35V, &upslRules35>()};

}  // namespace

MigrCode::MigrationStatus MgchUpslMigr_R34V_To_R35V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchUpslMigr_R34V_To_R35V::migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, portTable);
}

MigrCode::MigrationStatus MgchUpslMigr_R34V_To_R35V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
