#include "rules/upsl/MgchUpslMigr_R50V_To_R51V.h"

#include "rules/common/MigrFrame.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

const MigrTableRow portTable = {
    .announcement = " migarte the UP_UPSL table from VOZUR release 5.0 to 5.1",
    .copy =
        migrFrame_tableCopy<MigrUPSL_UPTbl45V, MigrUPSL_UPTbl51V, upslCopyPort<MigrUPSL_UPTbl45V, MigrUPSL_UPTbl51V>>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: UP_UPSL51V Table not found.",
        .layoutFailure = "Migration failure for UP_UPSL table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of UP_UPSL IN THE OLD  DB DIFFERENT",
        .handleTest = "newUP_UPSLEntry.isValid()",
        .closing = " records migarted in the UP_UPSL table from VOZUR release 5.0 to 5.1",
        .absent = migrAbsentCreate,
        .emptyMakesRecord = true,
        .savedLine = " records migarted in the UP_UPSL fesko1",
    },
};

const MigrTableRow* const tables[] = {&portTable};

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
