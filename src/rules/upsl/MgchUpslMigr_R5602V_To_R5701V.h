// MgchUpsl from release 5.6.02 to 5.7.01: every port gets an empty reserved
// text; whatever the product, a database without user ports is left alone.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R5602V_TO_R5701V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R5602V_TO_R5701V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R5602V_To_R5701V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_UPSL_UP(const d_Database* from, d_Database* to);

  // True when the current database has no "UPSL_UP" (the old layout), resp.
  // the checked one none in the new layout.
  static bool guard_migrate(const d_Database* from);
  static bool guard_consistencyCheck(const d_Database* desired);
};

#endif
