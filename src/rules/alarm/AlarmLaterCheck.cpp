/*
 * Runs the 4.5 to 4.6 alarm consistency check through a temporary step object, logs the caller's
 * ok or not-ok line by its result, and returns that result.
 */
#include "rules/alarm/AlarmLaterCheck.h"

#include "platform/log/LogStream.h"
#include "platform/nodecls/udro_assert.h"
#include "rules/alarm/AlrmMigr_R45_To_46.h"

MigrCode::MigrationStatus alarmLaterCheck(d_Database* db, const char* okLine, const char* notOkLine) {
  MigrCode* migCode_temp = new AlrmMigr_R45_To_46;
  UDRO_PRECONDITION(migCode_temp);
  const MigrCode::MigrationStatus status = migCode_temp->consistencyCheckFunction(db);
  delete migCode_temp;
  LogStream log;
  log << (status == MigrCode::migrStatOK ? okLine : notOkLine) << endl;
  return status;
}
