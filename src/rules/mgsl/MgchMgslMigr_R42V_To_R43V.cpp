#include "rules/mgsl/MgchMgslMigr_R42V_To_R43V.h"

#include "rules/common/MigrFrame.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// The third media-gateway address and its flag start cleared, its port at
// the default.
void mgiRule(const MigrMGIMGSLTbl42V&, MigrMGIMGSLTbl43V& rec) {
  rec.set_thiIP(0);
  rec.set_thiPort(MgiDefaultPort);
  rec.set_TRTConf(0);
}

// The third signalling-gateway address, port and flag start at 0 (the port
// too, unlike the media-gateway one).
void sgiRule(const MigrMGSLSGITbl41V&, MigrMGSLSGITbl43V& rec) {
  rec.set_thiAIP(0);
  rec.set_thiPort(0);
  rec.set_thiConf(0);
}

// Both tables exist afterwards, empty when the current database lacks them;
// neither copy writes a count line.
const MigrTableRow mgiTable = {
    .announcement = " migarte the MGSL_MGIInfo  from VOZUR release 4.2v to 4.3v",
    .copy = migrFrame_tableCopy<MigrMGIMGSLTbl42V, MigrMGIMGSLTbl43V, mgiRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: MGSL_MGIInfo_42V Table not found.",
        .layoutFailure = "Migration failure for MGSL_MGIInfo table in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSL_MGIInfo IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGIMGSLTblEntry.isValid()",
        .preCreate = true,
    },
};

const MigrTableRow sgiTable = {
    .announcement = " migarte the MGSL_SGITbl  from VOZUR release 4.2v to 4.3v",
    .copy = migrFrame_tableCopy<MigrMGSLSGITbl41V, MigrMGSLSGITbl43V, sgiRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: SGIMGSLTable  not found.",
        .layoutFailure = "Migration failure for SGIMGSLTable  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of SGIMGSLTable IN THE OLD  DB DIFFERENT",
        .handleTest = "MGSLSGITblR43Entry.isValid()",
        .preCreate = true,
    },
};

const MigrTableRow* const tables[] = {&mgiTable, &sgiTable};

// Only the media-gateway table is checked.
const MigrCheckRow checks[] = {
    {.check = migrFrame_tableCheck<MigrMGIMGSLTbl43V, mgslMgmValid<MigrMGIMGSLTbl43V>>, .table = mgslMgiTblCheck},
};

}  // namespace

MigrCode::MigrationStatus MgchMgslMigr_R42V_To_R43V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchMgslMigr_R42V_To_R43V::migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R42V_To_R43V::migrateTable_MigrMGSLSGITbl(const d_Database* from,
                                                                                 d_Database* to) {
  return migrFrame_migrateRow(from, to, sgiTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R42V_To_R43V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
