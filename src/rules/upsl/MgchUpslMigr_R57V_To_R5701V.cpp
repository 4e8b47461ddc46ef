/*
 * Moves the port table from the 5.3 layout to the 5.7.01 layout through upslPort5701, behind a
 * product guard. migrationFunction passes the guard description, the presence test guard_migrate
 * and the one-row list to upslMigrateGuarded. consistencyCheckFunction lets upslCheckGuarded use
 * guard_consistencyCheck to decide whether the 5.7.01 checks run. migrateTable_UPSL_UP calls the
 * frame directly with the row, so it runs without the guard.
 */
#include "rules/upsl/MgchUpslMigr_R57V_To_R5701V.h"

#include "rules/common/MigrFrame.h"
#include "rules/common/MigrGuard.h"
#include "rules/common/MigrUtil.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

// The shelf type is only traced.
const MigrTableRow portTable = {
    .announcement = " migarte the UP_UPSL table from VOZUR release 5.7 to 5.7.01",
    .copy = migrFrame_tableCopy<MigrUPSL_UPTbl53V, MigrUPSL_UPTbl5701V, upslPort5701>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: UP_UPSL53V Table not found.",
        .layoutFailure = "Migration failure for UP_UPSL table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of UP_UPSL IN THE OLD  DB DIFFERENT",
        .handleTest = "newUP_UPSLEntry.isValid()",
        .closing = " records migarted in the UP_UPSL table from VOZUR release 5.7 to 5.7.01",
        .absent = migrAbsentCreate,
        .emptyMakesRecord = true,
        .savedLine = " records migarted in the UP_UPSL fesko1",
        .prologue = upslShelfType,
    },
};

// This list has a single row, the port table.
const MigrTableRow* const tables[] = {&portTable};

// The product is read with MigrUtil_getProductType_from_R5601. ridaGuarded is set here, whereas
// the 5.5.02→5.6 guard sets absenceFirst instead.
const MigrGuardDesc guard = {.product = MigrUtil_getProductType_from_R5601,
                             .plonCreatesAll = false,
                             .texts = &upslGuardTexts5701,
                             .ridaGuarded = true};

// The 5.7.01 records are checked against upslRules5.
const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl5701V, &upslRules5>()};

}  // namespace

// This tests the source for the 5.3 port layout; the result goes to the guard as its presence
// test.
bool MgchUpslMigr_R57V_To_R5701V::guard_migrate(const d_Database* from) {
  return MigrUtil_exists<MigrUPSL_UPTbl53V>(from);
}

// This tests the checked database for the 5.7.01 layout, the layout this step writes.
bool MgchUpslMigr_R57V_To_R5701V::guard_consistencyCheck(const d_Database* desired) {
  return MigrUtil_exists<MigrUPSL_UPTbl5701V>(desired);
}

MigrCode::MigrationStatus MgchUpslMigr_R57V_To_R5701V::migrationFunction(const d_Database* from, d_Database* to) {
  return upslMigrateGuarded(from, to, guard, guard_migrate, nullptr, tables);
}

// This entry point skips the product guard and the presence test.
MigrCode::MigrationStatus MgchUpslMigr_R57V_To_R5701V::migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, portTable);
}

MigrCode::MigrationStatus MgchUpslMigr_R57V_To_R5701V::consistencyCheckFunction(d_Database* desired) {
  return upslCheckGuarded(desired, guard_consistencyCheck, checks);
}
