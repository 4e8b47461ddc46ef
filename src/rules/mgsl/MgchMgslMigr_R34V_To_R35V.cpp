/*
 * Moves four media-gateway tables from their 3.4 record types to their 3.5 ones. Three are plain
 * copies; the MEGACO extension table also passes through mgiExtRule, which clamps its
 * retransmission fields. Each table has one row, shared by the full run over the list and by its
 * own migrateTable_ method, and the consistency check covers only the interface-info and extension
 * tables.
 */
#include "rules/mgsl/MgchMgslMigr_R34V_To_R35V.h"

#include "rules/common/MigrFrame.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// Every table of this step keeps the defaults: an absent one is skipped,
// counts only logged.
const MigrTableRow mgiTable = {
    .announcement = " migarte the MGIMGSLTbl table from VOZUR release3.4 to 3.5",
    .copy = migrFrame_tableCopy<MigrMGIMGSLTbl34V, MigrMGIMGSLTbl35V>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: MGIMGSLTbl34V Table not found.",
        .layoutFailure = "Migration failure for MGIMGSLTbl34V table in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGIMGSLTbl34V IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGIMGSLTblEntry.isValid()",
        .closing = " records migarted in the MGIMGSLTbl table from VOZUR release3.4 to 3.5",
    },
};

// Plain copy with no per-record rule; this table has no entry in checks below.
const MigrTableRow mgiListTable = {
    .announcement = " migarte the MGSL_Table from VOZUR release3.4 to 3.5",
    .copy = migrFrame_tableCopy<MigrMGSLMGITbl34V, MigrMGSLMGITbl35V>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: MGSL_Table  not found.",
        .layoutFailure = "Migration failure for MGSL_Table  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSL_Table IN THE OLD  DB DIFFERENT",
        .handleTest = "MGSLMGITblR35Entry.isValid()",
        .closing = " records migarted in the MGSL_MGI table from VOZUR release3.4 to 3.5",
    },
};

// Same shape as the list row: a plain copy, with no consistency check following for it.
const MigrTableRow sgiTable = {
    .announcement = " migarte the SGIMGSLTable  from VOZUR release3.4 to 3.5",
    .copy = migrFrame_tableCopy<MigrMGSLSGITbl34V, MigrMGSLSGITbl35V>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: SGIMGSLTable  not found.",
        .layoutFailure = "Migration failure for SGIMGSLTable  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of SGIMGSLTable IN THE OLD  DB DIFFERENT",
        .handleTest = "MGSLSGITblR35Entry.isValid()",
        .closing = " records migarted in the SGIMGSLTable  from VOZUR release3.4 to 3.5",
    },
};

// Retransmission mode 1 or 2 (0 and anything above 2 become 1), timer 100 to
// 4000 ms (anything outside becomes 4000).
void mgiExtRule(const MigrMegacoExtTbl34V&, MigrMGSLMGIExtTbl35V& rec) {
  // The rule reads rec, not old, so it has effect only on values already copied into rec. For
  // example, mode 3 becomes 1, while mode 2 stays.
  if (rec.get_RTRMD() == 0 || rec.get_RTRMD() > 2) rec.set_RTRMD(1);
  // Timer 99 or 4001 becomes 4000; 100 and 4000 themselves pass unchanged.
  if (rec.get_RTRTM() < 100 || rec.get_RTRTM() > 4000) rec.set_RTRTM(4000);
}

// Up to 18 records into a table of one: the second cannot be made.
const MigrTableRow mgiExtTable = {
    .announcement = " migarte the MGSL_MGIExt  from VOZUR release3.4 to 3.5",
    .copy = migrFrame_tableCopy<MigrMegacoExtTbl34V, MigrMGSLMGIExtTbl35V, mgiExtRule>,
    .table = {
        .notFound = "  MegacoExtTbl not found",
        .layoutFailure = "Migration failure for MegacoExtTbl  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MegacoExtTbl IN THE OLD  DB DIFFERENT",
        .handleTest = "MGSLMGIExtTbl35VEntry.isValid()",
        .recordLine = " the number of record",
        .closing = " records migarted in the MGSL_MGIExt  from VOZUR release3.4 to 3.5",
    },
};

// Rows in the order given here; only mgiExtTable carries a rule and a recordLine text.
const MigrTableRow* const tables[] = {&mgiTable, &mgiListTable, &sgiTable, &mgiExtTable};

// Validates the 3.5 layouts with mgslMgiValid and mgslMgiExtValid; only okText is set for each.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrMGIMGSLTbl35V, mgslMgiValid<MigrMGIMGSLTbl35V>>,
        .table = {.okText = " consistency checked OK in MGSL_MGIInfo table"},
    },
    {
        .check = migrFrame_tableCheck<MigrMGSLMGIExtTbl35V, mgslMgiExtValid<MigrMGSLMGIExtTbl35V>>,
        .table = {.okText = " consistency checked OK in MGSL_MGIExt table"},
    },
};

}  // namespace

MigrCode::MigrationStatus MgchMgslMigr_R34V_To_R35V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

// Each per-table method passes one row from above to migrFrame_migrateRow, so it shares that row's
// texts and copy with the full run.
MigrCode::MigrationStatus MgchMgslMigr_R34V_To_R35V::migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R34V_To_R35V::migrateTable_MGSLMGITbl(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiListTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R34V_To_R35V::migrateTable_MGSLSGITbl(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, sgiTable);
}

// Runs only the extension row, so mgiExtRule applies here just as in the full run.
MigrCode::MigrationStatus MgchMgslMigr_R34V_To_R35V::migrateTable_MGSLMGIExtTbl(const d_Database* from,
                                                                                d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiExtTable);
}

// Runs both checks in the array, with no options given.
MigrCode::MigrationStatus MgchMgslMigr_R34V_To_R35V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
