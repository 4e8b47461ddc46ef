/*
 * Builds the new upTCATable from the 4.5-layout port records: each port record yields one alert
 * record that keeps its portId and gets fixed thresholds. The frame creates the target table
 * before the copy, keeps the old port table because dropOld is false, and uses the one row for
 * both migrationFunction and migrateTable_upTCATable. The check validates only the alert table.
 */
#include "rules/upsl/MgchUpslMigr_R46V_To_R50V.h"

#include "rules/common/MigrFrame.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

// The port's identity and the thresholds' defaults.
void portAlerts(const MigrUPSL_UPTbl45V& port, MigrupTCATable50V& rec) {
  // The alert record is keyed by the port's id, so there is one alert record per port record and
  // the two tables share keys.
  rec.set_portId(port.get_portId());
  // The old record supplies no values, so every port starts with tcaEn 2, loss 1, jitter 60 and
  // delay 400.
  rec.set_tcaEn(2);
  rec.set_lossThd(1);
  rec.set_jittThd(60);
  rec.set_dlyThd(400);
}

// Made empty first; the user ports stay in the copy, the counts of two
// different tables are not compared.
const MigrTableRow alertTable = {
    .announcement = " migrate the upTCATable table from VOZUR release 4.6 to 5.0",
    .copy = migrFrame_tableCopy<MigrUPSL_UPTbl45V, MigrupTCATable50V, portAlerts>,
    .table = {
        .startLine = "Creating new table  with default record",
        .notFound = "isClassSchemaPresent returned false: UP_UPSL45V Table not found.",
        .layoutFailure = "Migration failure for UP_UPSL table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of UP_UPSL IN THE OLD  DB DIFFERENT",
        .handleTest = "newUPTCA_UPSLEntry.isValid()",
        .closing = " records migarted in the upTCATable table from VOZUR release 4.6 to 5.0",
        .absent = migrAbsentCreate,
        .preCreate = true,
        .emptyMakesRecord = true,
        .dropOld = false,
        .compareCounts = false,
        .savedLine = " records migarted in the upTCATable",
    },
};

// Only the alert table is in this step's list; the port table is not rewritten here.
const MigrTableRow* const tables[] = {&alertTable};

// Only upslTcaCheckRow runs, so the port table is not checked in this step.
const MigrCheckRow checks[] = {upslTcaCheckRow};

}  // namespace

MigrCode::MigrationStatus MgchUpslMigr_R46V_To_R50V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchUpslMigr_R46V_To_R50V::migrateTable_upTCATable(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, alertTable);
}

MigrCode::MigrationStatus MgchUpslMigr_R46V_To_R50V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
