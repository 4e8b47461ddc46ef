// The table container: ids handed out per location, lookups, walks, and the
// where-queries over a table; the change notification registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/Notify.h"
#include "db_test_support.h"

namespace {

class Container : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  // A one-field description (a 4-byte long "a") at the given persistency level, enough to create a
  // table.
  d_ClassDescription plain(const char* name, T_DMpersistencyLevel level = E_DM_DISK) {
    return dbt::describe(name, level, 0, {{"a", E_DM_LONG, 4}});
  }
  dbt::TempDir dir;
};

// In the legacy id format, disk tables take entries from 0x400 and protected ones from 0x800.
// Deleting 0x400 also removes its file, and the next disk table reuses that lowest free entry
// rather than 0x402.
TEST_F(Container, NewTablesGetTheLowestFreeEntryOfTheirLocation) {
  dbt::Engine engine(dir.path());
  CController& c = engine.controller();
  EXPECT_EQ(dbt::createTable(c, plain("A"))->getTableId(), 0x400);
  EXPECT_EQ(dbt::createTable(c, plain("B"))->getTableId(), 0x401);
  EXPECT_EQ(dbt::createTable(c, plain("C", E_DM_DISK_PROT))->getTableId(), 0x800);
  c.getTableContainer().deleteTable(0x400, false);
  EXPECT_FALSE(dbt::fileExists(dir.path() + "/dm/A"));
  EXPECT_EQ(dbt::createTable(c, plain("D"))->getTableId(), 0x400);
  T_TableId id = 0;
  EXPECT_TRUE(c.getTableContainer().tableIdent("C", id));
  EXPECT_EQ(id, 0x800);
  // A failed lookup also sets id to C_FREE_TABLE.
  EXPECT_FALSE(c.getTableContainer().tableIdent("A", id));
  EXPECT_EQ(id, C_FREE_TABLE);
}

TEST_F(Container, ExtendedProtectedTablesStartAt0x100) {
  // In the extended format, protected tables count from 0x100 and read-only ones from 0x200, and
  // read-only files go under dmrdonly.
  dbt::Engine engine(dir.path(), E_DM_EXTENDED_TABLE_ID_FORMAT);
  CController& c = engine.controller();
  EXPECT_EQ(dbt::createTable(c, plain("A", E_DM_DISK_PROT))->getTableId(), 0x100);
  EXPECT_EQ(dbt::createTable(c, plain("B", E_DM_DISK_PROT))->getTableId(), 0x101);
  EXPECT_EQ(dbt::createTable(c, plain("C", E_DM_DISK_RDONLY))->getTableId(), 0x200);
  EXPECT_TRUE(dbt::fileExists(dir.path() + "/dmrdonly/C"));
}

// A free wanted id is used as given. A taken one falls back to the lowest free entry of the
// location, 0x400 and then 0x401, not to the entry after the wanted one.
TEST_F(Container, WantedIdThatIsTakenGivesTheLowestFree) {
  dbt::Engine engine(dir.path());
  CController& c = engine.controller();
  EXPECT_EQ(dbt::createTable(c, plain("A"), 0x405)->getTableId(), 0x405);
  EXPECT_EQ(dbt::createTable(c, plain("B"), 0x405)->getTableId(), 0x400);
  EXPECT_EQ(dbt::createTable(c, plain("C"), 0x405)->getTableId(), 0x401);
}

TEST_F(Container, LevelOfAnotherLocationIsAPersistencyLoss) {
  dbt::Engine engine(dir.path());
  CController& c = engine.controller();
  // A protected-level table offered at 0x405, an entry in the disk tables' range, is refused with
  // C_FREE_TABLE and a report giving TableContainer as reason.
  CFileTable* table = new CFileTable(&c, "A", 0, E_DM_DISK_PROT, CAttributeList(plain("A")));
  EXPECT_EQ(c.getTableContainer().insertElementAt(table, 0x405), C_FREE_TABLE);
  EXPECT_TRUE(dbt::reported(0x10004, 2, "Reason: TableContainer,"));
  // The refused table was never taken, so it is still the test's to delete.
  delete table;
}

TEST_F(Container, FullVectorReportsAndAssertsWithoutUsingAnEntry) {
  dbt::Engine engine(dir.path());
  CTableVector vector;
  // Two entries starting at 0x400, so the third insertion finds the vector full.
  vector.init(2, 0x3FF, 0x400);
  // The vector owns what it takes: it destroys the tables it erases.
  CFileTable* a = new CFileTable(&engine.controller(), true);
  CFileTable* b = new CFileTable(&engine.controller(), true);
  // x lives on the stack; it is only offered when the vector is full, so the vector never takes
  // it.
  CFileTable x(&engine.controller(), true);
  EXPECT_EQ(vector.insertElement(a), 0x400);
  EXPECT_EQ(vector.insertElement(b), 0x401);
  EXPECT_EQ(vector.insertElement(&x), C_FREE_TABLE);
  EXPECT_TRUE(dbt::reported(2, 1, "No more free TableId"));
  EXPECT_TRUE(dbt::reported(0x10007, 2, "newEntry_m<maxNbrOfTables_m"));
  EXPECT_EQ(vector.size(), 2u);
  vector.erase(0x400);
  vector.erase(0x401);
  EXPECT_EQ(vector.size(), 0u);
}

