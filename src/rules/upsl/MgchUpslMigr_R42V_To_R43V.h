// MgchUpsl from release 4.2 to 4.3: every port gets metering 1, an empty
// directory number and gains of 0.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R42V_TO_R43V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R42V_TO_R43V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R42V_To_R43V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_UPSL_UP(const d_Database* from, d_Database* to);
};

#endif
