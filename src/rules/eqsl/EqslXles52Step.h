// The two MgchEqsl steps into release 5.2 (from 4.4.07 and from 5.1), which
// differ only in the edge they are registered for: behind the product guard,
// the IP settings gain the IP mode and the DHCP option at their defaults.
#ifndef KELDO_RULES_EQSL_EQSLXLES52STEP_H
#define KELDO_RULES_EQSL_EQSLXLES52STEP_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchEqslXles52Step : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_EQSL_XLES(const d_Database* from, d_Database* to);
  // Whether the current database lacks EQSL_XLES.
  static bool guard_migrate(const d_Database* from);
  // Whether the checked database lacks EQSL_XLES.
  static bool guard_consistencyCheck(const d_Database* desired);
  static MigrationStatus createAllDefaultTables(d_Database* to);
};

#endif
