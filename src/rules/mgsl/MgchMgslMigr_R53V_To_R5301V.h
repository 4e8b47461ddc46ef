// MgchMgsl from release 5.3 to 5.3.01: nothing changes; the step touches no
// table and writes no line.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R53V_TO_R5301V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R53V_TO_R5301V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R53V_To_R5301V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database*, d_Database*) override { return migrStatOK; }
  MigrationStatus consistencyCheckFunction(d_Database*) override { return migrStatOK; }
};

#endif
