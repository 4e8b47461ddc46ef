// MgchUpsl from release 5.5.02 to 5.6: a node with user ports gets the empty
// lawful-interception table "upLITable"; an Orva-V node also the empty
// subscriber-line table "SLUpTbl". Nothing is copied.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R5502V_TO_R56V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R5502V_TO_R56V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R5502V_To_R56V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_SLUpTbl(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_upLITable(const d_Database* from, d_Database* to);

  // True when the current database has no "UPSL_UP".
  static bool guard_migrate(const d_Database* from);
};

#endif
