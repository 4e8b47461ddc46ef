// The common shape of a table's copy and check on a test-only class pair,
// one table of cases per operation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "kit_test_records.h"
#include "platform/fsapi/File.h"
#include "platform/log/LogStream.h"
#include "rules/common/MigrFrame.h"
#include "tools/fixturekit/FixtureRegistry.h"
#include "unit/rules/rules_test_support.h"

namespace {

// The descriptor every row starts from: absence is OK, no new table is dropped, and each traced
// text is distinct ("old not found", "failure line", "layout line", the validity text, "
// closing"), so a row can find or rule out each line.
const MigrTableDesc plain = {nullptr,      "old not found", "failure line", "layout line", "newEntry.isValid()",
                             nullptr,      " closing",      migrAbsentOK,   migrDropNone,  false,
                             false,        false,           false};

// A copy of plain with one change applied, so each row states only how it differs.
MigrTableDesc with(const std::function<void(MigrTableDesc&)>& change) {
  MigrTableDesc d = plain;
  change(d);
  return d;
}

// A table of the class (and its "add=" word, if any) with count records:
// counts from firstCount on, labels of 35 letters from 'a' on.
std::string records(const std::string& table, int count, std::uint32_t firstCount = 100) {
  // Example: records("KitTestRec", 3) gives a header line and records with counts 100, 101 and 102
  // and labels of 35 'a', 35 'b' and 35 'c'.
  std::string lines = "table " + table + "\n";
  for (int i = 0; i < count; ++i)
    lines += rt::recLine({{"count", std::to_string(firstCount + static_cast<std::uint32_t>(i))},
                          {"label", rt::quoted(std::string(35, static_cast<char>('a' + i)))}});
  return lines;
}

// Holds the two databases that each test opens with open() after build() and closes before it
// reads the trace.
class Frame : public rt::RulesTest {
 protected:

