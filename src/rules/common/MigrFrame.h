// The common shape of a release step, written once: a table's copy from its
// old-layout class into its new-layout class, and a table's consistency
// check. Each step writes every table once, as a row (MigrTableRow,
// MigrCheckRow) that names its texts, the switches that differ from their
// defaults and its field rule or check rule; the frame runs the rows in
// order, and the steps themselves stay thin.
#ifndef KELDO_RULES_COMMON_MIGRFRAME_H
#define KELDO_RULES_COMMON_MIGRFRAME_H

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <type_traits>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "migrator/MigrCode.h"
#include "platform/trace/Ostream.h"
#include "rules/common/MigrUtil.h"
#include "rules/common/RecordKit.h"

// Each line given, in order; a null one is left out.
void migrFrame_lines(Ostream& log, std::initializer_list<const char*> lines);

// What a table's copy does when the old table is absent from the current
// database.
enum MigrAbsentPolicy {
  migrAbsentOK,      // nothing migrated, success
  migrAbsentFail,    // nothing migrated, failure
  migrAbsentCreate,  // the new table made empty, success
};

// Where the new-layout table of the desired database is dropped, if at all.
enum MigrDropNew {
  migrDropNone,
  migrDropAfterOpen,  // once both extents are open
  migrDropBeforeOld,  // before the old extent on the current database opens
};

// What a table's copy asks before its presence test (a value from a profile,
// the product, the shelf type), writing its own lines on the copy's log; the
// value goes to the field rule, when that takes a third argument.
typedef std::uint32_t (*MigrPrologue)(const d_Database* from, Ostream& log);

// One table's copy: its lines (null leaves a line out) and switches. Each
// member's default is the commonest case, so a step's row names only its
// texts and the switches that differ.
struct MigrTableDesc {
  const char* startLine = nullptr;      // before the presence test; default: none
  const char* notFound = nullptr;       // default: the absence is silent
  const char* layoutFailure = nullptr;  // first of the two lines for a differing layout
  const char* layoutDiffers = nullptr;  // second of them; none: the first line alone
  const char* handleTest = nullptr;     // named when no new record can be made
  const char* recordLine = nullptr;     // before each record, followed by its count; default: none
  const char* closing = nullptr;        // after the count of records; default: no line
  MigrAbsentPolicy absent = migrAbsentOK;  // default: an absent old table is success
  MigrDropNew dropNew = migrDropNone;      // default: the new table is not dropped
  bool preCreate = false;          // the new table made empty before the presence test; default: not
  bool emptyMakesRecord = false;   // an empty old table leaves one unsaved new record; default: no record
  bool failOnCardinality = false;  // differing counts fail the table; default: logged only
  bool closingNeedsEqualCounts = false;  // differing counts leave the closing line out; default: kept
  const char* newCountText = " records  migrated to new table";  // after the new count when counts differ
  const char* oldCountText = " records found in old table";  // after the old count in the first ERROR line
  bool dropOld = true;        // the old-layout table dropped from the desired database first; default: so
  bool compareCounts = true;  // the ERROR lines of differing counts; default: written
  const char* savedLine = nullptr;  // after each record's save: the count before it, then this; default: none
  MigrPrologue prologue = nullptr;  // asked before the presence test; default: nothing asked
};

// Reserves one record of T that is never saved: T's table exists afterwards
// and counts the slot while the database stays open, no record is written.
// A record that cannot be made gives the ERROR line naming handleTest and
// false; never an abort.
template <class T>
bool migrFrame_reserveRecord(d_Extent<T>& extent, const char* handleTest, Ostream& log) {
  d_Ref<T> unsaved = extent.newObject();
  if (unsaved.isValid()) return true;
  log << "   ERROR: " << handleTest << " failed: " << extent.getError().what() << endl;
  return false;
}

// A field rule with or without the prologue's value.
template <class Rule, class Old, class New>
void migrFrame_applyRule(Rule& rule, const Old& oldRecord, New& newRecord, std::uint32_t value) {
  if constexpr (std::is_invocable_v<Rule&, const Old&, New&, std::uint32_t>)
    rule(oldRecord, newRecord, value);
  else
    rule(oldRecord, newRecord);
}

// How a copy's old table stands in the current database.
enum MigrOldTable {
  migrOldAbsent,
  migrOldDiffers,  // present in another layout
  migrOldPresent,
};

