// MgchUpsl from release 4.4 to 4.5: every port gets the ISDN codec that the
// node's ISDN profile names in "defaultISDNCodec" (0 without one).
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R44V_TO_R45V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R44V_TO_R45V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R44V_To_R45V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_UPSL_UP(const d_Database* from, d_Database* to);
};

#endif
