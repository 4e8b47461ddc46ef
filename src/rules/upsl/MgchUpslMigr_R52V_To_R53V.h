// MgchUpsl from release 5.2 to 5.3: behind the product guard, every port
// gets the service attribute 1 and, on a shelf of type 0x202C, the ports above
// 8 move up by 8 in both tables.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R52V_TO_R53V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R52V_TO_R53V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R52V_To_R53V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_UPSL_UP(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_upTCATable(const d_Database* from, d_Database* to);

  // True when the current database has no "UPSL_UP" (the old layout), resp.
  // the checked one none in the new layout.
  static bool guard_migrate(const d_Database* from);
  static bool guard_consistencyCheck(const d_Database* desired);
  // Both tables made empty in the new layouts.
  static MigrationStatus createAllDefaultTables(d_Database* to);
};

#endif
