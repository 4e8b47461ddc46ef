// MgchUpsl from release 3.5 to 3.6: every port gets its DSCP and priority
// bits, both -1.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R35V_TO_R36V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R35V_TO_R36V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R35V_To_R36V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_UPSL_UP(const d_Database* from, d_Database* to);
};

#endif
