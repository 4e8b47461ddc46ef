// Alarm from release 2.2 to 2.3: alarms 9/0 to 9/4 are renumbered 9/10 to 9/14.
#ifndef KELDO_RULES_ALARM_ALRMMIGR_R22_TO_31_H
#define KELDO_RULES_ALARM_ALRMMIGR_R22_TO_31_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

// Each override delegates to a private table function, the copy wrapped in alarmMigrationFrame and
// the check in alarmCheckVerdict.
class AlrmMigr_R22_To_31 : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* db) override;

 private:
  MigrationStatus migrate_AlrmTbl(const d_Database* from, d_Database* to);
  MigrationStatus consistencyCheck_AlrmTbl(d_Database* db);
};

#endif
