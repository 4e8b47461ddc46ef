// MgchUpsl from release 3.4 to 3.5: the user ports leave "UP_UPSL33V" for
// "UPSL_UP", field by field.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R34V_TO_R35V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R34V_TO_R35V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R34V_To_R35V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_UPSL_UP(const d_Database* from, d_Database* to);
};

#endif
