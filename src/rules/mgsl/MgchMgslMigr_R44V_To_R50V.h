// MgchMgsl from release 4.6 to 5.0 (its tables still in their 4.4 layouts): both interface
// tables gain a fourth address, port and configuration flag, and their ports
// of 0 or 0xFFFF take the default port.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R44V_TO_R50V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R44V_TO_R50V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R44V_To_R50V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_MigrMGSLSGITbl(const d_Database* from, d_Database* to);
};

#endif
