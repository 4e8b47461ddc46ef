// The trap rules: the layouts of "TrapMngr" and "trapItfCtlTbl", each step
// on containers the fixture library writes, the checks and the registration.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "db_test_support.h"
#include "rules/trap/MigrTrapMngtSubsystem.h"
#include "rules/trap/TrapItfCtrlTblMigr_R58_To_R60.h"
#include "rules/trap/TrapMngtMigr_R34V_To_R35V.h"
#include "rules/trap/TrapMngtMigr_R40V_To_R41V.h"
#include "rules/trap/TrapMngtMigr_R41V_To_R4010V.h"
#include "rules/trap/TrapMngtMigr_R5701V_To_R58V.h"
#include "rules/trap/TrapRecords.h"
#include "unit/rules/recording_itf.h"
#include "unit/rules/step_test.h"

namespace {

// This adds nothing to StepTest: containers f and t, reopen, and trace reading.
class Trap : public rt::StepTest {};

// A trap manager whose values tell it apart: n in every field, ExtMask
// (where the layout has it) extMask.
std::string manager(int n, int extMask = -1) {
  // For example, manager(2, 5) writes 2 into each of the ten common fields and 5 into ExtMask.
  const std::string v = std::to_string(n);
  return "rec Addr=" + v + " Port=" + v + " Prio=" + v + " Index=" + v + " Mask=" + v + " WinMax=" + v +
         " WinTime=" + v + " MaxBuf=" + v + " Seconds=" + v + " AlSever=" + v +
         (extMask < 0 ? "" : " ExtMask=" + std::to_string(extMask)) + "\n";
}

// Any layout with the ten common getters can be shown this way; the 4.0.10 and 5.8 layouts append
// their masks after it.
template <class T>
std::string shown35(const T& r) {
  return std::to_string(r.get_Addr()) + "," + std::to_string(r.get_Port()) + "," + std::to_string(r.get_Prio()) +
         "," + std::to_string(r.get_Index()) + "," + std::to_string(r.get_Mask()) + "," +
         std::to_string(r.get_WinMax()) + "," + std::to_string(r.get_WinTime()) + "," +
         std::to_string(r.get_MaxBuf()) + "," + std::to_string(r.get_Seconds()) + "," +
         std::to_string(r.get_AlSever());
}
std::string shown4010(const MigrTrapMngrTbl4010V& r) { return shown35(r) + " ext " + std::to_string(r.get_ExtMask()); }
std::string shown58(const MigrTrapMngrTbl58V& r) {
  return shown35(r) + " ext " + std::to_string(r.get_ExtMask()) + " ext2 " + std::to_string(r.get_ExtMask2());
}
// This is the text shown35 gives for manager(n): ten copies of n separated by commas.
std::string values(int n) {
  const std::string v = std::to_string(n);
  return v + "," + v + "," + v + "," + v + "," + v + "," + v + "," + v + "," + v + "," + v + "," + v;
}

TEST_F(Trap, LayoutsAndHeaders) {
  const struct {
    const char* className;
    const char* table;
    std::uint32_t max, reclen, first;
    std::string (*own)(const std::string&);
  } cases[] = {
      {"MigrTrapMngrTbl34V", "TrapMngr", 11, 40, 432, rt::ownTableFile<MigrTrapMngrTbl34V>},
      {"MigrTrapMngrTbl35V", "TrapMngr", 11, 40, 432, rt::ownTableFile<MigrTrapMngrTbl35V>},
      {"MigrTrapMngrTbl4010V", "TrapMngr", 11, 44, 464, rt::ownTableFile<MigrTrapMngrTbl4010V>},
      {"MigrTrapMngrTbl58V", "TrapMngr", 11, 48, 496, rt::ownTableFile<MigrTrapMngrTbl58V>},
      {"MigrTrapItfCtrlTblR60", "trapItfCtlTbl", 0, 20, 240, rt::ownTableFile<MigrTrapItfCtrlTblR60>},
  };
  // TrapMngr keeps a maximum of 11 records in every layout, while the record length grows 40, 44,
  // 48 and the data offset 432, 464, 496; trapItfCtlTbl has maximum 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    const std::string own = c.own(c.className);
    const rt::TableHeader header = rt::tableHeader(own);
    EXPECT_EQ(c.max, header.max);
    EXPECT_EQ(c.reclen, header.reclen);
    EXPECT_EQ(c.first, header.first);
    const std::string fx = std::string(c.className) + "fx";
    ASSERT_EQ("", rt::makeContainer(std::string("table ") + c.className + "\n", fx));
    // The fixture's file must equal the class's own file once the creation-order table id is
    // dropped.
    EXPECT_EQ(dbt::hex(rt::withoutTableId(own)), dbt::hex(rt::withoutTableId(dbt::readFile(fx + "/dm/" + c.table))));
  }
  const KitClass& k58 = MigrTrapMngrTbl58V::kitClass();
  // The twelfth field's member name and stored field name differ, and the fixture must keep both
  // as shown.
  EXPECT_STREQ("ExtMask2", k58.fields[11].member);
  EXPECT_STREQ("ExtMsk2", k58.fields[11].field);
  MigrTrapItfCtrlTblR60 itf;
  // Each setter must round-trip through its getter.
  itf.setSlot(3);
  itf.setLogical(4);
  itf.setIfType(5);
  itf.setBitmap(6);
  EXPECT_EQ(3, itf.getSlot());
  EXPECT_EQ(4, itf.getLogical());
  EXPECT_EQ(5, itf.getIfType());
  EXPECT_EQ(6u, itf.getBitmap());
}