  // The current container "f" with the tables, and its copy "t" with those
  // and the copy's own.
  void build(const std::string& tables, const std::string& toOnly) {
    // A failed ASSERT here ends only build, not the calling test, which goes on and fails later.
    ASSERT_EQ("", rt::makeContainer(tables, "f"));
    ASSERT_EQ("", rt::makeContainer(tables + toOnly, "t"));
  }
  void open() {
    // Old records are read from "f" and the copy is written into "t", so only "t" is opened for
    // writing.
    dbt::openDb(from, "f", d_Database::readOnly);
    dbt::openDb(to, "t", d_Database::readWrite);
  }
  void close() {
    from.close();
    to.close();
  }
  d_Database from;
  d_Database to;
};

// The fields a rule sets; the rest are copied.
// With a prologue, its value is added.
struct AddedRule {
  // With no prologue the value is 0, so added is twice the old count: 100 gives 200, or 207 with
  // askedSeven.
  template <class New>
  void operator()(const KitTestRec& old, New& rec, std::uint32_t value) const {
    rec.set_added(old.get_count() * 2 + value);
  }
};

// A prologue that traces "asked" and returns 7; the rows show it runs before the presence test and
// that its 7 reaches every record's rule.
std::uint32_t askedSeven(const d_Database*, Ostream& log) {
  log << "asked" << endl;
  return 7;
}

struct MigrateCase {
  const char* what;
  std::string fill;    // both containers
  std::string toOnly;  // the copy only
  MigrTableDesc desc;
  // Copy into KitTestNew1, which takes one record at most: a second save fails with the "max nbr
  // of object/records reached" line.
  bool intoMax1;
  MigrCode::MigrationStatus status;
  std::vector<std::string> lines;    // in this order in the trace
  std::vector<std::string> absent;   // nowhere in the trace
  // -1 when the table is absent from "t", else its record count; 0 means created but empty.
  int newState;                      // tableState of the new class in "t"
  // Stays -1 because migration removes the old class from the copy; only dropOld false keeps its 3
  // records.
  int oldState = -1;                 // tableState of the old class in "t"
};

// No table at all, while empty has the header and no records; the two reach different cases,
// absence against "0 closing".
const std::string none;
const std::string three = records("KitTestRec", 3);
const std::string two = records("KitTestRec", 2);
const std::string empty = records("KitTestRec", 0);
// KitTestRec with an extra added field, a layout the frame rejects with its failure and layout
// lines.
const std::string otherLayout = records("KitTestRec add=added:UL", 1);
// New records already in the copy, counts from 500: when kept, they add to the 3 migrated, so the
// new table holds 5 and the counts differ.
const std::string twoNew = records("KitTestNew", 2, 500);
const std::string oneNew1 = records("KitTestNew1", 1, 500);

TEST_F(Frame, MigrateTableCases) {
  // The count lines print "   ERROR:" whenever found and migrated differ, yet status stays OK
  // unless failOnCardinality is set or a save fails: "new table kept" reports 3 found and 5
  // migrated and passes. In "two into maximum 1", record 0 saves, record 1's line is traced and
  // its save fails, so the run ends at 2 found and 1 migrated with no closing line. The record
  // line puts the index after its text; the saved and closing lines put the index or count before
  // theirs.
  const MigrateCase cases[] = {
      {"absent, OK", none, none, plain, false, MigrCode::migrStatOK, {"old not found\n"}, {" closing"}, -1},
      {"absent, fail", none, none, with([](MigrTableDesc& d) { d.absent = migrAbsentFail; }), false,
       MigrCode::migrStatFail, {"old not found\n"}, {}, -1},
      {"absent, create", none, none, with([](MigrTableDesc& d) { d.absent = migrAbsentCreate; }), false,
       MigrCode::migrStatOK, {"old not found\n"}, {}, 0},
      {"absent, silent", none, none, with([](MigrTableDesc& d) { d.notFound = nullptr; }), false,
       MigrCode::migrStatOK, {}, {"not found"}, -1},
      {"empty", empty, none, plain, false, MigrCode::migrStatOK, {"0 closing\n"}, {"ERROR"}, -1},
      {"empty, one unsaved record", empty, none, with([](MigrTableDesc& d) { d.emptyMakesRecord = true; }), false,
       MigrCode::migrStatOK,
       {"   ERROR: 0 records found in old table\n", "   ERROR: 1 records  migrated to new table\n", "0 closing\n"},
       {},
       1},
      {"three records", three, none,
       with([](MigrTableDesc& d) { d.recordLine = " the number of record"; }), false, MigrCode::migrStatOK,
       {" the number of record0\n", " the number of record2\n", "3 closing\n"}, {"ERROR"}, 3},
      {"two into maximum 1", two, none, with([](MigrTableDesc& d) { d.recordLine = " the number of record"; }),
       true, MigrCode::migrStatFail,
       {" the number of record1\n", "   ERROR: newEntry.isValid() failed: max nbr of object/records reached\n",
        "   ERROR: 2 records found in old table\n", "   ERROR: 1 records  migrated to new table\n"},
       {"closing"},
       1},
      {"layout differs", otherLayout, none, plain, false, MigrCode::migrStatFail,
       {"failure line\nlayout line\n"}, {"closing"}, -1},
      {"layout differs, one line", otherLayout, none, with([](MigrTableDesc& d) { d.layoutDiffers = nullptr; }), false,
       MigrCode::migrStatFail, {"failure line\n"}, {"layout line", "closing"}, -1},
      {"pre-created over absent", none, none, with([](MigrTableDesc& d) { d.preCreate = true; }), false,
       MigrCode::migrStatOK, {"old not found\n"}, {}, 0},
      {"pre-created over a full table", none, oneNew1, with([](MigrTableDesc& d) { d.preCreate = true; }), true,
       MigrCode::migrStatOK, {}, {}, 1},
      {"new table kept", three, twoNew, plain, false, MigrCode::migrStatOK,
       {"   ERROR: 3 records found in old table\n", "   ERROR: 5 records  migrated to new table\n", "3 closing\n"}, {},
       5},
      {"new table kept, the new count's own text", three, twoNew,
       with([](MigrTableDesc& d) { d.newCountText = " records migrated to new table"; }), false, MigrCode::migrStatOK,
       {"   ERROR: 3 records found in old table\n", "   ERROR: 5 records migrated to new table\n", "3 closing\n"}, {},
       5},
      {"new table kept, counts fail", three, twoNew, with([](MigrTableDesc& d) { d.failOnCardinality = true; }),
       false, MigrCode::migrStatFail, {"3 closing\n"}, {}, 5},
      {"counts fail without the closing line", three, twoNew, with([](MigrTableDesc& d) {
         // Three found against five migrated now fails, and closingNeedsEqualCounts also withholds
         // the closing line.
         d.failOnCardinality = true;
         d.closingNeedsEqualCounts = true;
       }),
       false, MigrCode::migrStatFail, {"   ERROR: 5 records  migrated to new table\n"}, {"closing"}, 5},
      {"equal counts keep the closing line", three, none, with([](MigrTableDesc& d) {
         // No new records are kept, so 3 found equals 3 migrated, and both flags leave the OK
         // status and the closing line.
         d.failOnCardinality = true;
         d.closingNeedsEqualCounts = true;
       }),
       false, MigrCode::migrStatOK, {"3 closing\n"}, {"ERROR"}, 3},
      {"new dropped after open", three, twoNew, with([](MigrTableDesc& d) { d.dropNew = migrDropAfterOpen; }), false,
       MigrCode::migrStatOK, {"3 closing\n"}, {"ERROR"}, 3},
      {"new dropped before the old opens", three, twoNew,
       with([](MigrTableDesc& d) { d.dropNew = migrDropBeforeOld; }), false, MigrCode::migrStatOK, {"3 closing\n"},
       {"ERROR"}, 3},
      {"start line", three, none, with([](MigrTableDesc& d) { d.startLine = "Start to Migrate"; }), false,
       MigrCode::migrStatOK, {"Start to Migrate\n", "3 closing\n"}, {}, 3},
      {"no closing line", three, none, with([](MigrTableDesc& d) { d.closing = nullptr; }), false,
       MigrCode::migrStatOK, {}, {"closing"}, 3},
      {"one layout line", otherLayout, none, with([](MigrTableDesc& d) { d.layoutDiffers = nullptr; }), false,
       MigrCode::migrStatFail, {"failure line\n"}, {"layout line", "closing"}, -1},
      {"own old-count text", three, twoNew, with([](MigrTableDesc& d) { d.oldCountText = " record found in old table"; }),
       false, MigrCode::migrStatOK,
       {"   ERROR: 3 record found in old table\n", "   ERROR: 5 records  migrated to new table\n", "3 closing\n"}, {},
       5},
      {"no count lines", three, twoNew, with([](MigrTableDesc& d) { d.compareCounts = false; }), false,
       MigrCode::migrStatOK, {"3 closing\n"}, {"ERROR"}, 5},
      {"no count lines, new table full", two, none, with([](MigrTableDesc& d) { d.compareCounts = false; }), true,
       MigrCode::migrStatFail, {"   ERROR: newEntry.isValid() failed: max nbr of object/records reached\n"},
       {"records found", "closing"}, 1},
      {"empty into a full table", empty, oneNew1, with([](MigrTableDesc& d) { d.emptyMakesRecord = true; }), true,
       MigrCode::migrStatFail, {"   ERROR: newEntry.isValid() failed: max nbr of object/records reached\n"},
       {"closing"}, 1},
      {"old kept in the copy", three, none, with([](MigrTableDesc& d) { d.dropOld = false; }), false,
       MigrCode::migrStatOK, {"3 closing\n"}, {}, 3, 3},
      {"line after each save", three, none, with([](MigrTableDesc& d) { d.savedLine = " saved"; }), false,
       MigrCode::migrStatOK, {"0 saved\n", "1 saved\n", "2 saved\n", "3 closing\n"}, {"3 saved"}, 3},
      {"prologue before the presence test", none, none, with([](MigrTableDesc& d) { d.prologue = askedSeven; }),
       false, MigrCode::migrStatOK, {"asked\n", "old not found\n"}, {}, -1},
  };
  for (const MigrateCase& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    // Both containers get the row's fill; only "t" also gets toOnly, the new records already
    // waiting there.
    build(c.fill, c.toOnly);
    open();
    LogStream log;
    // The new class is a template argument, so each class needs its own call.
    const MigrCode::MigrationStatus status =
        c.intoMax1 ? migrFrame_migrateTable<KitTestRec, KitTestNew1>(&from, &to, c.desc, AddedRule(), log)
                   : migrFrame_migrateTable<KitTestRec, KitTestNew>(&from, &to, c.desc, AddedRule(), log);
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.oldState, rt::tableState<KitTestRec>(to)) << "the old copy in the desired database";
    EXPECT_EQ(c.newState, c.intoMax1 ? rt::tableState<KitTestNew1>(to) : rt::tableState<KitTestNew>(to));
    // Both databases close before the trace is read.
    close();
    const std::string text = trace();
    // at moves past each found line, so c.lines must appear in order; a missing line leaves at
    // where it was, and the remaining lines are still sought.
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      const std::size_t found = text.find(line, at);
      EXPECT_NE(std::string::npos, found) << line << " in\n" << text;
      if (found != std::string::npos) at = found + line.size();
    }
    // A listed part anywhere in the trace fails the row, even a fragment such as "closing" or
    // "ERROR".
    for (const std::string& part : c.absent) EXPECT_EQ(std::string::npos, text.find(part)) << part;
  }
}

