// MgchMgsl from release 5.0 to 5.1: the media-gateway interface gains ESAMGC
// and its ports of 0 or 0xFFFF take the default port; the MEGACO extension
// keeps its fields, its start timer cleared when the node's media-gateway
// profile asks for an infinite dial-start timer.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R50V_TO_R51V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R50V_TO_R51V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R50V_To_R51V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_MGSLMegacoExtTbl(const d_Database* from, d_Database* to);
};

#endif
