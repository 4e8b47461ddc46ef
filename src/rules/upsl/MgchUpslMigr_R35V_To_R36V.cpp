/*
 * Moves the user ports from the 3.5 record class into the 3.6 one through the shared migration
 * frame, running portQos on each new record. It then checks the result against upslRules36.
 * migrationFunction runs the one-row tables array, and migrateTable_UPSL_UP runs that same row
 * directly.
 */
#include "rules/upsl/MgchUpslMigr_R35V_To_R36V.h"

#include "rules/common/MigrFrame.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

// The DSCP and priority bits not yet set.
void portQos(const MigrUPSL_UPTbl35V&, MigrUPSL_UPTbl36V& rec) {
  // A 3.5 port copied over keeps its fields and ends with vdscp -1 and vp -1; the old record is
  // not read.
  rec.set_vdscp(-1);
  rec.set_vp(-1);
}

const MigrTableRow portTable = {
    .announcement = " migarte the UP_UPSL table from VOZUR release3.5 to 3.6",
    .copy = migrFrame_tableCopy<MigrUPSL_UPTbl35V, MigrUPSL_UPTbl36V, portQos>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: UP_UPSL35V Table not found.",
        .layoutFailure = "Migration failure for UP_UPSL table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of UP_UPSL IN THE OLD  DB DIFFERENT",
        .handleTest = "newUP_UPSLEntry.isValid()",
        .closing = " records migarted in the UP_UPSL table from VOZUR release3.5 to 3.6",
        .absent = migrAbsentCreate,
        .emptyMakesRecord = true,
    },
};

const MigrTableRow* const tables[] = {&portTable};

// Checks 3.6-layout records in the desired database.
const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl36V, &upslRules36>()};

}  // namespace

MigrCode::MigrationStatus MgchUpslMigr_R35V_To_R36V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchUpslMigr_R35V_To_R36V::migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, portTable);
}

MigrCode::MigrationStatus MgchUpslMigr_R35V_To_R36V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