// A rule may pass a record over before a new record is made (keeps) or drop
// the new record unsaved (false); only the saved ones are counted and stay.
struct SelectiveRule {
  // Count 101 is passed over before a new record exists, and count 102 gets a new record that is
  // dropped unsaved; of 100 to 103 that leaves 100 and 103, so 2 are saved.
  bool keeps(const KitTestRec& old) const { return old.get_count() != 101; }
  bool operator()(const KitTestRec& old, KitTestNew& rec) const {
    rec.set_added(7);
    return old.get_count() != 102;
  }
};

TEST_F(Frame, CopyRulesMayPassOverOrDropRecords) {
  build(records("KitTestRec", 4), none);
  open();
  LogStream log;
  std::uint32_t saved = 0;
  {
    // The block ends both extents before the databases close.
    d_Extent<KitTestRec> oldExtent(&from);
    d_Extent<KitTestNew> newExtent(&to);
    // The presence check comes first; copyRecords then leaves the number saved in saved.
    EXPECT_EQ(migrOldPresent, migrFrame_oldTable(oldExtent, plain, log));
    EXPECT_TRUE(migrFrame_copyRecords(oldExtent, newExtent, plain, SelectiveRule(), saved, log));
  }
  EXPECT_EQ(2u, saved);
  close();
  // Reopened read-only to read back what the copy kept.
  dbt::openDb(to, "t", d_Database::readOnly);
  {
    d_Extent<KitTestNew> extent(&to);
    std::vector<d_ULong> kept;
    for (d_Ref<KitTestNew> rec = extent.getFirst(); rec.isValid(); rec = extent.getNext()) {
      kept.push_back(rec->get_count());
      EXPECT_EQ(7u, rec->get_added());
    }
    // Only the saved records stay, in the old table's order, each with the rule's 7.
    EXPECT_EQ((std::vector<d_ULong>{100, 103}), kept);
  }
  to.close();
}

