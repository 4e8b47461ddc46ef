#include "rules/upsl/MgchUpslMigr_R51V_To_R52V.h"

#include "rules/common/MigrFrame.h"
#include "rules/common/MigrGuard.h"
#include "rules/common/MigrUtil.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

const MigrTableRow portTable = {
    .announcement = " migarte the UP_UPSL table from VOZUR release 5.1 to 5.2",
    .copy = migrFrame_tableCopy<MigrUPSL_UPTbl51V, MigrUPSL_UPTbl52V, upslPort52>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: UP_UPSL52V Table not found.",
        .layoutFailure = "Migration failure for UP_UPSL table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of UP_UPSL IN THE OLD  DB DIFFERENT",
        .handleTest = "newUP_UPSLEntry.isValid()",
        .closing = " records migarted in the UP_UPSL table from VOZUR release 5.1 to 5.2",
        .absent = migrAbsentCreate,
        .emptyMakesRecord = true,
        .savedLine = " records migarted in the UP_UPSL fesko1",
        .prologue = upslProductType,
    },
};

const MigrTableRow alertTable = {
    .announcement = " migrate the upTCATable table from VOZUR release 5.1 to 5.2",
    .copy = migrFrame_tableCopy<MigrupTCATable50V, MigrupTCATable50V, upslAlerts52>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: upTCATable50V Table not found.",
        .layoutFailure = "Migration failure for upTCATable table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of upTCATable IN THE OLD  DB DIFFERENT",
        .handleTest = "newUPTCAEntry.isValid()",
        .closing = " records migarted in the upTCATable table from VOZUR release 5.1 to 5.2",
        .absent = migrAbsentCreate,
        .emptyMakesRecord = true,
        .savedLine = " records migarted in the upTCATable",
        .prologue = upslProductType,
    },
};

const MigrTableRow* const tables[] = {&portTable, &alertTable};

const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl52V, &upslRules5>(), upslTcaCheckRow};

}  // namespace

bool MgchUpslMigr_R51V_To_R52V::guard_migrate(const d_Database* from) {
  return MigrUtil_exists<MigrUPSL_UPTbl51V>(from);
}

bool MgchUpslMigr_R51V_To_R52V::guard_consistencyCheck(const d_Database* desired) {
  return MigrUtil_exists<MigrUPSL_UPTbl52V>(desired);
}

MigrCode::MigrationStatus MgchUpslMigr_R51V_To_R52V::createAllDefaultTables(d_Database* to) {
  return upslCreateAllTables<MigrUPSL_UPTbl52V>(to);
}

MigrCode::MigrationStatus MgchUpslMigr_R51V_To_R52V::migrationFunction(const d_Database* from, d_Database* to) {
  return upslMigrateGuarded(from, to, upslGuard52, guard_migrate, createAllDefaultTables, tables);
}

MigrCode::MigrationStatus MgchUpslMigr_R51V_To_R52V::migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, portTable);
}

MigrCode::MigrationStatus MgchUpslMigr_R51V_To_R52V::migrateTable_upTCATable(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, alertTable);
}

MigrCode::MigrationStatus MgchUpslMigr_R51V_To_R52V::consistencyCheckFunction(d_Database* desired) {
  return upslCheckGuarded(desired, guard_consistencyCheck, checks, {.carryCounts = true});
}
