#include "rules/common/MigrFrame.h"

#include "platform/log/LogStream.h"

MigrCode::MigrationStatus migrFrame_checkTables(std::initializer_list<MigrTableCheck> checks, bool carryCounts,
                                                bool stopAtFirstFailure) {
  MigrCode::MigrationStatus status = MigrCode::migrStatOK;
  MigrCheckCounts counts;
  for (const MigrTableCheck& check : checks) {
    if (!carryCounts) counts = MigrCheckCounts();
    if (check(counts) == MigrCode::migrStatOK) continue;
    status = MigrCode::migrStatFail;
    if (stopAtFirstFailure) break;
  }
  return status;
}

MigrCode::MigrationStatus MigrLogOnlyStep::migrationFunction(const d_Database*, d_Database*) {
  LogStream log;
  log << migrationLine_m << endl;
  return migrStatOK;
}

MigrCode::MigrationStatus MigrLogOnlyStep::consistencyCheckFunction(d_Database*) {
  LogStream log;
  log << checkLine_m << endl;
  return migrStatOK;
}
