// MgchMgsl from release 4.0 to 4.1: the labels of the media-gateway and
// signalling-gateway interfaces widen to 64 characters; both tables exist
// afterwards, empty when the current database lacks them.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R40V_TO_R41V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R40V_TO_R41V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R40V_To_R41V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_MigrMGSLSGITbl(const d_Database* from, d_Database* to);
};

#endif
