// MgchEqsl from release 4.1 to 4.2: two board types renumbered.
#ifndef KELDO_RULES_EQSL_MGCHEQSLMIGR_R41V_TO_R42V_H
#define KELDO_RULES_EQSL_MGCHEQSLMIGR_R41V_TO_R42V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

// Registered in MigrEqslSubsystem for the 4.1 to 4.2 step.
class MgchEqslMigr_R41V_To_R42V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  // Migrates only the board table, with the same row migrationFunction uses, outside the table
  // list.
  MigrationStatus migrateTable_EQSL_BOARD(const d_Database* from, d_Database* to);
};

#endif
