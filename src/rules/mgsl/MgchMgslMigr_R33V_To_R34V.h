// MgchMgsl from release 3.3 to 3.4: the media-gateway interface table is
// renamed and gains the MEGACO extension flag.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R33V_TO_R34V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R33V_TO_R34V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R33V_To_R34V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to);
};

#endif
