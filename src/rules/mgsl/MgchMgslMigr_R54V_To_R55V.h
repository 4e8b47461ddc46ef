// MgchMgsl from release 5.4 to 5.5, the domain's last step: the domain and
// profile names of the media-gateway interface record return to 255 and 64
// bytes. The MEGACO extension table stays in its 5.4 layout. Guarded by the
// product.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R54V_TO_R55V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R54V_TO_R55V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R54V_To_R55V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to);
  MigrationStatus consistencyCheck_MGIMGSLTbl(d_Database* desired);
  static bool guard_migrate(const d_Database* from);
  static bool guard_consistencyCheck(const d_Database* desired);
};

#endif
