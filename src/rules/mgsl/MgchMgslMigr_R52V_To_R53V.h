// MgchMgsl from release 5.2 to 5.3: the MEGACO extension table keeps its
// layout; the release type comes into range and the IP mode and the DHCP
// option return to their defaults. Guarded by the product.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R52V_TO_R53V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R52V_TO_R53V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R52V_To_R53V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGSLMegacoExtTbl(const d_Database* from, d_Database* to);
  static bool guard_migrate(const d_Database* from);
  static bool guard_consistencyCheck(const d_Database* desired);
};

#endif
