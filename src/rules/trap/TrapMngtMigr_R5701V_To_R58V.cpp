/*
 * Moves the trap-manager records from the 4.0.10 layout to the 5.8 layout through
 * trapMigrateTable. Same-named fields are copied first, then zeroExtMask2 sets the new second
 * mask. An old table in another layout makes the step fail.
 */
#include "rules/trap/TrapMngtMigr_R5701V_To_R58V.h"

#include "platform/log/LogStream.h"
#include "rules/trap/TrapTable.h"

namespace {

// Logged when the old table is there but in another layout.
const MigrTableDesc layoutLine = {.layoutFailure = "Layout of TrapMgrTbl IN THE OLD  DB DIFFERENT"};
const TrapCopyLines lines = {
    .presence = layoutLine,
    .startLine = "--------------Start R57.01 TrapMngr -> R5.8 TrapMngr migration---------",
    .countLine = " records migrated from R5.701 TrapMngr -> R5.8.00 TrapMngr",
};

void zeroExtMask2(const MigrTrapMngrTbl4010V&, MigrTrapMngrTbl58V& rec) { rec.set_ExtMask2(0); }

MigrCode::MigrationStatus otherLayoutFails(d_Extent<MigrTrapMngrTbl58V>&, Ostream&) { return MigrCode::migrStatFail; }

}  // namespace

MigrCode::MigrationStatus TrapMngtMigr_R5701V_To_R58V::migrationFunction(const d_Database* from, d_Database* to) {
  LogStream log;
  log << " migarte the TrapMngr  table from ORVA release 5.7.01 to 5.8 " << endl;
  // Any status other than migrStatOK becomes migrStatFail.
  return migrateTable_TrapMngr(from, to) == migrStatOK ? migrStatOK : migrStatFail;
}

// No empty table is made: without old records the desired database has no
// "TrapMngr" afterwards.
MigrCode::MigrationStatus TrapMngtMigr_R5701V_To_R58V::migrateTable_TrapMngr(const d_Database* from,
                                                                            d_Database* to) {
  return trapMigrateTable<MigrTrapMngrTbl4010V, MigrTrapMngrTbl58V>(from, to, lines, false, zeroExtMask2,
                                                                    otherLayoutFails);
}

// Always returns migrStatOK; nothing is checked.
MigrCode::MigrationStatus TrapMngtMigr_R5701V_To_R58V::consistencyCheckFunction(d_Database*) { return migrStatOK; }
