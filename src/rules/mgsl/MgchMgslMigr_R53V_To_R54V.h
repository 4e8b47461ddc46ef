// MgchMgsl from release 5.3.01 to 5.4 (the class keeps the name of 5.3): the
// IP mode moves from the MEGACO extension record into the media-gateway
// interface record, whose domain and profile names widen by one byte.
// Guarded by the product.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R53V_TO_R54V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R53V_TO_R54V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchMgslMigr_R53V_To_R54V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGSLMegacoExtTbl(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to);
  static bool guard_migrate(const d_Database* from);
  static bool guard_consistencyCheck(const d_Database* desired);
};

#endif
