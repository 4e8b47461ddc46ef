// MgchEqsl from release 3.7 to 4.0: the board table rewritten unchanged; 4.0
// admits more board types.
#ifndef KELDO_RULES_EQSL_MGCHEQSLMIGR_R37V_TO_R40V_H
#define KELDO_RULES_EQSL_MGCHEQSLMIGR_R37V_TO_R40V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchEqslMigr_R37V_To_R40V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_EQSL_BOARD(const d_Database* from, d_Database* to);
};

#endif
