/*
 * Moves both MgchMgsl interface tables from their 4.4 classes to their 5.0 classes, each record
 * gaining a fourth address, port and configuration flag, then checks only the media-gateway table.
 * Both copy rules set the new fields before calling mgslReplacePorts and log the fourth port and
 * address afterwards. migrationFunction runs the media-gateway row before the signalling row, and
 * each migrateTable method runs one row alone.
 */
#include "rules/mgsl/MgchMgslMigr_R44V_To_R50V.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrFrame.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// The fourth address and port are set before mgslReplacePorts runs, so the two log lines read them
// back as that call leaves them. The fourth flag is cleared last.
void mgiRule(const MigrMGIMGSLTbl44V& old, MigrMGIMGSLTbl50V& rec) {
  rec.set_quaIP(0);
  rec.set_quaPort(MgiDefaultPort);
  LogStream log;
  mgslReplacePorts(old, rec, MgiDefaultPort, log);
  log << "new quaPort is: " << static_cast<unsigned long>(rec.get_quaPort()) << endl;
  log << "the quaIP is:" << static_cast<unsigned long>(rec.get_quaIP()) << endl;
  rec.set_QRTConf(0);
}

// Same steps as the media-gateway rule, with the signalling default port and the fourth address
// field quaAIP; one LogStream serves each record.
void sgiRule(const MigrMGSLSGITbl44V& old, MigrMGSLSGITbl50V& rec) {
  rec.set_quaAIP(0);
  rec.set_quaPort(SgiDefaultPort);
  LogStream log;
  mgslReplacePorts(old, rec, SgiDefaultPort, log);
  log << "new quaPort is: " << static_cast<unsigned long>(rec.get_quaPort()) << endl;
  log << "new quaAIP is: " << static_cast<unsigned long>(rec.get_quaAIP()) << endl;
  rec.set_quaConf(0);
}

// Both tables exist afterwards, empty when the current database lacks them.
const MigrTableRow mgiTable = {
    .announcement = " migarte the MGSL_MGIInfo  from VOZUR release 4.6v to 5.0v",
    .copy = migrFrame_tableCopy<MigrMGIMGSLTbl44V, MigrMGIMGSLTbl50V, mgiRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: MGSL_MGIInfo_44V Table not found.",
        .layoutFailure = "Migration failure for MGSL_MGIInfo table in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSL_MGIInfo IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGIMGSLTblEntry.isValid()",
        .closing = " records migarted in the MGSL_MGIInfo table from VOZUR release4.6 to 5.0",
        .preCreate = true,
    },
};

// "release4.6to 5.0" is the node's text, kept as it is.
const MigrTableRow sgiTable = {
    .announcement = " migarte the MGSL_SGITbl  from VOZUR release 4.6v to 5.0v",
    .copy = migrFrame_tableCopy<MigrMGSLSGITbl44V, MigrMGSLSGITbl50V, sgiRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: SGIMGSLTable  not found.",
        .layoutFailure = "Migration failure for SGIMGSLTable  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of SGIMGSLTable IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGSLSGITblEntry.isValid()",
        .closing = " records migarted in the SGIMGSLTable  from VOZUR release4.6to 5.0",
        .preCreate = true,
    },
};

// Order for migrationFunction: media-gateway interface table, then signalling.
const MigrTableRow* const tables[] = {&mgiTable, &sgiTable};

// Only the media-gateway table is checked.
const MigrCheckRow checks[] = {
    {.check = migrFrame_tableCheck<MigrMGIMGSLTbl50V, mgslMgmValid<MigrMGIMGSLTbl50V>>, .table = mgslMgiTblCheck},
};

}  // namespace

MigrCode::MigrationStatus MgchMgslMigr_R44V_To_R50V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

// Runs only the media-gateway row, the same description migrationFunction uses first.
MigrCode::MigrationStatus MgchMgslMigr_R44V_To_R50V::migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R44V_To_R50V::migrateTable_MigrMGSLSGITbl(const d_Database* from,
                                                                                 d_Database* to) {
  return migrFrame_migrateRow(from, to, sgiTable);
}

// Judges each 5.0 media-gateway record with mgslMgmValid under the shared interface-table texts;
// no stop option is passed.
MigrCode::MigrationStatus MgchMgslMigr_R44V_To_R50V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
