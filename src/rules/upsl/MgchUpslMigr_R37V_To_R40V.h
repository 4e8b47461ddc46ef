// MgchUpsl from release 3.7 to 4.0: the user ports copied as they are,
// checked with the wider impedance range.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R37V_TO_R40V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R37V_TO_R40V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchUpslMigr_R37V_To_R40V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_UPSL_UP(const d_Database* from, d_Database* to);
};

#endif
