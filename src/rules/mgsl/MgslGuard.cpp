/*
 * Runs one MgchMgsl step behind the product guard: the guard frame decides first, and only when it
 * lets the step go on are the step's rows migrated or checked.
 */
#include "rules/mgsl/MgslGuard.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrGuard.h"

MigrCode::MigrationStatus mgslGuardedMigrate(const d_Database* from, d_Database* to, const MgslGuard& guard,
                                             std::span<const MigrTableRow* const> rows) {
  const MigrGuardDesc desc = {MigrUtil_getProductType, guard.createAll != nullptr, &migrGuardMgslTexts};
  MigrCode::MigrationStatus status = MigrCode::migrStatOK;
  {
    LogStream log;
    // False means the guard settled the step; status then holds its result, which is migrStatOK
    // unless the frame set another.
    if (!migrFrame_productGuard(from, to, desc, guard.migrateAbsent, guard.createAll, status, log)) return status;
  }
  return migrFrame_migrateRows(from, to, rows);
}

MigrCode::MigrationStatus mgslGuardedCheck(d_Database* desired, const MgslGuard& guard,
                                           std::span<const MigrCheckRow> rows, MigrCheckOrder order) {
  {
    LogStream log;
    if (migrFrame_guardedCheck(desired, guard.checkAbsent, migrGuardMgslCheckLines, log)) return MigrCode::migrStatOK;
  }
  return migrFrame_checkRows(desired, rows, order);
}