// The copied records carry every same-named field and the rule's value.
TEST_F(Frame, CopiedRecordsCarryFieldsAndRule) {
  build(three, none);
  open();
  LogStream log;
  EXPECT_EQ(MigrCode::migrStatOK, (migrFrame_migrateTable<KitTestRec, KitTestNew>(&from, &to, plain, AddedRule(), log)));
  d_Extent<KitTestNew> extent(&to);
  std::uint32_t count = 100;
  char letter = 'a';
  for (d_Ref<KitTestNew> rec = extent.getFirst(); rec.isValid(); rec = extent.getNext()) {
    EXPECT_EQ(count, rec->get_count());
    // No prologue, so the rule adds nothing: added is exactly twice the count.
    EXPECT_EQ(count * 2, rec->get_added());
    EXPECT_EQ(std::string(35, letter), rec->get_label());
    // A field KitTestRec lacks still reads -3 in every copy.
    EXPECT_EQ(-3, rec->get_delta());
    ++count;
    ++letter;
  }
  // Ending at 103 shows all three records were seen.
  EXPECT_EQ(103u, count);
  close();
}

// A rule that admits the records up to a count and says why it stops.
struct AdmittingRule : AddedRule {
  std::uint32_t lastAdmitted;
  // A refusal writes its reason before the frame's own lines, as the trace tails show.
  bool admits(const KitTestRec& old, Ostream& log) const {
    if (old.get_count() <= lastAdmitted) return true;
    log << "not admitted" << endl;
    return false;
  }
};

