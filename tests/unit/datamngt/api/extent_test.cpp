// Extents and handles over a container: iteration one by one and in bulk,
// deletion, a stored layout that differs, a damaged table, a read-only
// database, handle ownership and the table-id formats.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "db_test_records.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"

namespace {

using dbt::TestTbl;
using dbt::TestTblV2;

// The reference table: header 48 bytes, 6 descriptors, records of 24 bytes.
constexpr std::size_t firstSlot = 48 + 6 * 32;
constexpr std::size_t recordLen = 24;

// SetUp starts report capture and moves to the file API's root directory, so the container path
// "c" in every test resolves from the same place; TearDown stops the capture, so each test sees
// only its own reports.
class Extent : public ::testing::Test {
 protected:
  void SetUp() override {
    dbt::captureReports();
    EXPECT_TRUE(FsDirectory::chdir("/"));
  }
  void TearDown() override { dbt::stopCapture(); }
  dbt::TempDir dir;
};

// Objects at the slots wanted, each saved with b = its slot; the others freed.
void fillSlots(d_Database& db, const std::vector<std::uint32_t>& wanted, std::uint32_t upTo) {
  d_Extent<TestTbl> extent(&db);
  std::vector<d_Ref<TestTbl>> objects;
  // Room for all upTo + 1 handles is reserved first, so the vector never grows and relocates its
  // handles while the loop runs.
  objects.reserve(upTo + 1);
  for (std::uint32_t i = 0; i <= upTo; ++i) {
    objects.push_back(extent.newObject());
    // The second value is b, which walk later compares with the low bits of the object id.
    objects.back()->set(0x11, i, 0x2233, "abc");
    ASSERT_TRUE(extent.saveObject(objects.back()));
  }
  for (std::uint32_t i = 0; i <= upTo; ++i) {
    if (std::find(wanted.begin(), wanted.end(), i) == wanted.end()) {
      // Deleting through the extent also empties the handle, so the vector keeps empty handles at
      // the freed slots.
      EXPECT_TRUE(extent.deleteObject(objects[i]));
    }
  }
}

// Reads from getFirst until the first invalid handle and returns the ids in the order given.
// prefetch, bulk and size go to getFirst unchanged; a null buffer with size 0 means reading one by
// one. Each object must carry in b the low 16 bits of its id, so contents read in bulk are tied to
// the right record.
std::vector<std::uint32_t> walk(d_Extent<TestTbl>& extent, std::uint32_t prefetch, void* bulk, std::uint32_t size) {
  std::vector<std::uint32_t> ids;
  for (d_Ref<TestTbl> o = extent.getFirst(prefetch, bulk, size); o.isValid(); o = extent.getNext()) {
    EXPECT_EQ(o->b_m, o->getObjectId() & 0xFFFF) << "identity and contents belong together";
    ids.push_back(o->getObjectId());
  }
  return ids;
}

TEST_F(Extent, IterationGivesUsedSlotsInOrder) {
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  fillSlots(db, {0, 5, 7}, 7);
  d_Extent<TestTbl> extent(&db);
  // The slot shows in the low bits of each id, e.g. 0x04000005 for slot 5, where fillSlots stored
  // b = 5.
  const std::vector<std::uint32_t> expected = {0x04000000, 0x04000005, 0x04000007};
  EXPECT_EQ(walk(extent, 1, nullptr, 0), expected);
  // 256 words of four bytes each, so getFirst is given 1024 bytes of buffer.
  std::uint32_t bulk[256];
  EXPECT_EQ(walk(extent, 4, bulk, sizeof bulk), expected) << "bulk mode, prefetch 4";
  // The three used slots at two per read are fetched as 2 and then 1, so the iteration must refill
  // the buffer once and keep the order.
  EXPECT_EQ(walk(extent, 2, bulk, sizeof bulk), expected) << "bulk mode over two reads";
  // Eight objects were saved and five deleted, leaving 3.
  EXPECT_EQ(extent.cardinality(), 3u);
}

TEST_F(Extent, DeletionFreesTheSlotAndTheTable) {
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  fillSlots(db, {0, 5, 7}, 7);
  d_Extent<TestTbl> extent(&db);
  d_Ref<TestTbl> five = extent.getFirst();
  // getFirst gave slot 0; the next used slot is 5, because slots 1 to 4 were freed.
  five = extent.getNext();
  ASSERT_EQ(five->getObjectId(), 0x04000005u);
  EXPECT_TRUE(extent.deleteObject(five));
  // After a successful delete, the handle no longer refers to any object.
  EXPECT_FALSE(five.isValid());
  db.flushCache();
  const std::string file = dbt::readFile("c/dm/TESTTBL");
  // firstSlot is 48 + 6 * 32 = 240, so slot 5 starts at 240 + 5 * 24 = 360. A freed slot is all
  // 0xFF across its 24 bytes. The cache was flushed just before, so the file already shows the
  // delete.
  EXPECT_EQ(file.substr(firstSlot + 5 * recordLen, recordLen), std::string(recordLen, '\xFF'));
  EXPECT_EQ(dbt::dbfixture({"check", "c"}).status, 0);
  // deleteExtent removes the whole table file. diff starts true so that the false at the next
  // check can only come from isClassSchemaPresent writing it.
  extent.deleteExtent();
  EXPECT_FALSE(dbt::fileExists("c/dm/TESTTBL"));
  bool diff = true;
  EXPECT_FALSE(extent.isClassSchemaPresent(diff));
  EXPECT_FALSE(diff);
  // A new object on an extent without a table makes the table file again.
  EXPECT_TRUE(extent.newObject().isValid());
  EXPECT_TRUE(dbt::fileExists("c/dm/TESTTBL"));
}

// A TestTblV2 extent over a table stored for TestTbl reports the schema as present but differing.
// It finds no objects, and it refuses to save even at an existing id. The stored table is left as
// it was, and the checker still accepts it after close.
TEST_F(Extent, DifferentLayoutIsSeenButNotRead) {
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  fillSlots(db, {0}, 0);
  d_Extent<TestTblV2> extent(&db);
  // diff starts false, so the true expected below can only come from the call.
  bool diff = false;
  EXPECT_TRUE(extent.isClassSchemaPresent(diff));
  EXPECT_TRUE(diff);
  EXPECT_FALSE(extent.getFirst().isValid());
  EXPECT_EQ(extent.cardinality(), 0u);
  TestTblV2 object;
  // This is the id of slot 0, which holds a saved object, so the refusal comes from the layout and
  // not from a missing record.
  object.setObjectId(0x04000000);
  object.set(1, 2, 3, "longer");
  EXPECT_FALSE(extent.saveObject(&object));
  // 0x35067 is the kind dm_error names "different class schema" (see FlatText.ResultCodes).
  EXPECT_EQ(extent.getError().getKind(), 0x35067u);
  db.close();
  EXPECT_EQ(dbt::dbfixture({"check", "c"}).status, 0);
}

TEST_F(Extent, NewObjectOnADifferentLayoutEndsTheRun) {
  // runChild runs the lambda in a separate process and hands back its exit status and error
  // output. The extent ending the run therefore does not end the test program.
  dbt::ChildResult child = dbt::runChild([] {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    fillSlots(db, {0}, 0);
    db.flushCache();
    d_Extent<TestTblV2> extent(&db);
    extent.newObject();
  });
  EXPECT_EQ(child.status, 3);
  const std::size_t recov = child.err.find(
      "error type 217140 (0x35034), class 1, user dm, info Delete Extent(TESTTBL) because of different schema");
  const std::size_t pelo = child.err.find("error type 65540 (0x10004), class 2, user pelo");
  EXPECT_NE(recov, std::string::npos) << child.err;
  EXPECT_NE(pelo, std::string::npos) << child.err;
  // The class-1 report of the table deletion must come before the class-2 persistency-loss report
  // that ends the run.
  EXPECT_LT(recov, pelo);
}

TEST_F(Extent, DamagedRecordDeletesTheTable) {
  // Writes a container "c" whose TESTTBL table has the TestTbl fields and room for 10 records.
  // Record 1 is marked badsum, so its sumcheck does not match its contents.
  dbt::makeFixture("table TESTTBL id=0x0400 max=10\nfield a uchar 1\nfield b ulong 4\nfield c short 2\n"
                   "field s string 6\nrecord 0 a=1\nrecord 1 badsum b=2\nend\n",
                   "c");
  dbt::ChildResult child = dbt::runChild([] {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    d_Extent<TestTbl> extent(&db);
    bool diff = false;
    // The answer is never reached: the sumcheck error ends the child first.
    static_cast<void>(extent.isClassSchemaPresent(diff));
  });
  EXPECT_EQ(child.status, 3);
  const std::size_t recov = child.err.find("class 1, user dm, info Delete Extent(TESTTBL) because of sumcheck error.");
  const std::size_t pelo = child.err.find("class 2, user pelo");
  EXPECT_NE(recov, std::string::npos) << child.err;
  EXPECT_NE(pelo, std::string::npos) << child.err;
  EXPECT_LT(recov, pelo);
  // The damaged table is removed outright, not repaired: its file is gone once the child has
  // ended.
  EXPECT_FALSE(dbt::fileExists("c/dm/TESTTBL"));
}

// The block writes one object with read-write access and destroys its database before any child
// opens the container read-only. Each of the four changes then runs in its own child, because the
// access assertion of one change would end a shared run before the next change was tried.
TEST_F(Extent, ReadOnlyDatabaseRefusesEveryChange) {
  {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    fillSlots(db, {0}, 0);
  }
  // Each change's assertion ends the child before it answers.
  const std::vector<std::function<void(d_Extent<TestTbl>&)>> changes = {
      [](d_Extent<TestTbl>& e) { e.newObject(); },
      [](d_Extent<TestTbl>& e) { static_cast<void>(e.saveObject(e.getFirst())); },
      [](d_Extent<TestTbl>& e) {
        d_Ref<TestTbl> o = e.getFirst();
        static_cast<void>(e.deleteObject(o));
      },
      [](d_Extent<TestTbl>& e) { e.deleteExtent(); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    dbt::ChildResult child = dbt::runChild([&] {
      d_Database db;
      dbt::openDb(db, "c", d_Database::readOnly);
      d_Extent<TestTbl> extent(&db);
      changes[i](extent);
    });
    // i in the message tells which change failed its check.
    EXPECT_EQ(child.status, 3) << i;
    EXPECT_NE(child.err.find("error type 65543 (0x10007), class 2, user DM_ASRT, info "
                             "base_m->accessStatus_m==d_Database::readWrite"),
              std::string::npos)
        << i << child.err;
  }
  // None of the refused changes reached the file, so the checker still accepts the container.
  EXPECT_EQ(dbt::dbfixture({"check", "c"}).status, 0);
}

// A record object that counts its destructions.
struct Counted : TestTbl {
  ~Counted() override { ++destroyed; }
  static int destroyed;
};
int Counted::destroyed = 0;

// Assigning one handle to another transfers ownership: the target deletes its old object and takes
// the source's, and the source is left empty. Assigning a handle to itself changes nothing.
// release hands the object out without deleting it.
TEST(Handle, AssignmentMovesTheObject) {
  Counted::destroyed = 0;
  Counted* first = new Counted;
  d_Ref<Counted> a(first);
  d_Ref<Counted> b(new Counted);
  // The source is reached through a const reference, yet it still gives up its object.
  const d_Ref<Counted>& source = a;
  b = source;
  EXPECT_EQ(Counted::destroyed, 1) << "the target's old object";
  EXPECT_EQ(b.get(), first);
  EXPECT_FALSE(a.isValid());
  const d_Ref<Counted>& itself = b;
  b = itself;
  EXPECT_EQ(b.get(), first) << "assigned to itself: no change";
  EXPECT_EQ(Counted::destroyed, 1);
  // After release the caller owns the object: the count stays at 1 until the explicit delete
  // below.
  Counted* released = b.release();
  EXPECT_FALSE(b.isValid());
  delete released;
  EXPECT_EQ(Counted::destroyed, 2);
}

TEST_F(Extent, DeleteObjectRefusals) {
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  d_Extent<TestTbl> extent(&db);
  d_Ref<TestTbl> loose(new TestTbl);
  loose->setObjectId(0x04000000);
  // The object's table does not exist yet, so the delete fails, and the handle still owns the
  // object it was given.
  EXPECT_FALSE(extent.deleteObject(loose)) << "no table";
  EXPECT_TRUE(loose.isValid()) << "the handle keeps its object";
  d_Ref<TestTbl> empty;
  EXPECT_FALSE(extent.deleteObject(empty));
  // An empty handle gives the kind whose text is "invalid object/record id".
  EXPECT_EQ(extent.getError().getKind(), 0x35015u);
  EXPECT_STREQ(extent.getError().what(), "invalid object/record id");
}

// The table takes ten objects; the eleventh newObject gives an empty handle, error kind 0x35006,
// and a report naming the class.
TEST_F(Extent, FullTableGivesNoObject) {
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  d_Extent<TestTbl> extent(&db);
  std::vector<d_Ref<TestTbl>> objects;
  objects.reserve(10);
  for (int i = 0; i < 10; ++i) objects.push_back(extent.newObject());
  EXPECT_TRUE(objects.back().isValid());
  // Only reports from the refused call below remain to be checked.
  dbt::clearReports();
  EXPECT_FALSE(extent.newObject().isValid());
  EXPECT_EQ(extent.getError().getKind(), 0x35006u);
  EXPECT_TRUE(dbt::reported(0x35034, 0, "Max. nbr of objects reached for class TESTTBL"));
  // The ten objects were never saved, yet all of them count, because newObject alone takes a slot.
  EXPECT_EQ(extent.cardinality(), 10u) << "reserved objects count at once";
}

TEST_F(Extent, ObjectAssertionEndsTheRunNamingTheObject) {
  dbt::ChildResult child = dbt::runChild([] {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    d_Extent<TestTbl> extent(&db);
    d_Ref<TestTbl> object = extent.newObject();
    // The object given to the assertion is the first new object, id 0x04000000. The report names
    // it together with the file, the line and the condition text.
    d_UdroAssert("a_m!=0", "src/rules/MigrSample.cpp", 321, object.get(), object.get());
  });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("user pelo"), std::string::npos) << child.err;
  EXPECT_NE(child.err.find("MigrSample.cpp,321,obj:0x04000000(a_m!=0)"), std::string::npos) << child.err;
}

// For a class made through the engine, dm_max_nbr_records gives 0x3FFFF in the default table-id
// format, against the 0xFFFFF that ExtendedFormat expects.
TEST_F(Extent, LegacyRecordMaximum) {
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  d_ClassDescription cd = dbt::describe("NOMAX", E_DM_DISK, 0, {{"a", E_DM_UNSIGNED_LONG, 4}});
  T_TableId id = C_FREE_TABLE;
  ASSERT_EQ(db.getEngine()->dm_create_class(cd, &id), 0u);
  std::uint32_t maximum = 0;
  EXPECT_EQ(db.getEngine()->dm_max_nbr_records(id, &maximum), 0u);
  EXPECT_EQ(maximum, 0x3FFFFu);
}

// The record maximum of the process only grows: the extended format runs in
// a process of its own.
TEST_F(Extent, ExtendedFormat) {
  EXPECT_TRUE(FsDirectory::makeDir("c"));
  // The config file is written before the container is opened, so the database starts in table-id
  // format 1.
  dbt::writeFile("c/config", "tableIdFormat=1\r\n");
  dbt::ChildResult child = dbt::runChild([] {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    d_Extent<TestTbl> extent(&db);
    d_Ref<TestTbl> object = extent.newObject();
    // The exit codes 11, 12 and 13 tell which check failed; only the final _exit(0) lets the test
    // pass.
    if (!object.isValid() || object->getObjectId() != 0x40000000) _exit(11);
    if (!extent.saveObject(object)) _exit(13);
    d_ClassDescription cd = dbt::describe("NOMAX", E_DM_DISK, 0, {{"a", E_DM_UNSIGNED_LONG, 4}});
    T_TableId id = C_FREE_TABLE;
    EXPECT_EQ(db.getEngine()->dm_create_class(cd, &id), DM_OK);
    std::uint32_t maximum = 0;
    EXPECT_EQ(db.getEngine()->dm_max_nbr_records(id, &maximum), DM_OK);
    if (maximum != 0xFFFFF) _exit(12);
    db.close();
    _exit(0);
  });
  EXPECT_EQ(child.status, 0);
  // The saved record at the first slot begins with the object's id, 0x40000000, printed as hex.
  EXPECT_EQ(dbt::hex(dbt::readFile("c/dm/TESTTBL").substr(firstSlot, 4)), "40000000");
  EXPECT_EQ(dbt::dbfixture({"check", "c"}).status, 0);
}

}  // namespace