// The presence test of a copy's old table, with d's lines (those that are
// set): notFound when it is absent, the two layout lines when its layout
// differs.
template <class Old>
MigrOldTable migrFrame_oldTable(const d_Extent<Old>& oldExtent, const MigrTableDesc& d, Ostream& log) {
  bool dataDifference = false;
  if (!oldExtent.isClassSchemaPresent(dataDifference)) {
    if (d.notFound != nullptr) log << d.notFound << endl;
    return migrOldAbsent;
  }
  if (!dataDifference) return migrOldPresent;
  migrFrame_lines(log, {d.layoutFailure, d.layoutDiffers});
  return migrOldDiffers;
}

// The line of a new record of the table that could not be made or saved,
// with the engine's cause.
template <class New>
void migrFrame_recordFailed(const d_Extent<New>& extent, const MigrTableDesc& d, Ostream& log) {
  log << "   ERROR: " << d.handleTest << " failed: " << extent.getError().what() << endl;
}

// Every old record copied into a new record of newExtent and saved: the
// same-named fields, then rule(oldRecord, newRecord[, value]). A rule that returns
// bool drops the new record unsaved when it says false. A rule with a member
// admits(oldRecord, log) is asked first and, when it says false, stops the
// copy; one with keeps(oldRecord) is asked next and, when it says false, the
// record is passed over before any new record is made. records counts the
// saved ones. False when the copy stops: refused by admits, or, after the
// "not created" line, when a new record cannot be made or saved.
template <class Old, class New, class Rule>
bool migrFrame_copyRecords(d_Extent<Old>& oldExtent, d_Extent<New>& newExtent, const MigrTableDesc& d,
                           Rule rule, std::uint32_t& records, Ostream& log, std::uint32_t value = 0) {
  for (d_Ref<Old> oldRecord = oldExtent.getFirst(1, nullptr, 0); oldRecord.isValid();
       oldRecord = oldExtent.getNext()) {
    if (d.recordLine != nullptr) log << d.recordLine << static_cast<unsigned long>(records) << endl;
    if constexpr (requires { rule.admits(*oldRecord.get(), log); }) {
      if (!rule.admits(*oldRecord.get(), log)) return false;
    }
    if constexpr (requires { rule.keeps(*oldRecord.get()); }) {
      if (!rule.keeps(*oldRecord.get())) continue;
    }
    d_Ref<New> newRecord = newExtent.newObject();
    if (!newRecord.isValid()) {
      migrFrame_recordFailed(newExtent, d, log);
      return false;
    }
    kitCopySameNamedFields(*oldRecord.get(), *newRecord.get(), &New::kitClass());
    if constexpr (std::is_invocable_r_v<bool, Rule&, const Old&, New&>) {
      if (!rule(*oldRecord.get(), *newRecord.get())) continue;
    } else {
      migrFrame_applyRule(rule, *oldRecord.get(), *newRecord.get(), value);
    }
    if (!newExtent.saveObject(newRecord)) {
      migrFrame_recordFailed(newExtent, d, log);
      return false;
    }
    if (d.savedLine != nullptr) log << static_cast<unsigned long>(records) << d.savedLine << endl;
    ++records;
  }
  return true;
}

// The copy of one table: the old-layout copy removed from the desired
// database, every old record copied field by field (same-named fields,
// then rule(oldRecord, newRecord[, the prologue's value])), the counts
// compared. A new record that cannot be made ends the copy with a line and a
// failure; never an abort. A rule with a member admits(oldRecord, log) is
// asked before each new record is made; its refusal ends the copy with a
// failure in the same way.
template <class Old, class New, class Rule>
MigrCode::MigrationStatus migrFrame_migrateTable(const d_Database* from, d_Database* to, const MigrTableDesc& d,
                                                 Rule rule, Ostream& log) {
  // Declared in the order of opening, so they close in reverse.
  std::optional<d_Extent<Old>> oldOnTo;
  if (d.dropOld) oldOnTo.emplace(to).deleteExtent(true, false);
  if (d.dropNew == migrDropBeforeOld) d_Extent<New>(to).deleteExtent(false, false);
  d_Extent<Old> oldExtent(from);
  d_Extent<New> newExtent(to);
  if (d.dropNew == migrDropAfterOpen) newExtent.deleteExtent(false, false);
  if (d.startLine != nullptr) log << d.startLine << endl;
  if (d.preCreate && !MigrUtil_makeEmptyTable(newExtent)) return MigrCode::migrStatFail;
  const std::uint32_t value = d.prologue != nullptr ? d.prologue(from, log) : 0;

  switch (migrFrame_oldTable(oldExtent, d, log)) {
    case migrOldAbsent:
      if (d.absent == migrAbsentCreate && !MigrUtil_makeEmptyTable(newExtent)) return MigrCode::migrStatFail;
      return d.absent == migrAbsentFail ? MigrCode::migrStatFail : MigrCode::migrStatOK;
    case migrOldDiffers:
      return MigrCode::migrStatFail;
    case migrOldPresent:
      break;
  }

  std::uint32_t records = 0;
  const bool stopped =
      !migrFrame_copyRecords(oldExtent, newExtent, d, rule, records, log, value) ||
      (records == 0 && d.emptyMakesRecord && !migrFrame_reserveRecord(newExtent, d.handleTest, log));

  MigrCode::MigrationStatus status = stopped ? MigrCode::migrStatFail : MigrCode::migrStatOK;
  const std::uint32_t oldCount = oldExtent.cardinality();
  const std::uint32_t newCount = newExtent.cardinality();
  if (d.compareCounts && oldCount != newCount) {
    log << "   ERROR: " << static_cast<unsigned long>(oldCount) << d.oldCountText << endl;
    log << "   ERROR: " << static_cast<unsigned long>(newCount) << d.newCountText << endl;
    if (d.failOnCardinality) status = MigrCode::migrStatFail;
  }
  const bool closingLeftOut = stopped || (oldCount != newCount && d.closingNeedsEqualCounts);
  if (!closingLeftOut && d.closing != nullptr) log << static_cast<unsigned long>(records) << d.closing << endl;
  return status;
}

