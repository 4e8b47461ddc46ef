#include "rules/trap/TrapMngtMigr_R5701V_To_R58V.h"

#include "platform/log/LogStream.h"
#include "rules/trap/TrapTable.h"

namespace {

const MigrTableDesc layoutLine = {.layoutFailure = "Layout of TrapMgrTbl IN THE OLD  DB DIFFERENT"};

void zeroExtMask2(const MigrTrapMngrTbl4010V&, MigrTrapMngrTbl58V& rec) { rec.set_ExtMask2(0); }

}  // namespace

MigrCode::MigrationStatus TrapMngtMigr_R5701V_To_R58V::migrationFunction(const d_Database* from, d_Database* to) {
  LogStream log;
  log << " migarte the TrapMngr  table from ORVA release 5.7.01 to 5.8 " << endl;
  return migrateTable_TrapMngr(from, to) == migrStatOK ? migrStatOK : migrStatFail;
}

// No empty table is made: without old records the desired database has no
// "TrapMngr" afterwards.
MigrCode::MigrationStatus TrapMngtMigr_R5701V_To_R58V::migrateTable_TrapMngr(const d_Database* from,
                                                                            d_Database* to) {
  LogStream log;
  d_Extent<MigrTrapMngrTbl4010V> oldOnTo(to);
  oldOnTo.deleteExtent(true, false);
  d_Extent<MigrTrapMngrTbl4010V> oldExtent(from);
  d_Extent<MigrTrapMngrTbl58V> newExtent(to);
  std::uint32_t records = 0;
  switch (migrFrame_oldTable(oldExtent, layoutLine, log)) {
    case migrOldAbsent:
      break;
    case migrOldDiffers:
      return migrStatFail;
    case migrOldPresent:
      log << "--------------Start R57.01 TrapMngr -> R5.8 TrapMngr migration---------" << endl;
      if (!trapCopyRecords(oldExtent, newExtent, zeroExtMask2, records, log)) return migrStatFail;
      break;
  }
  log << static_cast<unsigned long>(records) << " records migrated from R5.701 TrapMngr -> R5.8.00 TrapMngr" << endl;
  return migrStatOK;
}

MigrCode::MigrationStatus TrapMngtMigr_R5701V_To_R58V::consistencyCheckFunction(d_Database*) { return migrStatOK; }
