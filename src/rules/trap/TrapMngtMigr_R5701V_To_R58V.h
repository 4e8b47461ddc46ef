// TrapMngr from release 5.7.01 to 5.8: the second extension mask added (0).
#ifndef KELDO_RULES_TRAP_TRAPMNGTMIGR_R5701V_TO_R58V_H
#define KELDO_RULES_TRAP_TRAPMNGTMIGR_R5701V_TO_R58V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class TrapMngtMigr_R5701V_To_R58V : public MigrCode {
 public:
  // Logs, then maps any helper status but migrStatOK to migrStatFail.
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* db) override;

 private:
  // Drops the 4.0.10 table from to and copies the records of from into the 5.8 layout.
  MigrationStatus migrateTable_TrapMngr(const d_Database* from, d_Database* to);
};

#endif
