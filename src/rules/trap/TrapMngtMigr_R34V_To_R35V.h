// TrapMngr from release 3.4 to 3.5: the table replaced by one default trap
// manager. Built, but not registered: it never runs in the tool.
#ifndef KELDO_RULES_TRAP_TRAPMNGTMIGR_R34V_TO_R35V_H
#define KELDO_RULES_TRAP_TRAPMNGTMIGR_R34V_TO_R35V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class TrapMngtMigr_R34V_To_R35V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* db) override;

 private:
  MigrationStatus migrateTable_TrapMngr(const d_Database* from, d_Database* to);
};

#endif
