// MgchMgsl from release 4.2 to 4.3: the media-gateway and signalling-gateway interfaces gain a
// third address, port and configuration flag.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R42V_TO_R43V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R42V_TO_R43V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R42V_To_R43V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_MigrMGSLSGITbl(const d_Database* from, d_Database* to);
};

#endif
