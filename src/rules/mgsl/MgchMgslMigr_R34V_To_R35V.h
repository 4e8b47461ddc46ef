// MgchMgsl from release 3.4 to 3.5: the four tables take their MGSL_ names;
// the MEGACO extension table holds one record from now on, its
// retransmission mode and timer brought into range.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R34V_TO_R35V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R34V_TO_R35V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R34V_To_R35V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_MGSLMGITbl(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_MGSLSGITbl(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_MGSLMGIExtTbl(const d_Database* from, d_Database* to);
};

#endif
