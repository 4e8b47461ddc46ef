// MgchMgsl from release 3.7 to 4.0: the MEGACO extension's heartbeat times
// are kept in tenths from now on.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R37V_TO_R40V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R37V_TO_R40V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R37V_To_R40V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGSLMegacoExtTbl(const d_Database* from, d_Database* to);
};

#endif