TEST_F(Trap, R41AddsTheExtensionMaskOrKeepsTheTableThatHasIt) {
  struct Case {
    const char* what;
    std::string tables;
    MigrCode::MigrationStatus status;
    std::vector<std::string> records;
    std::vector<std::string> lines;
  } const cases[] = {
      {"3.5 layout", "table MigrTrapMngrTbl35V\n" + manager(1) + manager(2), MigrCode::migrStatOK,
       {values(1) + " ext 0", values(2) + " ext 0"},
       {"--------------Start R4.1 TrapMngr -> R4.0.10 TrapMngr migration---------",
        "2 records migrated from R4.1 TrapMngr -> R4.0.10 TrapMngr"}},
      {"absent", "", MigrCode::migrStatOK, {}, {"0 records migrated from R4.1 TrapMngr -> R4.0.10 TrapMngr"}},
      {"4.0.10 layout", "table MigrTrapMngrTbl4010V\n" + manager(3, 5), MigrCode::migrStatOK,
       {values(3) + " ext 5"},
       {"Layout of TrapMngr in the R4.1 DB is different from the KELDO definition",
        "Dummy migration of TrapMngr as the R4102x DB has required schema",
        "1 records migrated from R4.1 TrapMngr -> R4.0.10 TrapMngr"}},
      {"third layout", "table MigrTrapMngrTbl35V add=extra:UC\n" + manager(4), MigrCode::migrStatFail, {},
       {"Layout of TrapMngr in the R4.1 DB is different from the KELDO definition",
        "Layout of TrapMngr in the R4.1 DB is different from the KELDO definition"}},
  };
  // Traced from the cases: a 3.5 table gains ExtMask 0, a 4.0.10 table is kept as it stands, an
  // absent table yields an empty 4.0.10 table, and any other layout fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build(c.tables);
    TrapMngtMigr_R41V_To_R4010V step;
    EXPECT_EQ(c.status, step.migrationFunction(&from, &to));
    // The check returns OK even in the failing case.
    EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
    reopen();
    // diff starts true, so EXPECT_FALSE below shows that isClassSchemaPresent actually cleared it.
    bool diff = true;
    EXPECT_TRUE(d_Extent<MigrTrapMngrTbl4010V>(&to).isClassSchemaPresent(diff)) << "always the 4.0.10 layout";
    EXPECT_FALSE(diff);
    EXPECT_EQ(c.records, rt::recordsOf<MigrTrapMngrTbl4010V>(to, shown4010));
    close();
    std::vector<std::string> lines = {" migarte the TrapMngr  table from ORVA release 4.1 to 4.0.10"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    tracedInOrder(lines);
    if (c.tables.empty()) {
      // With no source table the start marker is never written.
      EXPECT_FALSE(traced("--------------Start R4.1 TrapMngr -> R4.0.10 TrapMngr migration---------"));
    }
  }
}

TEST_F(Trap, R5701AddsTheSecondMask) {
  struct Case {
    const char* what;
    std::string tables;
    MigrCode::MigrationStatus status;
    std::vector<std::string> records;
    bool table;
    const char* line;
  } const cases[] = {
      {"two", "table MigrTrapMngrTbl4010V\n" + manager(1, 7) + manager(2, 8), MigrCode::migrStatOK,
       {values(1) + " ext 7 ext2 0", values(2) + " ext 8 ext2 0"}, true,
       "2 records migrated from R5.701 TrapMngr -> R5.8.00 TrapMngr"},
      {"empty", "table MigrTrapMngrTbl4010V\n", MigrCode::migrStatOK, {}, false,
       "0 records migrated from R5.701 TrapMngr -> R5.8.00 TrapMngr"},
      {"absent", "", MigrCode::migrStatOK, {}, false, "0 records migrated from R5.701 TrapMngr -> R5.8.00 TrapMngr"},
      {"other layout", "table MigrTrapMngrTbl35V\n" + manager(1), MigrCode::migrStatFail, {}, false,
       "Layout of TrapMgrTbl IN THE OLD  DB DIFFERENT"},
  };
  // Existing masks are kept and ExtMask2 becomes 0; an empty or absent source leaves no 5.8 table,
  // as does a layout other than 4.0.10.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build(c.tables);
    // A temporary step object is enough, since only the return value is checked.
    EXPECT_EQ(c.status, TrapMngtMigr_R5701V_To_R58V().migrationFunction(&from, &to));
    reopen();
    EXPECT_EQ(c.table, rt::hasTable<MigrTrapMngrTbl58V>(to));
    EXPECT_EQ(c.records, rt::recordsOf<MigrTrapMngrTbl58V>(to, shown58));
    close();
    tracedInOrder({" migarte the TrapMngr  table from ORVA release 5.7.01 to 5.8 ", c.line});
  }
}

