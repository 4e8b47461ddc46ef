// MgchUpsl from release 4.1 to 4.2: every port gets the caller-id mode 1.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R41V_TO_R42V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R41V_TO_R42V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R41V_To_R42V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_UPSL_UP(const d_Database* from, d_Database* to);
};

#endif
