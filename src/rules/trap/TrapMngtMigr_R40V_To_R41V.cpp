#include "rules/trap/TrapMngtMigr_R40V_To_R41V.h"

#include "platform/log/LogStream.h"

// The table reaches the desired database through the engine's copy.
MigrCode::MigrationStatus TrapMngtMigr_R40V_To_R41V::migrationFunction(const d_Database*, d_Database*) {
  LogStream log;
  log << "  empty migrationFunction for 4.0V to 4.1V " << endl;
  return migrStatOK;
}

MigrCode::MigrationStatus TrapMngtMigr_R40V_To_R41V::consistencyCheckFunction(d_Database*) { return migrStatOK; }