// A refused record ends the copy before a new record is made: the failure,
// the counts compared, no closing line.
TEST_F(Frame, RefusedRecordEndsTheCopy) {
  // 102 admits all three; 100 admits only the first, so one record is saved; 99 admits none, and
  // the new table is never made, so its state is -1.
  struct Case {
    std::uint32_t lastAdmitted;
    MigrCode::MigrationStatus status;
    int newRecords;     // tableState of the new class
    std::string lines;  // the trace's end
  } const cases[] = {
      {102, MigrCode::migrStatOK, 3, "3 closing\n"},
      {100, MigrCode::migrStatFail, 1,
       "not admitted\n   ERROR: 3 records found in old table\n   ERROR: 1 records  migrated to new table\n"},
      {99, MigrCode::migrStatFail, -1,
       "not admitted\n   ERROR: 3 records found in old table\n   ERROR: 0 records  migrated to new table\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastAdmitted);
    freshCase();
    build(three, none);
    open();
    LogStream log;
    AdmittingRule rule;
    rule.lastAdmitted = c.lastAdmitted;
    EXPECT_EQ(c.status, (migrFrame_migrateTable<KitTestRec, KitTestNew>(&from, &to, plain, rule, log)));
    EXPECT_EQ(c.newRecords, rt::tableState<KitTestNew>(to));
    close();
    const std::string text = trace();
    // The trace's tail must equal the lines; a trace shorter than them is compared whole and
    // fails.
    EXPECT_EQ(c.lines, text.substr(text.size() < c.lines.size() ? 0 : text.size() - c.lines.size()));
  }
}

// A prologue's value reaches the field rule of every record.
TEST_F(Frame, PrologueValueReachesTheRule) {
  build(three, none);
  open();
  LogStream log;
  // The prologue's 7 goes to AddedRule, so each added is count * 2 + 7: 100 gives 207.
  const MigrTableDesc desc = with([](MigrTableDesc& d) { d.prologue = askedSeven; });
  EXPECT_EQ(MigrCode::migrStatOK, (migrFrame_migrateTable<KitTestRec, KitTestNew>(&from, &to, desc, AddedRule(), log)));
  d_Extent<KitTestNew> extent(&to);
  int seen = 0;
  for (d_Ref<KitTestNew> rec = extent.getFirst(); rec.isValid(); rec = extent.getNext(), ++seen)
    EXPECT_EQ(rec->get_count() * 2 + 7, rec->get_added());
  // All three copies are seen, so every record got the value.
  EXPECT_EQ(3, seen);
  close();
}

// The base for checks: an OK text, no failed text, an absent line and two layout lines, with
// absence neither traced nor failed, sticky validity and the summary line on.
const MigrCheckDesc checkPlain = {" checked OK in KITTEST table", nullptr, "KITTEST does not exist ", "check failure",
                                  "check layout", migrCheckAbsentNone, true, true, false};

MigrCheckDesc checkWith(const std::function<void(MigrCheckDesc&)>& change) {
  MigrCheckDesc d = checkPlain;
  change(d);
  return d;
}

// Counts 100 .. 102 are in range: the second of three records is not.
bool inRange(const KitTestRec& rec) { return rec.get_count() >= 100 && rec.get_count() <= 102 && rec.get_count() != 101; }
// Every record of secondBad passes bounds.
bool bounds(const KitTestRec& rec) { return rec.get_count() >= 100 && rec.get_count() <= 102; }
// The same records as three, named for what inRange makes of the second.
const std::string secondBad = records("KitTestRec", 3);

struct CheckCase {
  const char* what;
  std::string fill;
  MigrCheckDesc desc;
  bool (*valid)(const KitTestRec&);
  MigrCode::MigrationStatus status;
  std::string lines;  // the whole trace
};

TEST_F(Frame, CheckTableCases) {
  // A failing check swaps the OK text for failedText when one is set; an absent table follows the
  // absent setting: None traces only "0 out of 0", GoOn the absent line then that summary, and
  // Pass and Fail the absent line alone.
  const CheckCase cases[] = {
      {"sticky", secondBad, checkPlain, inRange, MigrCode::migrStatFail,
       "  1 out of 3 records checked OK in KITTEST table\n"},
      {"per record", secondBad, checkWith([](MigrCheckDesc& d) { d.stickyValidity = false; }), inRange,
       MigrCode::migrStatFail, "  2 out of 3 records checked OK in KITTEST table\n"},
      {"failed text", secondBad, checkWith([](MigrCheckDesc& d) { d.failedText = " checked failed"; }), inRange,
       MigrCode::migrStatFail, "  1 out of 3 records checked failed\n"},
      {"bounds pass", secondBad, checkWith([](MigrCheckDesc& d) { d.failedText = " checked failed"; }), bounds,
       MigrCode::migrStatOK, "  3 out of 3 records checked OK in KITTEST table\n"},
      {"absent, no test", none, checkPlain, inRange, MigrCode::migrStatOK,
       "  0 out of 0 records checked OK in KITTEST table\n"},
      {"absent, go on", none, checkWith([](MigrCheckDesc& d) { d.absent = migrCheckAbsentGoOn; }), inRange,
       MigrCode::migrStatOK, "KITTEST does not exist \n  0 out of 0 records checked OK in KITTEST table\n"},
      {"absent, pass", none, checkWith([](MigrCheckDesc& d) { d.absent = migrCheckAbsentPass; }), inRange,
       MigrCode::migrStatOK, "KITTEST does not exist \n"},
      {"absent, fail", none, checkWith([](MigrCheckDesc& d) { d.absent = migrCheckAbsentFail; }), inRange,
       MigrCode::migrStatFail, "KITTEST does not exist \n"},
      {"layout differs", otherLayout, checkWith([](MigrCheckDesc& d) { d.absent = migrCheckAbsentGoOn; }), bounds,
       MigrCode::migrStatFail, "check failure\ncheck layout\n"},
      {"no summary", secondBad, checkWith([](MigrCheckDesc& d) { d.summaryLine = false; }), inRange,
       MigrCode::migrStatFail, ""},
      {"text only", secondBad, checkWith([](MigrCheckDesc& d) { d.textOnly = true; }), bounds, MigrCode::migrStatOK,
       " checked OK in KITTEST table\n"},
      {"text only, absent", none, checkWith([](MigrCheckDesc& d) {
         // textOnly keeps the summary's text and drops the counts before it.
         d.textOnly = true;
         d.absent = migrCheckAbsentGoOn;
       }),
       bounds, MigrCode::migrStatOK, "KITTEST does not exist \n checked OK in KITTEST table\n"},
      {"count only", secondBad, checkWith([](MigrCheckDesc& d) { d.countOnly = true; }), bounds,
       MigrCode::migrStatOK, "3 checked OK in KITTEST table\n"},
      {"count only, absent without a line", none, checkWith([](MigrCheckDesc& d) {
         // countOnly writes the valid count and then the text; without an absent line, an absent
         // table still gets "0 checked OK".
         d.countOnly = true;
         d.absentLine = nullptr;
         d.absent = migrCheckAbsentGoOn;
       }),
       bounds, MigrCode::migrStatOK, "0 checked OK in KITTEST table\n"},
      {"one layout line", otherLayout, checkWith([](MigrCheckDesc& d) {
         // Without the second layout line, only the failure line is traced.
         d.absent = migrCheckAbsentGoOn;
         d.layoutLine2 = nullptr;
       }),
       bounds, MigrCode::migrStatFail, "check failure\n"},
      {"absent, silent pass", none, checkWith([](MigrCheckDesc& d) {
         // The begin line is missing from the empty trace, so it is written only once the table is
         // found.
         d.absent = migrCheckAbsentPass;
         d.absentLine = nullptr;
         d.beginLine = "check begin";
       }),
       inRange, MigrCode::migrStatOK, ""},
      {"begin line", secondBad, checkWith([](MigrCheckDesc& d) { d.beginLine = "check begin"; }), bounds,
       MigrCode::migrStatOK, "check begin\n  3 out of 3 records checked OK in KITTEST table\n"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build(c.fill, none);
    open();
    LogStream log;
    // Fresh counts for each row, so no row carries another's totals.
    MigrCheckCounts counts;
    EXPECT_EQ(c.status, migrFrame_checkTable<KitTestRec>(&to, c.desc, c.valid, counts, log));
    close();
    const std::string text = trace();
    EXPECT_EQ(c.lines, text.substr(text.size() < c.lines.size() ? 0 : text.size() - c.lines.size()));
    // An empty expected tail matches any trace, so a row expecting nothing also checks that no
    // summary was written.
    if (c.lines.empty()) {
      EXPECT_EQ(std::string::npos, text.find("out of"));
    }
  }
}

// Counts carried over two tables add up; the second table's line shows the
// sum and a failure in the first keeps failing the second.
TEST_F(Frame, CarriedCountsAddUp) {
  build(secondBad, none);
  open();
  LogStream log;
  MigrCheckCounts counts;
  const MigrCheckDesc perRecord = checkWith([](MigrCheckDesc& d) { d.stickyValidity = false; });
  // The first table, checked per record with inRange: 2 of 3 valid, so it fails.
  EXPECT_EQ(MigrCode::migrStatFail, migrFrame_checkTable<KitTestRec>(&to, perRecord, inRange, counts, log));
  // bounds passes all three here, yet the carried totals hold the first table's failure, so this
  // check fails too, at 5 valid of 6.
  EXPECT_EQ(MigrCode::migrStatFail, migrFrame_checkTable<KitTestRec>(&to, perRecord, bounds, counts, log));
  EXPECT_EQ(6u, counts.allRecords);
  EXPECT_EQ(5u, counts.validRecords);
  close();
  EXPECT_NE(std::string::npos, trace().find("  5 out of 6 records checked OK in KITTEST table\n"));
}

// Two checks of three records each, the first failing: the step goes on to
// the second unless it stops at the first failure; carried counts add up.
TEST_F(Frame, StepChecksStopOrCarry) {
  struct Case {
    const char* what;
    bool carry, stop;
    std::string lines;
  } const cases[] = {
      {"each table", false, false, "  2 out of 3 records checked OK in KITTEST table\n  3 out of 3 records checked OK in KITTEST table\n"},
      {"carried", true, false, "  2 out of 3 records checked OK in KITTEST table\n  5 out of 6 records checked OK in KITTEST table\n"},
      {"stop at first failure", false, true, "  2 out of 3 records checked OK in KITTEST table\n"},
  };
  build(secondBad, none);
  open();
  const MigrCheckDesc perRecord = checkWith([](MigrCheckDesc& d) { d.stickyValidity = false; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The trace keeps growing across the rows, which share one build; only what this row adds is
    // compared.
    const std::size_t before = trace().size();
    LogStream log;
    // carry passes one MigrCheckCounts through both checks ("5 out of 6"), otherwise each starts
    // fresh ("3 out of 3"); stop ends the step after the first failure.
    const MigrCode::MigrationStatus status = migrFrame_checkTables(
        {[&](MigrCheckCounts& counts) { return migrFrame_checkTable<KitTestRec>(&to, perRecord, inRange, counts, log); },
         [&](MigrCheckCounts& counts) { return migrFrame_checkTable<KitTestRec>(&to, perRecord, bounds, counts, log); }},
        c.carry, c.stop);
    // The first check always fails, so every row fails whatever the second does.
    EXPECT_EQ(MigrCode::migrStatFail, status);
    EXPECT_EQ(c.lines, trace().substr(before));
  }
  close();
}

TEST_F(Frame, LogOnlyStepTouchesNoTable) {
  build(three, none);
  open();
  // Migration traces the first text and the check the second; neither touches a table, so the copy
  // keeps its 3 records.
  MigrLogOnlyStep step(" Do nothing for migarting", "Do nothing for consistency checking");
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  EXPECT_EQ(3, rt::tableState<KitTestRec>(to));
  close();
  EXPECT_NE(std::string::npos, trace().find(" Do nothing for migarting\nDo nothing for consistency checking\n"));
  // A null line is no line.
  const std::size_t before = trace().size();
  // A null check line: the check writes nothing, while migration still writes its line.
  MigrLogOnlyStep silentCheck(" migarte  from VOZUR", nullptr);
  dbt::openDb(to, "t", d_Database::readWrite);
  EXPECT_EQ(MigrCode::migrStatOK, silentCheck.consistencyCheckFunction(&to));
  // One database stands for both sides, since the step touches neither.
  EXPECT_EQ(MigrCode::migrStatOK, silentCheck.migrationFunction(&to, &to));
  to.close();
  EXPECT_EQ(" migarte  from VOZUR\n", trace().substr(before));
}

// A rule may write its own line for a failing record, before the result line.
TEST_F(Frame, RuleMessagesPrecedeTheResultLine) {
  build(secondBad, none);
  open();
  LogStream log;
  MigrCheckCounts counts;
  // Captures log by reference so its line lands in the same trace, before the frame's summary.
  auto withMessage = [&log](const KitTestRec& rec) {
    if (rec.get_count() != 101) return true;
    log << "count error" << endl;
    return false;
  };
  EXPECT_EQ(MigrCode::migrStatFail, migrFrame_checkTable<KitTestRec>(&to, checkPlain, withMessage, counts, log));
  close();
  // checkPlain is sticky, so the failing 101 also fails 102, leaving 1 of 3.
  EXPECT_NE(std::string::npos, trace().find("count error\n  1 out of 3 records checked OK in KITTEST table\n"));
}

}  // namespace
