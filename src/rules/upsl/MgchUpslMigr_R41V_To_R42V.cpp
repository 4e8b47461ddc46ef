/*
 * Moves the user ports from the 4.0 record class into the 4.2 one through the shared migration
 * frame, running portClip on each new record. It then checks the result against upslRules42.
 * migrationFunction runs the one-row tables array, and migrateTable_UPSL_UP runs that same row
 * alone.
 */
#include "rules/upsl/MgchUpslMigr_R41V_To_R42V.h"

#include "rules/common/MigrFrame.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

// Every copied port ends with clipMod 1; the 4.0 record is not read.
void portClip(const MigrUPSL_UPTbl40V&, MigrUPSL_UPTbl42V& rec) { rec.set_clipMod(1); }

const MigrTableRow portTable = {
    .announcement = " migarte the UP_UPSL table from VOZUR release4.1 to 4.2",
    .copy = migrFrame_tableCopy<MigrUPSL_UPTbl40V, MigrUPSL_UPTbl42V, portClip>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: UP_UPSL40V Table not found.",
        .layoutFailure = "Migration failure for UP_UPSL table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of UP_UPSL IN THE OLD  DB DIFFERENT",
        .handleTest = "newUP_UPSLEntry.isValid()",
        .closing = " records migarted in the UP_UPSL table from VOZUR release 4.1 to 4.2",
        .absent = migrAbsentCreate,
        .emptyMakesRecord = true,
    },
};

const MigrTableRow* const tables[] = {&portTable};

// Checks 4.2-layout records in the desired database.
const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl42V, &upslRules42>()};

}  // namespace

MigrCode::MigrationStatus MgchUpslMigr_R41V_To_R42V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchUpslMigr_R41V_To_R42V::migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, portTable);
}

MigrCode::MigrationStatus MgchUpslMigr_R41V_To_R42V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
