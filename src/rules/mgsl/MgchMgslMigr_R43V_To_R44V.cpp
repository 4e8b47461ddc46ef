/*
 * Moves both MgchMgsl interface tables from their 4.3 classes to their 4.4 classes, repairing
 * ports and clearing the third configuration flag in each record, then checks only the
 * media-gateway table. Each table pairs a copy rule, passed as a template argument to
 * migrFrame_tableCopy, with a row description holding its log texts. migrationFunction runs the
 * media-gateway row before the signalling row, and each migrateTable method runs one row alone.
 */
#include "rules/mgsl/MgchMgslMigr_R43V_To_R44V.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrFrame.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// Each record gets its own LogStream for the lines mgslReplacePorts writes. The third address is
// kept as copied, unlike in the signalling rule.
void mgiRule(const MigrMGIMGSLTbl43V& old, MigrMGIMGSLTbl44V& rec) {
  LogStream log;
  mgslReplacePorts(old, rec, MgiDefaultPort, log);
  rec.set_TRTConf(0);
}

// Here the third address is reset to 0 as well, and ports are repaired against the signalling
// default rather than the media-gateway one.
void sgiRule(const MigrMGSLSGITbl43V& old, MigrMGSLSGITbl44V& rec) {
  rec.set_thiAIP(0);
  LogStream log;
  mgslReplacePorts(old, rec, SgiDefaultPort, log);
  rec.set_thiConf(0);
}

// Both tables exist afterwards, empty when the current database lacks them.
const MigrTableRow mgiTable = {
    .announcement = " migarte the MGSL_MGIInfo  from VOZUR release 4.3v to 4.4v",
    .copy = migrFrame_tableCopy<MigrMGIMGSLTbl43V, MigrMGIMGSLTbl44V, mgiRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: MGSL_MGIInfo_43V Table not found.",
        .layoutFailure = "Migration failure for MGSL_MGIInfo table in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSL_MGIInfo IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGIMGSLTblEntry.isValid()",
        .closing = " records migarted in the MGSL_MGIInfo table from VOZUR release4.3 to 4.4",
        .preCreate = true,
    },
};

const MigrTableRow sgiTable = {
    .announcement = " migarte the MGSL_SGITbl  from VOZUR release 4.3v to 4.4v",
    .copy = migrFrame_tableCopy<MigrMGSLSGITbl43V, MigrMGSLSGITbl44V, sgiRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: SGIMGSLTable  not found.",
        .layoutFailure = "Migration failure for SGIMGSLTable  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of SGIMGSLTable IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGSLSGITblEntry.isValid()",
        .closing = " records migarted in the SGIMGSLTable  from VOZUR release4.3 to 4.4",
        .preCreate = true,
    },
};

// The media-gateway table is migrated first.
const MigrTableRow* const tables[] = {&mgiTable, &sgiTable};

// Only the media-gateway table is checked.
const MigrCheckRow checks[] = {
    {.check = migrFrame_tableCheck<MigrMGIMGSLTbl44V, mgslMgmValid<MigrMGIMGSLTbl44V>>, .table = mgslMgiTblCheck},
};

}  // namespace

MigrCode::MigrationStatus MgchMgslMigr_R43V_To_R44V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchMgslMigr_R43V_To_R44V::migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R43V_To_R44V::migrateTable_MigrMGSLSGITbl(const d_Database* from,
                                                                                 d_Database* to) {
  return migrFrame_migrateRow(from, to, sgiTable);
}

// The single check row judges each 4.4 media-gateway record by mgslMgmValid with the shared
// interface-table texts.
MigrCode::MigrationStatus MgchMgslMigr_R43V_To_R44V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
