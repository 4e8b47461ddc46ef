// The product guard of the MgchMgsl steps from release 5.2 on: a step
// migrates an RIDA database; a Plon or other database only when it holds the
// step's guarding table (a Plon one without it gets every table made empty by
// the steps to 5.2); the check passes a migrated database without the step's
// table.
#ifndef KELDO_RULES_MGSL_MGSLGUARD_H
#define KELDO_RULES_MGSL_MGSLGUARD_H

#include <span>

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"
#include "rules/common/MigrFrame.h"

struct MgslGuard {
  bool (*migrateAbsent)(const d_Database* from);  // the guarding old table is absent (MigrUtil_exists)
  bool (*checkAbsent)(const d_Database* desired);  // the checked new table is absent
  MigrCode::MigrationStatus (*createAll)(d_Database* to) = nullptr;  // null: a Plon database is ignored
};

// The step's rows once the guard lets it go on, else the guard's result.
MigrCode::MigrationStatus mgslGuardedMigrate(const d_Database* from, d_Database* to, const MgslGuard& guard,
                                             std::span<const MigrTableRow* const> rows);
// The step's checks unless the guard skips them.
MigrCode::MigrationStatus mgslGuardedCheck(d_Database* desired, const MgslGuard& guard,
                                           std::span<const MigrCheckRow> rows, MigrCheckOrder order = {});

#endif
