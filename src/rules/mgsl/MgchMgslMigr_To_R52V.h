// MgchMgsl to release 5.2, from 5.1 and from the branch release 4.4.07: the
// MEGACO extension table gains the IP mode and the DHCP option. The first
// steps with the product guard: a Plon database without the tables gets
// them all, empty. The two steps differ only in their announcement and the
// pattern text's limit in the check.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_TO_R52V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_TO_R52V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

struct MgslTo52Rows;

class MgchMgslMigr_To_R52V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGSLMegacoExtTbl(const d_Database* from, d_Database* to);
  static bool guard_migrate(const d_Database* from);
  static bool guard_consistencyCheck(const d_Database* desired);
  static MigrationStatus createAllDefaultTables(d_Database* to);

 protected:
  explicit MgchMgslMigr_To_R52V(const MgslTo52Rows& rows) : rows_m(rows) {}

 private:
  const MgslTo52Rows& rows_m;
};

class MgchMgslMigr_R4407V_To_R52V : public MgchMgslMigr_To_R52V {
 public:
  MgchMgslMigr_R4407V_To_R52V();
};

class MgchMgslMigr_R51V_To_R52V : public MgchMgslMigr_To_R52V {
 public:
  MgchMgslMigr_R51V_To_R52V();
};

#endif
