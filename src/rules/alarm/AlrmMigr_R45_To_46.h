// Alarm from release 4.5 to 4.6 and from 4.4.07 to 5.2: nothing to migrate; its
// check (severity 0 to 5) is also the check of every later step.
#ifndef KELDO_RULES_ALARM_ALRMMIGR_R45_TO_46_H
#define KELDO_RULES_ALARM_ALRMMIGR_R45_TO_46_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class AlrmMigr_R45_To_46 : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* db) override;

 private:
  MigrationStatus consistencyCheck_AlrmTbl(d_Database* db);
};

#endif
