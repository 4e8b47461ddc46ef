// MgchMgsl from release 4.3 to 4.4: both interface tables keep their layouts; a primary,
// secondary or third port of 0 or 0xFFFF takes its table's default port and
// the third configuration flag is cleared.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R43V_TO_R44V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R43V_TO_R44V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R43V_To_R44V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_MigrMGSLSGITbl(const d_Database* from, d_Database* to);
};

#endif
