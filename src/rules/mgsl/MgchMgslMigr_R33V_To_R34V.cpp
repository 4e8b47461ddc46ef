/*
 * Moves the media-gateway interface table from its 3.3 record type to the 3.4 one, copying each
 * record and applying mgiRule to set the new MEGACO extension field. One row serves both
 * migrationFunction and migrateTable_MGIMGSLTbl, and the consistency check validates the 3.4
 * records with mgslMgiValid.
 */
#include "rules/mgsl/MgchMgslMigr_R33V_To_R34V.h"

#include "rules/common/MigrFrame.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// The MEGACO extension flag starts cleared.
void mgiRule(const MigrMGIMGSL33V&, MigrMGIMGSLTbl34V& rec) {
  // The old record is not read, so every migrated record gets this same value.
  const d_Octet default_zero = 0;
  rec.set_MgcExt(default_zero);
}

// A 3.3 container without the table cannot be migrated: it fails here.
const MigrTableRow mgiTable = {
    .announcement = " migarte the MGIMGSLTbl table from VOZUR release3.3 to 3.4",
    .copy = migrFrame_tableCopy<MigrMGIMGSL33V, MigrMGIMGSLTbl34V, mgiRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: MGIMGSLTable_33v Table not found.",
        .layoutFailure = "Migration failure for MGIMGSLTbl33V table in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGIMGSLTbl33V IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGIMGSLTblEntry.isValid()",
        .closing = " records migarted in the MGIMGSLTbl table from VOZUR release3.3 to 3.4",
        .absent = migrAbsentFail,
    },
};

// Single-entry list: migrationFunction handles just this table.
const MigrTableRow* const tables[] = {&mgiTable};

// Only okText is given; the other check texts are value-initialized.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrMGIMGSLTbl34V, mgslMgiValid<MigrMGIMGSLTbl34V>>,
        .table = {.okText = " consistency checked OK in MGSL_MGIInfo table"},
    },
};

}  // namespace

MigrCode::MigrationStatus MgchMgslMigr_R33V_To_R34V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchMgslMigr_R33V_To_R34V::migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R33V_To_R34V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
