// The record classes of the alarm table "AlrmTbl": one layout, six octets,
// under three maxima (0 leaves the limit to the database).
#ifndef KELDO_RULES_ALARM_ALARMRECORDS_H
#define KELDO_RULES_ALARM_ALARMRECORDS_H

#include <cstddef>

#include "rules/common/RecordKit.h"

#define ALARM_FIELDS(X)                     \
  X(UC, Type, "Type", 1, false, 0)          \
  X(UC, Nr, "Nr", 1, false, 0)              \
  X(UC, Sev, "Sev", 1, false, 0)            \
  X(UC, ServAff, "ServAff", 1, false, 0)    \
  X(UC, RepMode, "RepMode", 1, false, 0)    \
  X(UC, LogMode, "LogMode", 1, false, 0)

// Releases 2.2 and 2.3.
KELDO_RECORD_CLASS(MigrAlrmTblR22, "AlrmTbl", 0, ALARM_FIELDS);
// Release 3.7.
KELDO_RECORD_CLASS(MigrAlrmTblR37, "AlrmTbl", 4061, ALARM_FIELDS);
// Release 4.0 and later.
KELDO_RECORD_CLASS(MigrAlrmTblR40, "AlrmTbl", 0, ALARM_FIELDS);

extern const KitClass* const alarmRecordClasses[];
extern const std::size_t alarmNbrRecordClasses;
KitClassList alarmClassList();

#endif
