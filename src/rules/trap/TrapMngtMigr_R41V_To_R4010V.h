// TrapMngr from release 4.1 to 4.0.10: the extension mask added (0); a table
// already in the 4.0.10 layout is copied as it is.
#ifndef KELDO_RULES_TRAP_TRAPMNGTMIGR_R41V_TO_R4010V_H
#define KELDO_RULES_TRAP_TRAPMNGTMIGR_R41V_TO_R4010V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class TrapMngtMigr_R41V_To_R4010V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* db) override;

 private:
  MigrationStatus migrateTable_TrapMngr(const d_Database* from, d_Database* to);
};

#endif
