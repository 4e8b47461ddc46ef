// MgchUpsl from release 4.4.07 to 5.2: every port gets the service
// attribute 1, behind the product guard; no port moves, no alert table.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R4407V_TO_R52V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R4407V_TO_R52V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R4407V_To_R52V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_UPSL_UP(const d_Database* from, d_Database* to);

  // True when the current database has no "UPSL_UP" (the old layout), resp.
  // the checked one none in the new layout.
  static bool guard_migrate(const d_Database* from);
  static bool guard_consistencyCheck(const d_Database* desired);
  // Both tables made empty in the new layouts.
  static MigrationStatus createAllDefaultTables(d_Database* to);
};

#endif
