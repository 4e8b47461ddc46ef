// MgchEqsl from release 5.2 to 5.3, behind the product guard: the IP
// settings rewritten with the IP mode and DHCP option at their defaults.
#ifndef KELDO_RULES_EQSL_MGCHEQSLMIGR_R52V_TO_R53V_H
#define KELDO_RULES_EQSL_MGCHEQSLMIGR_R52V_TO_R53V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchEqslMigr_R52V_To_R53V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_EQSL_XLES(const d_Database* from, d_Database* to);
  // Whether the current database lacks EQSL_XLES.
  static bool guard_migrate(const d_Database* from);
  static MigrationStatus createAllDefaultTables(d_Database* to);
};

#endif
