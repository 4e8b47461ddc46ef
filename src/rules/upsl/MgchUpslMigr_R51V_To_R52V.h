// MgchUpsl from release 5.1 to 5.2: every port gets the service attribute
// 1, behind the product guard; an RIDA node's ports above 64 move down by 56
// in both tables.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R51V_TO_R52V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R51V_TO_R52V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R51V_To_R52V : public MigrCode {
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
