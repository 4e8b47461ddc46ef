// Alarm from release 4.3 to 4.3.01: the unsupported alarms dropped, alarms 98/3
// and 98/4 renumbered 193/6 and 193/5.
#ifndef KELDO_RULES_ALARM_ALRMMIGR_R43_TO_4301_H
#define KELDO_RULES_ALARM_ALRMMIGR_R43_TO_4301_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class AlrmMigr_R43_To_4301 : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* db) override;

 private:
  MigrationStatus migrate_AlrmTbl(const d_Database* from, d_Database* to);
  MigrationStatus consistencyCheck_AlrmTbl(d_Database* db);
};

#endif