TEST_F(Container, WalkFindsTheNextTableAcrossLocations) {
  dbt::Engine engine(dir.path());
  CController& c = engine.controller();
  // Starting from id 0 with second argument 0, the walk reaches the protected table at 0x805. With
  // 1 it finds nothing, and starting past the table at 0x806 it finds nothing and resets id to 0.
  dbt::createTable(c, plain("P", E_DM_DISK_PROT), 0x805);
  T_TableId id = 0;
  EXPECT_TRUE(c.getTableContainer().getValidEntry(id, 0));
  EXPECT_EQ(id, 0x805);
  id = 0;
  EXPECT_FALSE(c.getTableContainer().getValidEntry(id, 1)) << "the first location only";
  id = 0x806;
  EXPECT_FALSE(c.getTableContainer().getValidEntry(id, 0));
  EXPECT_EQ(id, 0);
}

// A table of records with the values 0 .. 9 in "v" and 200 .. 209 in "u".
class Where : public Container {
 protected:
  // The engine is created here rather than as a member, so that it exists only once
  // Container::SetUp has started the capture. It is deleted before that capture stops. Record i is
  // written into slot i with identity id, u = 200 + i, v = i and s = "s" plus i.
  void SetUp() override {
    Container::SetUp();
    engine = new dbt::Engine(dir.path());
    table = dbt::createTable(engine->controller(), dbt::describe("W", E_DM_DISK, 0,
                                                                 {{"u", E_DM_UNSIGNED_CHAR, 1}, {"v", E_DM_LONG, 4},
                                                                  {"s", E_DM_STRING, 4}}));
    for (std::uint32_t i = 0; i < 10; ++i) {
      T_RecordId id = 0;
      ASSERT_TRUE(table->allocateNewRecordAndSave(id));
      dbt::RecordImage r(*table);
      ASSERT_TRUE(table->putRecord(i, r.id(id).set("u", 200 + i).set("v", i).text("s", "s" + std::to_string(i)).data()));
    }
  }
  void TearDown() override {
    delete engine;
    Container::TearDown();
  }
  // Qualifiers name a field by its attribute pointer taken as a kword.
  kword field(const char* name) { return reinterpret_cast<kword>(table->getAttribute(name)); }
  // A term with field 0 ends the qualifier list. The buffer holds ten records, one per record of
  // the table. Each found record is copied into an image so its v can be read back.
  std::vector<std::uint32_t> query(const std::vector<T_QualArea>& terms, std::uint32_t limit, std::uint32_t offset) {
    std::vector<T_QualArea> qual = terms;
    qual.push_back(T_QualArea{0, E_DM_EQUAL, nullptr, 0, false});
    std::string buffer(10 * table->getRecordLen(), '\0');
    std::uint32_t found = 0;
    // The answer is whether a record matched, which found tells as well.
    const bool any =
        table->getRecordWhere(0, qual.data(), limit, offset, &buffer[0], static_cast<std::uint32_t>(buffer.size()), &found);
    EXPECT_EQ(any, found != 0);
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < found; ++i) {
      dbt::RecordImage r(*table);
      std::memcpy(r.data(), &buffer[i * table->getRecordLen()], table->getRecordLen());
      values.push_back(r.get("v"));
    }
    return values;
  }
  dbt::Engine* engine = nullptr;
  CFileTable* table = nullptr;
};

TEST_F(Where, AndGroupsAreOred) {
  // A term with true joins the next term with "and"; false closes the group, and groups are joined
  // with "or". Here that gives (v > 2 and v < 6) or v == 8.
  const std::int32_t two = 2, six = 6, eight = 8;
  // v > 2 and v < 6, or v == 8
  const std::vector<T_QualArea> terms = {{field("v"), E_DM_GREATER_THAN, &two, 0, true},
                                         {field("v"), E_DM_LESS_THAN, &six, 0, false},
                                         {field("v"), E_DM_EQUAL, &eight, 0, false}};
  EXPECT_EQ(query(terms, 10, 0), (std::vector<std::uint32_t>{3, 4, 5, 8}));
  // The offset skips matches in slot order: skipping 3 and 4 leaves 5 and 8. A limit of 1 after
  // skipping 3 leaves only 4.
  EXPECT_EQ(query(terms, 10, 2), (std::vector<std::uint32_t>{5, 8}));
  EXPECT_EQ(query(terms, 1, 1), (std::vector<std::uint32_t>{4}));
}

