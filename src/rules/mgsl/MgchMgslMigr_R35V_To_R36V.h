// MgchMgsl from release 3.5 to 3.6: the media-gateway interface gains its
// DSCP and priority-bit values, the MEGACO extension its maximum waiting delay
// and provisional-response time, taken from the node's CDE profile where it
// holds them.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R35V_TO_R36V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R35V_TO_R36V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R35V_To_R36V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_MGSLMegacoExtTbl(const d_Database* from, d_Database* to);
};

#endif
