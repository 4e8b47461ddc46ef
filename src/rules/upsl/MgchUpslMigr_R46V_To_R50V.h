// MgchUpsl from release 4.6 to 5.0: "upTCATable" comes in, one record of
// alert thresholds per user port; "UPSL_UP" stays as it is.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R46V_TO_R50V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R46V_TO_R50V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R46V_To_R50V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_upTCATable(const d_Database* from, d_Database* to);
};

#endif
