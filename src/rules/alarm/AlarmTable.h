// What the alarm steps share: the copy of "AlrmTbl" from one layout into
// another under a step's record rule, the step frame around it, the record
// lines, and the table's check under the rules of 2.2, 3.7/4.3 or 4.5 on.
// No alarm step counts records or compares the counts of the two tables.
#ifndef KELDO_RULES_ALARM_ALARMTABLE_H
#define KELDO_RULES_ALARM_ALARMTABLE_H

#include <cstdint>
#include <functional>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "migrator/MigrCode.h"
#include "platform/log/LogStream.h"
#include "platform/trace/Ostream.h"
#include "rules/alarm/AlarmRecords.h"
#include "rules/common/MigrFrame.h"
#include "rules/common/MigrUtil.h"

// The lines of the table's copy.
extern const MigrTableDesc alarmCopyLines;

// What a step does once the old table is found: its line, and the new table
// made empty (so that it exists even when every record is dropped).
struct AlarmLoopStart {
  const char* line = nullptr;
  bool createEmpty = false;
};

// The old-layout table dropped from the desired database; an absent old
// table is success (no new table), one in another layout a failure; else
// every old record copied under rule (see migrFrame_copyRecords). A new
// record that cannot be made fails the copy.
template <class Old, class New, class Rule>
MigrCode::MigrationStatus alarmMigrateTable(const d_Database* from, d_Database* to, AlarmLoopStart start,
                                            Rule rule) {
  LogStream log;
  d_Extent<Old> oldOnTo(to);
  oldOnTo.deleteExtent(true, false);
  d_Extent<Old> oldExtent(from);
  d_Extent<New> newExtent(to);
  const MigrOldTable old = migrFrame_oldTable(oldExtent, alarmCopyLines, log);
  if (old != migrOldPresent) return old == migrOldAbsent ? MigrCode::migrStatOK : MigrCode::migrStatFail;
  if (start.line != nullptr) log << start.line << endl;
  if (start.createEmpty && !MigrUtil_makeEmptyTable(newExtent)) return MigrCode::migrStatFail;
  std::uint32_t records = 0;
  return migrFrame_copyRecords(oldExtent, newExtent, alarmCopyLines, rule, records, log) ? MigrCode::migrStatOK
                                                                                          : MigrCode::migrStatFail;
}

// The migration of 2.2, 3.7 and 4.3: the step's line, the table's copy, and
// its failure line when the copy fails.
MigrCode::MigrationStatus alarmMigrationFrame(const std::function<MigrCode::MigrationStatus()>& migrateTable);

// An alarm type that a release from 4.0 on no longer supports (type 68, and
// type 2 number 8) is logged with its lines and false; any other true.
bool alarmStillSupported(d_Octet type, d_Octet nr, Ostream& log);

// The record lines of 4.3 to 4.3.01 and of 5.2 to 5.3 and 5.5.02 to 5.6.
void alarmLogRecord43(d_Octet type, d_Octet nr, Ostream& log);
void alarmLogRecord(d_Octet type, d_Octet nr, Ostream& log);

// The check rules of each release; every test runs on every record and each
// failing one logs its lines.
bool alarmValidR22(const MigrAlrmTblR22& record);
bool alarmValidR37(const MigrAlrmTblR40& record);  // also 4.3 to 4.3.01
bool alarmValidR45(const MigrAlrmTblR40& record);  // 4.5 to 4.6 and every later step

// The check of a table: absent passes without a line, another layout fails
// with two lines, else its begin line and every record under valid.
extern const MigrCheckDesc alarmCheckLines;

// The result line of a step's check, after its table's check; the result.
MigrCode::MigrationStatus alarmCheckVerdict(MigrCode::MigrationStatus status);

#endif