TEST_F(Where, UnsignedCharComparesSigned) {
  const std::uint8_t value = 205;  // -51 as a signed byte; the fields are 200 .. 209
  // As signed bytes the fields run -56 .. -47, so only 206 .. 209 compare above -51, which are the
  // records with v = 6 .. 9.
  EXPECT_EQ(query({{field("u"), E_DM_GREATER_THAN, &value, 0, false}}, 10, 0),
            (std::vector<std::uint32_t>{6, 7, 8, 9}));
  const std::uint8_t two = 2;
  EXPECT_TRUE(query({{field("u"), E_DM_GREATER_THAN, &two, 0, false}}, 10, 0).empty())
      << "200 compares as -56, below 2";
}

TEST_F(Where, StringsCompareBytewise) {
  // The length 2 bounds the comparison to two bytes, so "s7" matches record 7 alone among "s0" ..
  // "s9".
  EXPECT_EQ(query({{field("s"), E_DM_EQUAL, "s7", 2, false}}, 10, 0), (std::vector<std::uint32_t>{7}));
}

TEST_F(Where, UpdateSetsEveryMatchingRecord) {
  const std::int32_t five = 5, hundred = 100;
  const T_QualArea qual[] = {{field("v"), E_DM_GREATER_THAN_OR_EQUAL, &five, 0, false},
                             {0, E_DM_EQUAL, nullptr, 0, false}};
  const T_ModArea mod[] = {{field("v"), E_DM_EQUAL, &hundred}, {0, E_DM_EQUAL, nullptr}};
  // Each updated record matches again, so the update walks on from the slot after it.
  EXPECT_TRUE(table->updateRecordWhere(qual, mod));
  // Records 5 .. 9 match v >= 5, so five records now hold 100.
  EXPECT_EQ(query({{field("v"), E_DM_EQUAL, &hundred, 0, false}}, 10, 0).size(), 5u);
}

// Each callback is logged as event:table:record:userParm in decimal, so the order and arguments of
// the calls can be compared as text.
std::vector<std::string> calls;
void record(T_DMevent event, T_TableId tableId, T_RecordId recordId, std::uint32_t userParm) {
  calls.push_back(std::to_string(event) + ":" + std::to_string(tableId) + ":" + std::to_string(recordId) + ":" +
                  std::to_string(userParm));
}

TEST(Notify, EleventhAttachIsRefused) {
  CNotifyTable table;
  // Ten registrations are taken; the eleventh is refused and the size stays at 10.
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_TRUE(table.attach(0x405, record, i));
  EXPECT_FALSE(table.attach(0x405, record, 10));
  EXPECT_EQ(table.size(), 10u);
}

TEST(Notify, ChangeCallsItsTableAndEveryTableInOrder) {
  CNotifyTable table;
  calls.clear();
  // With nothing attached, a check calls nobody.
  table.check(E_DM_RECORD_ADD, 0x405, 1);
  EXPECT_TRUE(calls.empty());
  // 0xFFFF covers every table. A change to 0x405 (1029) calls that registration and the one for
  // 0x405, in attach order, but not the one for 0x406. E_DM_RECORD_CHANGE prints as 2.
  ASSERT_TRUE(table.attach(0xFFFF, record, 1));
  ASSERT_TRUE(table.attach(0x405, record, 2));
  ASSERT_TRUE(table.attach(0x406, record, 3));
  table.check(E_DM_RECORD_CHANGE, 0x405, 7);
  EXPECT_EQ(calls, (std::vector<std::string>{"2:1029:7:1", "2:1029:7:2"}));
}

TEST(Notify, DettachRemovesTheFirstThatCovers) {
  CNotifyTable table;
  calls.clear();
  ASSERT_TRUE(table.attach(0xFFFF, record, 1));
  ASSERT_TRUE(table.attach(0x405, record, 2));
  // dettach removes the first registration in attach order that covers the table, here the 0xFFFF
  // one. A second call removes the 0x405 one, and a third finds nothing.
  EXPECT_TRUE(table.dettach(0x405));
  table.check(E_DM_RECORD_ADD, 0x405, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"0:1029:0:2"})) << "the all-tables registration went";
  EXPECT_TRUE(table.dettach(0x405));
  EXPECT_FALSE(table.dettach(0x405));
}

std::uint32_t suspended = 0;
void suspendCall(std::uint32_t userParm) { suspended += userParm; }

TEST(Notify, SuspendRegistryCallsEveryRegistration) {
  CNotifySuspend registry;
  // The sum of the parameters 1 .. 10 is 55, so every one of the ten callbacks ran exactly once.
  for (std::uint32_t i = 1; i <= 10; ++i) EXPECT_TRUE(registry.attach(suspendCall, i));
  EXPECT_FALSE(registry.attach(suspendCall, 11));
  suspended = 0;
  registry.check();
  EXPECT_EQ(suspended, 55u);
}

}  // namespace
