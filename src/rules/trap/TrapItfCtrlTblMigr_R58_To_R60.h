// TrapIfCtl from release 5.8 to 6.0: the trap interface-control table made, empty.
#ifndef KELDO_RULES_TRAP_TRAPITFCTRLTBLMIGR_R58_TO_R60_H
#define KELDO_RULES_TRAP_TRAPITFCTRLTBLMIGR_R58_TO_R60_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

// migrationFunction logs, then returns the helper's status as it is; the check only logs and
// returns migrStatOK.
class TrapItfCtrlTblMigr_R58_To_R60 : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* db) override;

 private:
  // Reads nothing from from; the record it makes in to goes out of scope unsaved.
  MigrationStatus migrateTable_TrapItfCtrlTbl(const d_Database* from, d_Database* to);
};

#endif
