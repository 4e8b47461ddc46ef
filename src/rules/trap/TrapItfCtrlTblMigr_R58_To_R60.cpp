#include "rules/trap/TrapItfCtrlTblMigr_R58_To_R60.h"

#include "datamngt/api/Extent.h"
#include "platform/log/LogStream.h"
#include "rules/trap/TrapRecords.h"

MigrCode::MigrationStatus TrapItfCtrlTblMigr_R58_To_R60::migrationFunction(const d_Database* from, d_Database* to) {
  LogStream log;
  log << " create TrapItfCtrlTbl table in R6.0" << endl;
  return migrateTable_TrapItfCtrlTbl(from, to);
}

// The record that makes the table is never saved, so the table stays
// without records (one already in the 6.0 layout keeps its own).
MigrCode::MigrationStatus TrapItfCtrlTblMigr_R58_To_R60::migrateTable_TrapItfCtrlTbl(const d_Database*,
                                                                                    d_Database* to) {
  {
    d_Extent<MigrTrapItfCtrlTblR60> extent(to);
    d_Ref<MigrTrapItfCtrlTblR60> unsaved = extent.newObject();
  }
  LogStream log;
  log << " TrapItfCtrlTbl created in ORVA release 6.0" << endl;
  return migrStatOK;
}

MigrCode::MigrationStatus TrapItfCtrlTblMigr_R58_To_R60::consistencyCheckFunction(d_Database*) {
  LogStream log;
  log << " consistency check of UdroTrap for ORVA R6.0" << endl;
  return migrStatOK;
}
