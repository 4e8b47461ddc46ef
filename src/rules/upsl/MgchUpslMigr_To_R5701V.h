// MgchUpsl to release 5.7.01, from 5.7 and from the branch release 5.6.02:
// every port gets an empty reserved text; whatever the product, a database
// without user ports is left alone. The two steps differ only in the
// releases their texts name.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_TO_R5701V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_TO_R5701V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

struct MigrTableRow;

class MgchUpslMigr_To_R5701V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_UPSL_UP(const d_Database* from, d_Database* to);

  // True when the current database has no "UPSL_UP" (the old layout), resp.
  // the checked one none in the new layout.
  static bool guard_migrate(const d_Database* from);
  static bool guard_consistencyCheck(const d_Database* desired);

 protected:
  explicit MgchUpslMigr_To_R5701V(const MigrTableRow& portTable) : portTable_m(portTable) {}

 private:
  const MigrTableRow& portTable_m;
};

class MgchUpslMigr_R57V_To_R5701V : public MgchUpslMigr_To_R5701V {
 public:
  MgchUpslMigr_R57V_To_R5701V();
};

class MgchUpslMigr_R5602V_To_R5701V : public MgchUpslMigr_To_R5701V {
 public:
  MgchUpslMigr_R5602V_To_R5701V();
};

#endif
