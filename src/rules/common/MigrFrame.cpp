/*
 * Runs a step's table rows and check rows in order, and provides a step that only logs. Both check
 * forms go through one loop, which resets or carries the counts per table and turns any non-OK
 * result into failure of the whole. The copies run each row after its optional announcement, and
 * every row runs even after a failure. run_stop_point is called before each check and before each
 * table copy.
 */
#include "rules/common/MigrFrame.h"

#include "platform/common/run_stop.h"
#include "platform/log/LogStream.h"

namespace {

// Runs check(item, counts) for each item in order: each starts at zero unless
// the counts carry over; a failure fails the whole and, if so ordered, ends it.
// A signal ends the run between checks.
template <class Items, class Check>
MigrCode::MigrationStatus checkInOrder(const Items& items, MigrCheckOrder order, Check check) {
  MigrCode::MigrationStatus status = MigrCode::migrStatOK;
  MigrCheckCounts counts;
  for (const auto& item : items) {
    run_stop_point();
    // With the counts carried, one invalid record in an earlier table leaves validRecords below
    // allRecords, so every later table fails too.
    if (!order.carryCounts) counts = MigrCheckCounts();
    // Only migrStatOK counts as success; any other status fails the whole.
    if (check(item, counts) == MigrCode::migrStatOK) continue;
    status = MigrCode::migrStatFail;
    if (order.stopAtFirstFailure) break;
  }
  return status;
}

}  // namespace

void migrFrame_lines(Ostream& log, std::initializer_list<const char*> lines) {
  for (const char* line : lines)
    if (line != nullptr) log << line << endl;
}

MigrCode::MigrationStatus migrFrame_checkTables(std::initializer_list<MigrTableCheck> checks, bool carryCounts,
                                                bool stopAtFirstFailure) {
  return checkInOrder(checks, MigrCheckOrder{.carryCounts = carryCounts, .stopAtFirstFailure = stopAtFirstFailure},
                      [](const MigrTableCheck& check, MigrCheckCounts& counts) { return check(counts); });
}

MigrCode::MigrationStatus migrFrame_checkRows(d_Database* desired, std::span<const MigrCheckRow> rows,
                                              MigrCheckOrder order) {
  LogStream log;
  // One log is shared by the checks of all rows.
  return checkInOrder(rows, order, [&](const MigrCheckRow& row, MigrCheckCounts& counts) {
    return row.check(desired, row.table, counts, log);
  });
}

// A table is a step's unit of work: a signal ends the run between tables.
MigrCode::MigrationStatus migrFrame_migrateRow(const d_Database* from, d_Database* to, const MigrTableRow& row) {
  run_stop_point();
  LogStream log;
  return row.copy(from, to, row.table, log);
}

MigrCode::MigrationStatus migrFrame_migrateRows(const d_Database* from, d_Database* to,
                                                std::span<const MigrTableRow* const> rows) {
  MigrCode::MigrationStatus status = MigrCode::migrStatOK;
  for (const MigrTableRow* row : rows) {
    // The announcement goes to its own LogStream before the copy, which opens another.
    if (row->announcement != nullptr) {
      LogStream log;
      log << row->announcement << endl;
    }
    // A failed row is recorded, but the remaining rows still run.
    if (migrFrame_migrateRow(from, to, *row) != MigrCode::migrStatOK) status = MigrCode::migrStatFail;
  }
  return status;
}

// Success without opening either database's tables.
MigrCode::MigrationStatus MigrLogOnlyStep::migrationFunction(const d_Database*, d_Database*) {
  LogStream log;
  if (migrationLine_m != nullptr) log << migrationLine_m << endl;
  return migrStatOK;
}

MigrCode::MigrationStatus MigrLogOnlyStep::consistencyCheckFunction(d_Database*) {
  LogStream log;
  if (checkLine_m != nullptr) log << checkLine_m << endl;
  return migrStatOK;
}
