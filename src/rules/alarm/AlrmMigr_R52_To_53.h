// Alarm from release 5.2 to 5.3: every record copied with its line; the check is
// that of 4.5 to 4.6.
#ifndef KELDO_RULES_ALARM_ALRMMIGR_R52_TO_53_H
#define KELDO_RULES_ALARM_ALRMMIGR_R52_TO_53_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class AlrmMigr_R52_To_53 : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* db) override;
};

#endif
