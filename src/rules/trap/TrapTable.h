// What the trap-manager steps share: the copy of the old records into the
// new layout under a rule, counted; no count comparison.
#ifndef KELDO_RULES_TRAP_TRAPTABLE_H
#define KELDO_RULES_TRAP_TRAPTABLE_H

#include <cstdint>

#include "datamngt/api/Extent.h"
#include "platform/trace/Ostream.h"
#include "rules/common/MigrFrame.h"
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

#endif