TEST_F(Trap, R34WritesOneDefaultManager) {
  // There are three distinct managers in the source.
  build("table MigrTrapMngrTbl34V\n" + manager(1) + manager(2) + manager(3));
  EXPECT_EQ(MigrCode::migrStatOK, TrapMngtMigr_R34V_To_R35V().migrationFunction(&from, &to));
  reopen();
  // The result is a single record whose values come from none of the input managers.
  EXPECT_EQ(std::vector<std::string>{"33554559,162,4,0,8355839,2,60000,10,30000,1"},
            rt::recordsOf<MigrTrapMngrTbl35V>(to, shown35<MigrTrapMngrTbl35V>));
  close();
  EXPECT_TRUE(traced(" migarte the TrapMngr  table from VOZUR release3.4 to 3.5"));
}

TEST_F(Trap, R58MakesTheInterfaceControlTableEmpty) {
  // No source table is needed: the step creates trapItfCtlTbl itself, present and with zero
  // records.
  build("");
  TrapItfCtrlTblMigr_R58_To_R60 step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  reopen();
  EXPECT_TRUE(rt::hasTable<MigrTrapItfCtrlTblR60>(to));
  EXPECT_EQ(0, rt::tableState<MigrTrapItfCtrlTblR60>(to));
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  tracedInOrder({" create TrapItfCtrlTbl table in R6.0", " TrapItfCtrlTbl created in ORVA release 6.0",
                 " consistency check of UdroTrap for ORVA R6.0"});
}

// Every check passes unread, whatever the tables hold.
TEST_F(Trap, ChecksPassUnread) {
  // The extra field gives the table a layout that none of the checks expect.
  build("table MigrTrapMngrTbl35V add=extra:UC\n" + manager(1));
  TrapMngtMigr_R40V_To_R41V r40;
  EXPECT_EQ(MigrCode::migrStatOK, r40.migrationFunction(&from, &to));
  // r40 lives on the stack, while the other steps are allocated here and deleted after their
  // check, hence the address test.
  for (MigrCode* step : {static_cast<MigrCode*>(&r40), static_cast<MigrCode*>(new TrapMngtMigr_R41V_To_R4010V),
                         static_cast<MigrCode*>(new TrapMngtMigr_R5701V_To_R58V),
                         static_cast<MigrCode*>(new TrapMngtMigr_R34V_To_R35V)}) {
    EXPECT_EQ(MigrCode::migrStatOK, step->consistencyCheckFunction(&to));
    if (step != &r40) delete step;
  }
  close();
  // The 4.0 to 4.1 step writes only this trace line.
  EXPECT_TRUE(traced("  empty migrationFunction for 4.0V to 4.1V "));
}

TEST_F(Trap, RegistersFourStepsOfTwoDomains) {
  const std::unique_ptr<rt::RecordingItf> recorded = rt::registrations(MigrTrapMngtSubsystem::init);
  const std::vector<rt::Registration>& calls = recorded->calls;
  const char* const rows[][3] = {
      {"TrapMngr", "4.0", "4.1"}, {"TrapMngr", "4.1", "4.0.10"}, {"TrapMngr", "5.7.01", "5.8"}, {"TrapIfCtl", "5.8", "6.0"}};
  // The expected order is three TrapMngr edges followed by the TrapIfCtl edge.
  ASSERT_EQ(4u, calls.size());
  std::set<MigrCode*> objects;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(rows[i][0], calls[i].domain);
    EXPECT_EQ(rows[i][1], calls[i].from);
    EXPECT_EQ(rows[i][2], calls[i].to);
    objects.insert(calls[i].step);
  }
  // Four distinct objects show that no step object is shared between edges.
  EXPECT_EQ(4u, objects.size());
  EXPECT_NE(nullptr, dynamic_cast<TrapItfCtrlTblMigr_R58_To_R60*>(calls[3].step));
}

}  // namespace
