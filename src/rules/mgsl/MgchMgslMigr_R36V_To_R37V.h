// MgchMgsl from release 3.6 to 3.7: the MEGACO extension gains its event
// request and an empty event list.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R36V_TO_R37V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R36V_TO_R37V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R36V_To_R37V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGSLMegacoExtTbl(const d_Database* from, d_Database* to);
};

#endif
