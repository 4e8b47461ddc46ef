/*
 * Migrates the MgchUpsl port table by reading records in the 4.3 layout and writing them in the
 * 4.5 layout, then checks the result. One table row drives both the whole-step migration and the
 * single-table entry point, so both copy through portCodec and log the same texts. The check reads
 * the new 4.5 records and applies the upslRules40 rules.
 */
#include "rules/upsl/MgchUpslMigr_R44V_To_R45V.h"

#include "rules/common/MigrFrame.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

// The codec the profile gave, read before the presence test.
void portCodec(const MigrUPSL_UPTbl43V& oldRec, MigrUPSL_UPTbl45V& rec, std::uint32_t isdnCodecVal) {
  // Only DN and the codec are set here; the codec value is cast down to d_Octet before it is
  // stored.
  rec.set_DN(oldRec.get_DN());
  rec.set_isdnCodec(static_cast<d_Octet>(isdnCodecVal));
}

// The texts are written to the log as they stand, spelling included, so editing them changes the
// log output.
const MigrTableRow portTable = {
    .announcement = " migarte the UP_UPSL table from VOZUR release4.4 to 4.5",
    .copy = migrFrame_tableCopy<MigrUPSL_UPTbl43V, MigrUPSL_UPTbl45V, portCodec>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: UP_UPSL45V Table not found.",
        .layoutFailure = "Migration failure for UP_UPSL table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of UP_UPSL IN THE OLD  DB DIFFERENT",
        .handleTest = "newUP_UPSLEntry.isValid()",
        .closing = " records migarted in the UP_UPSL table from VOZUR release 4.4 to 4.5",
        .absent = migrAbsentCreate,
        .emptyMakesRecord = true,
        .savedLine = " records migarted in the UP_UPSL fesko1",
        .prologue = upslIsdnCodec,
    },
};

// This list holds one row, so migrationFunction and migrateTable_UPSL_UP do the same work.
const MigrTableRow* const tables[] = {&portTable};

// The check reads the 4.5 layout that this step writes.
const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl45V, &upslRules40>()};

}  // namespace

MigrCode::MigrationStatus MgchUpslMigr_R44V_To_R45V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchUpslMigr_R44V_To_R45V::migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, portTable);
}

// Only the target database is checked; the source is not read.
MigrCode::MigrationStatus MgchUpslMigr_R44V_To_R45V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
