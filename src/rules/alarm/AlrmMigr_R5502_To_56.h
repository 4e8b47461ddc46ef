// Alarm from release 5.5.02 to 5.6: records with values out of range dropped;
// the check is that of 4.5 to 4.6.
#ifndef KELDO_RULES_ALARM_ALRMMIGR_R5502_TO_56_H
#define KELDO_RULES_ALARM_ALRMMIGR_R5502_TO_56_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class AlrmMigr_R5502_To_56 : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* db) override;
};

#endif