// The rule of a table whose fields are all copied unchanged.
struct MigrCopyOnly {
  template <class Old, class New>
  void operator()(const Old&, New&) const {}
};

// A table's copy as a step's row holds it: the copy above over the row's
// old-layout and new-layout classes and its field rule.
typedef MigrCode::MigrationStatus (*MigrTableCopy)(const d_Database* from, d_Database* to, const MigrTableDesc& d,
                                                   Ostream& log);

// The copy of Old into New with the field rule rule(const Old&, New&); none
// copies the same-named fields only.
template <class Old, class New, auto rule = nullptr>
MigrCode::MigrationStatus migrFrame_tableCopy(const d_Database* from, d_Database* to, const MigrTableDesc& d,
                                              Ostream& log) {
  if constexpr (std::is_null_pointer_v<decltype(rule)>)
    return migrFrame_migrateTable<Old, New>(from, to, d, MigrCopyOnly(), log);
  else
    return migrFrame_migrateTable<Old, New>(from, to, d, rule, log);
}

// One table of a release step, written once in its step's file:
//   const MigrTableRow mgiTable = {
//       .announcement = " migarte the ... table",
//       .copy = migrFrame_tableCopy<OldClass, NewClass, fieldRule>,
//       .table = {.notFound = "...", ..., .absent = migrAbsentFail},
//   };
struct MigrTableRow {
  const char* announcement = nullptr;  // the step's line before the table; default: none
  MigrTableCopy copy = nullptr;
  MigrTableDesc table;
};

// One row, its announcement left to the caller; the lines go to the trace log.
MigrCode::MigrationStatus migrFrame_migrateRow(const d_Database* from, d_Database* to, const MigrTableRow& row);
// A step's rows in order, each after its announcement. Every row runs; one
// that fails fails the step.
MigrCode::MigrationStatus migrFrame_migrateRows(const d_Database* from, d_Database* to,
                                                std::span<const MigrTableRow* const> rows);

// What a table's check does when its table is absent from the migrated
// database.
enum MigrCheckAbsent {
  migrCheckAbsentNone,  // no presence test: the table counts 0 of 0
  migrCheckAbsentGoOn,  // its line, then 0 of 0
  migrCheckAbsentPass,  // its line, success without a result line
  migrCheckAbsentFail,  // its line, failure without a result line
};

// One table's check: its lines and switches, each default the commonest case.
struct MigrCheckDesc {
  const char* okText = nullptr;       // after "  v out of n records"
  const char* failedText = nullptr;   // used on failure; default: the OK text always
  const char* absentLine = nullptr;   // the presence test's line for an absent table; none: no line
  const char* layoutLine1 = nullptr;  // its two lines for a differing layout
  const char* layoutLine2 = nullptr;  // none: the first line alone
  MigrCheckAbsent absent = migrCheckAbsentNone;  // default: no presence test
  bool stickyValidity = true;  // after the first invalid record every later one is invalid; default: so
  bool summaryLine = true;     // the "out of" line is written; default: it is
  bool textOnly = false;       // the result line is the text alone, without the counts; default: with them
  bool countOnly = false;      // the result line is the number of records, then the text; default: "v out of n"
  const char* beginLine = nullptr;  // after the presence test, before the records; default: none
};

