/*
 * Moves the user ports from the 4.2 record class into the 4.3 one through the shared migration
 * frame, running portLine on each new record, then checks the desired database. migrationFunction
 * runs the one-row tables array, and migrateTable_UPSL_UP runs that row alone. Unlike the earlier
 * port steps, this row also carries a savedLine string for the frame.
 */
#include "rules/upsl/MgchUpslMigr_R42V_To_R43V.h"

#include "rules/common/MigrFrame.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

// Each copied port ends with meterMod 1, the DN setter called with no value, and both gains 0; the
// 4.2 record is not read.
void portLine(const MigrUPSL_UPTbl42V&, MigrUPSL_UPTbl43V& rec) {
  rec.set_meterMod(1);
  rec.set_DN();
  rec.set_rxGain(0);
  rec.set_txGain(0);
}

const MigrTableRow portTable = {
    .announcement = " migarte the UP_UPSL table from VOZUR release4.2 to 4.3",
    .copy = migrFrame_tableCopy<MigrUPSL_UPTbl42V, MigrUPSL_UPTbl43V, portLine>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: UP_UPSL43V Table not found.",
        .layoutFailure = "Migration failure for UP_UPSL table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of UP_UPSL IN THE OLD  DB DIFFERENT",
        .handleTest = "newUP_UPSLEntry.isValid()",
        .closing = " records migarted in the UP_UPSL table from VOZUR release 4.2 to 4.3",
        .absent = migrAbsentCreate,
        .emptyMakesRecord = true,
        .savedLine = " records migarted in the UP_UPSL fesko1",
    },
};

const MigrTableRow* const tables[] = {&portTable};

const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl43V, &upslRules40>()};

}  // namespace

MigrCode::MigrationStatus MgchUpslMigr_R42V_To_R43V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchUpslMigr_R42V_To_R43V::migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, portTable);
}

MigrCode::MigrationStatus MgchUpslMigr_R42V_To_R43V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
