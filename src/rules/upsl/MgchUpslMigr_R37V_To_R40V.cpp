/*
 * Copies the user ports from the 3.6 record class into the 4.0 one through the shared migration
 * frame, with no rule added, then checks them against upslRules40. migrationFunction runs the
 * one-row tables array. migrateTable_UPSL_UP runs the same row on its own, so the two give the
 * same result.
 */
#include "rules/upsl/MgchUpslMigr_R37V_To_R40V.h"

#include "rules/common/MigrFrame.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

const MigrTableRow portTable = {
    .announcement = " migarte the UP_UPSL table from VOZUR release3.7 to 4.0",
    .copy = migrFrame_tableCopy<MigrUPSL_UPTbl36V, MigrUPSL_UPTbl40V>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: UP_UPSL36V Table not found.",
        .layoutFailure = "Migration failure for UP_UPSL table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of UP_UPSL IN THE OLD  DB DIFFERENT",
        .handleTest = "newUP_UPSLEntry.isValid()",
        .closing = " records migarted in the UP_UPSL table from VOZUR release3.7 to 4.0",
        .absent = migrAbsentCreate,
        .emptyMakesRecord = true,
    },
};

// One row only.
const MigrTableRow* const tables[] = {&portTable};

const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl40V, &upslRules40>()};

}  // namespace

MigrCode::MigrationStatus MgchUpslMigr_R37V_To_R40V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchUpslMigr_R37V_To_R40V::migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, portTable);
}

// Only the desired database is checked; from plays no part.
MigrCode::MigrationStatus MgchUpslMigr_R37V_To_R40V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
