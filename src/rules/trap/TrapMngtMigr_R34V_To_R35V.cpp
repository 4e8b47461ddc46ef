/*
 * Replaces the trap-manager table in the desired database with one record of fixed values.
 * migrationFunction logs and calls the private helper. The helper drops the 3.4-layout records,
 * makes one 3.5 record, fills it and saves it. When making or saving fails, entryFailed logs the
 * extent's error.
 */
#include "rules/trap/TrapMngtMigr_R34V_To_R35V.h"

#include "platform/log/LogStream.h"
#include "rules/trap/TrapTable.h"

MigrCode::MigrationStatus TrapMngtMigr_R34V_To_R35V::migrationFunction(const d_Database* from, d_Database* to) {
  LogStream log;
  log << " migarte the TrapMngr  table from VOZUR release3.4 to 3.5" << endl;
  // Any status other than migrStatOK becomes migrStatFail.
  return migrateTable_TrapMngr(from, to) == migrStatOK ? migrStatOK : migrStatFail;
}

namespace {

// The default entry could not be made or saved: the engine's cause.
MigrCode::MigrationStatus entryFailed(const d_Extent<MigrTrapMngrTbl35V>& extent) {
  LogStream log;
  log << "   ERROR: MigrTrapMngrTbl35VEntry.isValid() failed: " << extent.getError().what() << endl;
  return MigrCode::migrStatFail;
}

}  // namespace

// The old records are not carried over: the table holds the one default
// trap manager afterwards.
MigrCode::MigrationStatus TrapMngtMigr_R34V_To_R35V::migrateTable_TrapMngr(const d_Database*, d_Database* to) {
  d_Extent<MigrTrapMngrTbl34V> oldOnTo(to);
  // Both layouts are named "TrapMngr", so the 3.4 table goes before the 3.5 one is made.
  oldOnTo.deleteExtent(true, false);
  d_Extent<MigrTrapMngrTbl35V> newExtent(to);
  d_Ref<MigrTrapMngrTbl35V> entry = newExtent.newObject();
  if (!entry.isValid()) return entryFailed(newExtent);
  entry->set_Addr(0x0200007F);
  entry->set_Port(162);
  entry->set_Prio(4);
  entry->set_Index(0);
  entry->set_Mask(0x007F7FFF);
  entry->set_WinMax(2);
  entry->set_WinTime(60000);
  entry->set_MaxBuf(10);
  entry->set_Seconds(30000);
  entry->set_AlSever(1);
  // A failed save is also logged through entryFailed, with the same isValid text.
  return newExtent.saveObject(entry) ? migrStatOK : entryFailed(newExtent);
}

MigrCode::MigrationStatus TrapMngtMigr_R34V_To_R35V::consistencyCheckFunction(d_Database*) { return migrStatOK; }
