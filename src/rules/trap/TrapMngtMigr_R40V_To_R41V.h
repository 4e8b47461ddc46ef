// TrapMngr from release 4.0 to 4.1: nothing to migrate.
#ifndef KELDO_RULES_TRAP_TRAPMNGTMIGR_R40V_TO_R41V_H
#define KELDO_RULES_TRAP_TRAPMNGTMIGR_R40V_TO_R41V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class TrapMngtMigr_R40V_To_R41V : public MigrCode {
 public:
  // Logs one line and returns migrStatOK; neither database is read or written.
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  // Returns migrStatOK without reading the database.
  MigrationStatus consistencyCheckFunction(d_Database* db) override;
};

#endif
