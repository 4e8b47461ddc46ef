/*
 * Lists the three alarm record classes, those of 2.2, 3.7 and 4.0, as one class list.
 */
#include "rules/alarm/AlarmRecords.h"

const KitClass* const alarmRecordClasses[] = {&MigrAlrmTblR22::kitClass(), &MigrAlrmTblR37::kitClass(),
                                              &MigrAlrmTblR40::kitClass()};
// The count follows the array's length.
const std::size_t alarmNbrRecordClasses = sizeof alarmRecordClasses / sizeof alarmRecordClasses[0];

KitClassList alarmClassList() { return {alarmRecordClasses, alarmNbrRecordClasses}; }
