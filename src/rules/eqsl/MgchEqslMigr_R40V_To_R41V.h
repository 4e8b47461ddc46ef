// MgchEqsl from release 4.0 to 4.1: the node's user-label field widens from
// 37 to 65 bytes.
#ifndef KELDO_RULES_EQSL_MGCHEQSLMIGR_R40V_TO_R41V_H
#define KELDO_RULES_EQSL_MGCHEQSLMIGR_R40V_TO_R41V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchEqslMigr_R40V_To_R41V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_EQSL_NODE(const d_Database* from, d_Database* to);
};

#endif
