// MgchEqsl from release 4.2 to 4.5: two board types renumbered, and the board
// table holds at most 104 boards.
#ifndef KELDO_RULES_EQSL_MGCHEQSLMIGR_R42V_TO_R45V_H
#define KELDO_RULES_EQSL_MGCHEQSLMIGR_R42V_TO_R45V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchEqslMigr_R42V_To_R45V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_EQSL_BOARD(const d_Database* from, d_Database* to);
};

#endif
