// MgchUpsl from release 5.0 to 5.1: "UPSL_UP" written anew, the ISDN codec
// brought to 0 or 1.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R50V_TO_R51V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R50V_TO_R51V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R50V_To_R51V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_UPSL_UP(const d_Database* from, d_Database* to);
};

#endif
