// Alarm from release 3.7 to 4.0: the new layout, without the alarms 4.0 no longer
// supports (type 68 and type 2 number 8).
#ifndef KELDO_RULES_ALARM_ALRMMIGR_R37_TO_40_H
#define KELDO_RULES_ALARM_ALRMMIGR_R37_TO_40_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class AlrmMigr_R37_To_40 : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* db) override;

 private:
  MigrationStatus migrate_AlrmTbl(const d_Database* from, d_Database* to);
  MigrationStatus consistencyCheck_AlrmTbl(d_Database* db);
};

#endif