// Counts of a check; a step that carries them over tables passes the same
// counts to each, one that does not starts each table at zero.
struct MigrCheckCounts {
  std::uint32_t allRecords = 0;
  std::uint32_t validRecords = 0;
};

// Checks every record of T in desired with valid(record) and writes the
// result line; failure when a record is invalid or the presence test fails.
template <class T, class Valid>
MigrCode::MigrationStatus migrFrame_checkTable(d_Database* desired, const MigrCheckDesc& d, Valid valid,
                                               MigrCheckCounts& counts, Ostream& log) {
  d_Extent<T> extent(desired);
  if (d.absent != migrCheckAbsentNone) {
    bool dataDifference = false;
    if (!extent.isClassSchemaPresent(dataDifference)) {
      migrFrame_lines(log, {d.absentLine});
      if (d.absent == migrCheckAbsentPass) return MigrCode::migrStatOK;
      if (d.absent == migrCheckAbsentFail) return MigrCode::migrStatFail;
    } else if (dataDifference) {
      migrFrame_lines(log, {d.layoutLine1, d.layoutLine2});
      return MigrCode::migrStatFail;
    }
  }
  if (d.beginLine != nullptr) log << d.beginLine << endl;
  bool stillValid = true;
  for (d_Ref<T> record = extent.getFirst(1, nullptr, 0); record.isValid(); record = extent.getNext()) {
    const bool ok = valid(*record.get());
    stillValid = d.stickyValidity ? stillValid && ok : ok;
    ++counts.allRecords;
    if (stillValid) ++counts.validRecords;
  }
  const bool passed = counts.validRecords == counts.allRecords;
  if (d.summaryLine) {
    const char* text = passed || d.failedText == nullptr ? d.okText : d.failedText;
    if (d.textOnly) {
      log << text << endl;
    } else if (d.countOnly) {
      log << static_cast<unsigned long>(counts.allRecords) << text << endl;
    } else {
      log << "  " << static_cast<unsigned long>(counts.validRecords) << " out of "
          << static_cast<unsigned long>(counts.allRecords) << " records" << text << endl;
    }
  }
  return passed ? MigrCode::migrStatOK : MigrCode::migrStatFail;
}

// One table's check of a step, run with the counts it is given.
typedef std::function<MigrCode::MigrationStatus(MigrCheckCounts&)> MigrTableCheck;

// A step's checks in order: each table starts at zero unless the counts
// carry over; a failure fails the step and, where the step says so, ends it.
MigrCode::MigrationStatus migrFrame_checkTables(std::initializer_list<MigrTableCheck> checks, bool carryCounts,
                                                bool stopAtFirstFailure);

// A table's check as a step's row holds it: the check above over the row's
// class and its check rule.
typedef MigrCode::MigrationStatus (*MigrTableCheckRun)(d_Database* desired, const MigrCheckDesc& d,
                                                       MigrCheckCounts& counts, Ostream& log);

// The check of every record of T with valid(const T&).
template <class T, auto valid>
MigrCode::MigrationStatus migrFrame_tableCheck(d_Database* desired, const MigrCheckDesc& d, MigrCheckCounts& counts,
                                               Ostream& log) {
  return migrFrame_checkTable<T>(desired, d, valid, counts, log);
}

// One table's check of a release step, written once in its step's file:
//   const MigrCheckRow checks[] = {
//       {.check = migrFrame_tableCheck<Class, validRule>, .table = {.okText = " consistency checked OK ..."}},
//   };
struct MigrCheckRow {
  MigrTableCheckRun check = nullptr;
  MigrCheckDesc table;
};

// How a step runs its checks; the defaults are the commonest case.
struct MigrCheckOrder {
  bool carryCounts = false;         // default: each table's counts start at zero
  bool stopAtFirstFailure = false;  // default: every table is checked
};

// A step's check rows in order, as migrFrame_checkTables runs its checks;
// the lines go to the trace log.
MigrCode::MigrationStatus migrFrame_checkRows(d_Database* desired, std::span<const MigrCheckRow> rows,
                                              MigrCheckOrder order = {});

// A step that only says it has nothing to do: one line for each operation
// (a null line: none), success, no table opened.
class MigrLogOnlyStep : public MigrCode {
 public:
  MigrLogOnlyStep(const char* migrationLine, const char* checkLine)
      : migrationLine_m(migrationLine), checkLine_m(checkLine) {}
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

 private:
  const char* migrationLine_m;
  const char* checkLine_m;
};

#endif
