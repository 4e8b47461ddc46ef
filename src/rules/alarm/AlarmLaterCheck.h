// The check of the steps from 5.2 on: that of 4.5 to 4.6, run by a
// temporary step object, followed by the step's own result line.
#ifndef KELDO_RULES_ALARM_ALARMLATERCHECK_H
#define KELDO_RULES_ALARM_ALARMLATERCHECK_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

MigrCode::MigrationStatus alarmLaterCheck(d_Database* db, const char* okLine, const char* notOkLine);

#endif
