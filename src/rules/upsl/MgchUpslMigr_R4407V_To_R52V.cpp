#include "rules/upsl/MgchUpslMigr_R4407V_To_R52V.h"

#include "rules/common/MigrFrame.h"
#include "rules/common/MigrGuard.h"
#include "rules/common/MigrUtil.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

const MigrTableRow portTable = {
    .announcement = " migarte the UP_UPSL table from VOZUR release 4.4.07 to 5.2",
    .copy = migrFrame_tableCopy<MigrUPSL_UPTbl51V, MigrUPSL_UPTbl52V, upslPort52>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: UP_UPSL52V Table not found.",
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

const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl52V, &upslRules5>()};

}  // namespace

bool MgchUpslMigr_R4407V_To_R52V::guard_migrate(const d_Database* from) {
  return MigrUtil_exists<MigrUPSL_UPTbl51V>(from);
}

bool MgchUpslMigr_R4407V_To_R52V::guard_consistencyCheck(const d_Database* desired) {
  return MigrUtil_exists<MigrUPSL_UPTbl52V>(desired);
}

MigrCode::MigrationStatus MgchUpslMigr_R4407V_To_R52V::createAllDefaultTables(d_Database* to) {
  return upslCreateAllTables<MigrUPSL_UPTbl52V>(to);
}

MigrCode::MigrationStatus MgchUpslMigr_R4407V_To_R52V::migrationFunction(const d_Database* from, d_Database* to) {
  return upslMigrateGuarded(from, to, upslGuard52, guard_migrate, createAllDefaultTables, tables);
}

MigrCode::MigrationStatus MgchUpslMigr_R4407V_To_R52V::migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, portTable);
}

MigrCode::MigrationStatus MgchUpslMigr_R4407V_To_R52V::consistencyCheckFunction(d_Database* desired) {
  return upslCheckGuarded(desired, guard_consistencyCheck, checks);
}
