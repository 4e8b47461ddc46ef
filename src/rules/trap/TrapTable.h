// What the trap-manager steps share: the table's copy into the new layout
// under a rule, the records counted; no count comparison.
#ifndef KELDO_RULES_TRAP_TRAPTABLE_H
#define KELDO_RULES_TRAP_TRAPTABLE_H

#include <cstdint>

#include "datamngt/api/Extent.h"
#include "migrator/MigrCode.h"
#include "platform/log/LogStream.h"
#include "platform/trace/Ostream.h"
#include "rules/common/MigrFrame.h"
#include "rules/common/MigrUtil.h"
#include "rules/trap/TrapRecords.h"

// The line of a new record that cannot be made.
extern const MigrTableDesc trapCopyLines;

// Every old record copied (same-named fields, then rule) and counted in
// records; false after the "not created" line when a new record cannot be
// made.
template <class Old, class New, class Rule>
bool trapCopyRecords(d_Extent<Old>& oldExtent, d_Extent<New>& newExtent, Rule rule, std::uint32_t& records,
                     Ostream& log) {
  return migrFrame_copyRecords(oldExtent, newExtent, trapCopyLines, rule, records, log);
}

// The lines of a trap-manager copy: the start line before the records, the
// count line's text after the number of records copied.
struct TrapCopyLines {
  const MigrTableDesc& presence;  // the layout line(s)
  const char* startLine;
  const char* countLine;
};

void trapCountLine(const TrapCopyLines& lines, std::uint32_t records, Ostream& log);

// The table's copy from Old into New: the old-layout table dropped from the
// desired database (New's table made empty there when makeEmpty); absent, a
// count of 0; present, the records copied under rule and counted; in another
// layout, what otherLayout(newExtent, log) returns.
template <class Old, class New, class Rule, class OtherLayout>
MigrCode::MigrationStatus trapMigrateTable(const d_Database* from, d_Database* to, const TrapCopyLines& lines,
                                           bool makeEmpty, Rule rule, OtherLayout otherLayout) {
  LogStream log;
  d_Extent<Old> oldOnTo(to);
  oldOnTo.deleteExtent(true, false);
  d_Extent<Old> oldExtent(from);
  d_Extent<New> newExtent(to);
  if (makeEmpty && !MigrUtil_makeEmptyTable(newExtent)) return MigrCode::migrStatFail;
  std::uint32_t records = 0;
  switch (migrFrame_oldTable(oldExtent, lines.presence, log)) {
    case migrOldAbsent:
      break;
    case migrOldDiffers:
      return otherLayout(newExtent, log);
    case migrOldPresent:
      log << lines.startLine << endl;
      if (!trapCopyRecords(oldExtent, newExtent, rule, records, log)) return MigrCode::migrStatFail;
      break;
  }
  trapCountLine(lines, records, log);
  return MigrCode::migrStatOK;
}

#endif
