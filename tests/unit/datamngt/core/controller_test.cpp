// The engine opened by its init on a container: record operations, schema
// comparison, disk write access and the advisory locks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/error/Error.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"
#include "platform/fshost/fs_target.h"
#include "platform/fshost/fs_walk.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_time.h"

namespace {

// Byte position of the first record slot in the TESTTBL file as these tests read it; slots follow
// each other every recordLen bytes, the 24-byte record size that dm_class_schema reports for
// TESTTBL.
constexpr std::size_t firstSlot = 48 + 6 * 32;
constexpr std::size_t recordLen = 24;

// An engine opened by init, closed and destroyed with the object.
class OpenEngine {
 public:
  // dataMgnt_g points at the controller before init runs and is cleared only after the controller
  // is deleted.
  OpenEngine(const std::string& container, bool readWrite)
      : values_m(dbt::engineValues(container)), controller_m(new CController) {
    dataMgnt_g = controller_m;
    controller_m->init(values_m, readWrite, E_DM_LEGACY_TABLE_ID_FORMAT);
  }
  ~OpenEngine() {
    controller_m->dm_close();
    delete controller_m;
    dataMgnt_g = nullptr;
  }
  OpenEngine(const OpenEngine&) = delete;
  OpenEngine& operator=(const OpenEngine&) = delete;
  CController* operator->() { return controller_m; }
  // The id must name a table of this engine; the result is cast without a check.
  CFileTable& table(T_TableId id) { return *static_cast<CFileTable*>(controller_m->getTableContainer()[id]); }

 private:
  T_InitValues values_m;
  CController* controller_m;
};

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    dbt::captureReports();
    // Each test starts from the root directory, so relative container names such as "c" resolve
    // the same way in every test.
    EXPECT_TRUE(FsDirectory::chdir("/"));
  }
  void TearDown() override { dbt::stopCapture(); }
  T_TableId createTesttbl(OpenEngine& engine, std::uint32_t maximum = 10) {
    d_ClassDescription cd = dbt::testtblDescription();
    // The class maximum is set before dm_create_class, which returns 0 on success and writes the
    // table's id.
    cd.maxNbrObjects_m = maximum;
    T_TableId id = C_FREE_TABLE;
    EXPECT_EQ(engine->dm_create_class(cd, &id), 0u);
    return id;
  }
  dbt::TempDir dir;
};

// The four identity bytes of a slot are read most significant first, so the value matches the
// file's byte order.
T_RecordId idOf(const std::string& file, std::uint32_t slot) {
  const std::string bytes = file.substr(firstSlot + slot * recordLen, 4);
  return static_cast<T_RecordId>(std::stoul(dbt::hex(bytes), nullptr, 16));
}

TEST_F(Engine, NewRecordCarriesTheCrashBitUntilStored) {
  OpenEngine engine("c", true);
  const T_TableId id = createTesttbl(engine);
  T_RecordId ids[3] = {};
  for (T_RecordId& r : ids) ASSERT_EQ(engine->dm_new_record(id, &r), 0u);
  // Newly allocated ids carry 0x80000000. After a put and a sync, slot 0 holds 0x04000000, while
  // slot 2, allocated but never put, keeps 0x84000002 on disk.
  EXPECT_EQ(ids[0], 0x84000000u);
  dbt::RecordImage record(engine.table(id));
  ASSERT_EQ(engine->dm_put_record(ids[0], record.set("b", 7).data()), 0u);
  ASSERT_EQ(engine->dm_put_record(ids[1], record.data()), 0u);
  EXPECT_EQ(engine->dm_table_sync(C_FREE_TABLE), DM_OK);
  const std::string file = dbt::readFile("c/dm/TESTTBL");
  EXPECT_EQ(idOf(file, 0), 0x04000000u);
  EXPECT_EQ(idOf(file, 2), 0x84000002u) << "allocated, never stored";
  // The id with that bit cleared, 0x84000000 & ~0x80000000 = 0x04000000, still removes the record.
  // A second removal of ids[1] answers 0x35015.
  EXPECT_EQ(engine->dm_remove_record(ids[0] & ~0x80000000u), 0u);
  EXPECT_EQ(engine->dm_remove_record(ids[1]), 0u);
  EXPECT_EQ(engine->dm_remove_record(ids[1]), 0x35015u) << "no longer in use";
}

TEST_F(Engine, PutRecordChangesOnlyTheFirstWordOfTheBuffer) {
  OpenEngine engine("c", true);
  const T_TableId id = createTesttbl(engine);
  T_RecordId r = 0;
  EXPECT_EQ(engine->dm_new_record(id, &r), DM_OK);
  dbt::RecordImage record(engine.table(id));
  record.id(0x12345678).set("a", 0x11).set("b", 0x44556677).set("c", 0x2233).text("s", "abc");
  const std::string before = record.bytes();
  ASSERT_EQ(engine->dm_put_record(r, record.data()), 0u);
  // The put overwrites the first four bytes of the caller's buffer with the record id and leaves
  // the other bytes as they were.
  EXPECT_EQ(record.bytes().substr(4), before.substr(4));
  T_RecordId first = 0;
  std::memcpy(&first, record.data(), 4);
  EXPECT_EQ(first, r);
}

TEST_F(Engine, WalksEndWithTheNoRecordId) {
  OpenEngine engine("c", true);
  const T_TableId id = createTesttbl(engine);
  std::uint32_t buffer[128];
  T_RecordId ri = 0x04000000;
  // An empty table still returns 0; the end of the walk is told by 0xFFFFFFFF in ri.
  EXPECT_EQ(engine->dm_get_first_next_record(true, ri, buffer), 0u);
  EXPECT_EQ(ri, 0xFFFFFFFFu) << "empty table";
  dbt::RecordImage record(engine.table(id));
  for (int i = 0; i < 3; ++i) {
    T_RecordId r = 0;
    EXPECT_EQ(engine->dm_new_record(id, &r), DM_OK);
    EXPECT_EQ(engine->dm_put_record(r, record.data()), DM_OK);
  }
  T_RecordId next = 0;
  std::uint32_t read = 0;
  // Asking for ten records from the first id returns the three that exist and sets next to
  // 0xFFFFFFFF.
  EXPECT_EQ(engine->dm_read_records(0x04000000, 10, buffer, &next, &read), 0u);
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(next, 0xFFFFFFFFu);
}

TEST_F(Engine, SyncWithDiskWritingDisabledWritesNothing) {
  OpenEngine engine("c", true);
  const T_TableId id = createTesttbl(engine);
  T_RecordId r = 0;
  EXPECT_EQ(engine->dm_new_record(id, &r), DM_OK);
  dbt::RecordImage record(engine.table(id));
  EXPECT_EQ(engine->dm_put_record(r, record.set("b", 1).data()), DM_OK);
  // The flag is read through a static member, so it is not tied to one controller object.
  EXPECT_EQ(engine->dm_disable_writing_access_to_disk(), 0u);
  EXPECT_TRUE(CController::is_dm_writing_access_disabled());
  const std::string before = dbt::readFile("c/dm/TESTTBL");
  dbt::clearReports();
  // With writing disabled, the put and the sync still succeed but each leaves a report, and the
  // file stays byte for byte as before. Once writing is enabled again, a sync writes the change.
  EXPECT_EQ(engine->dm_put_record(r, record.set("b", 2).data()), DM_OK);
  EXPECT_TRUE(dbt::reported(0x10004, 1, "Put record:writing while access is disabled:TESTTBL"));
  EXPECT_EQ(engine->dm_table_sync(C_FREE_TABLE), 0u);
  EXPECT_TRUE(dbt::reported(0x10004, 1, "table sync for all tables:writing access disabled!"));
  EXPECT_EQ(dbt::readFile("c/dm/TESTTBL"), before);
  EXPECT_EQ(engine->dm_enable_writing_access_to_disk(), 0u);
  EXPECT_EQ(engine->dm_table_sync(C_FREE_TABLE), DM_OK);
  EXPECT_NE(dbt::readFile("c/dm/TESTTBL"), before);
}

TEST_F(Engine, CreatingAnExistingClassLeavesTheIdAlone) {
  OpenEngine engine("c", true);
  createTesttbl(engine);
  d_ClassDescription cd = dbt::testtblDescription();
  T_TableId id = 0x1234;
  // A class that already exists gives 0 and does not write the id.
  EXPECT_EQ(engine->dm_create_class(cd, &id), 0u);
  EXPECT_EQ(id, 0x1234);
}

// One open of an existing TESTTBL, created with at most 10 records, under a class maximum; diff
// and report give the expected schema result and the expected report text.
struct MaximumCase {
  const char* what;
  bool readWrite;
  std::uint32_t classMaximum;
  bool diff;
  const char* report;  // recoverable text, or ""
};

class MaximumOnly : public Engine, public ::testing::WithParamInterface<MaximumCase> {};

TEST_P(MaximumOnly, Settled) {
  const MaximumCase& c = GetParam();
  {
    // The first engine creates TESTTBL with a maximum of 10 and is closed at the end of this
    // scope, before the second open.
    OpenEngine engine("c", true);
    createTesttbl(engine, 10);
  }
  dbt::writeFile("c/config", "errlog=true\r\n");
  OpenEngine engine("c", c.readWrite);
  d_ClassDescription cd = dbt::testtblDescription();
  cd.maxNbrObjects_m = c.classMaximum;
  // diff and sumcheckErr start opposite to the expected outcome, so the check shows that
  // dm_class_schema writes both.
  bool diff = !c.diff;
  bool sumcheckErr = true;
  T_TableId id = C_FREE_TABLE;
  dbt::clearReports();
  EXPECT_EQ(engine->dm_class_schema(cd, diff, sumcheckErr, id), 0u);
  EXPECT_EQ(diff, c.diff) << c.what;
  EXPECT_FALSE(sumcheckErr);
  EXPECT_EQ(cd.recordSize_m, 24u);
  if (c.report[0] != '\0') {
    EXPECT_TRUE(dbt::reported(0x35034, 1, c.report)) << c.what;
  } else {
    EXPECT_TRUE(dbt::reports().empty()) << c.what;
  }
  std::uint32_t maximum = 0;
  EXPECT_EQ(engine->dm_max_nbr_records(id, &maximum), DM_OK);
  // Read-write opens adjust the table to the class maximum and log (10,20) to dmErrorLog.
  // Read-only opens keep 10, report only when the class asks for more, and mark a schema
  // difference when it asks for less.
  EXPECT_EQ(maximum, c.readWrite ? c.classMaximum : 10u) << c.what;
  if (c.readWrite) {
    EXPECT_NE(dbt::readFile("dmErrorLog").find("Auto adjust Extent(TESTTBL)max. nbr of objects(10,20)"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaximumOnly,
    ::testing::Values(MaximumCase{"read-write: resized", true, 20, false, ""},
                      MaximumCase{"read-only, class without maximum", false, 0, false, ""},
                      MaximumCase{"read-only, table smaller", false, 20, false, "TESTTBL:new max(20)> old max(10)"},
                      MaximumCase{"read-only, table larger", false, 5, true, ""}));

TEST_F(Engine, TableLockWaitsInExecutiveTime) {
  OpenEngine engine("c", true);
  const T_TableId id = createTesttbl(engine);
  // A second lock of a locked table answers 0x3500E at once. With a wait of 50 the refusal comes
  // only after at least 50 units of xtm time.
  EXPECT_EQ(engine->dm_table_lock(id, 0), 0u);
  EXPECT_EQ(engine->dm_table_lock(id, 0), 0x3500Eu);
  const std::uint32_t start = xtm_gettime();
  EXPECT_EQ(engine->dm_table_lock(id, 50), 0x3500Eu);
  EXPECT_GE(xtm_elapse(start), 50u);
  // The database lock and the table locks exclude each other both ways, and unlocking something
  // not locked answers 0x3501C.
  EXPECT_EQ(engine->dm_lock(0), 0x3500Eu) << "a table is locked";
  EXPECT_EQ(engine->dm_table_unlock(id), 0u);
  EXPECT_EQ(engine->dm_table_unlock(id), 0x3501Cu);
  EXPECT_EQ(engine->dm_lock(0), 0u);
  EXPECT_EQ(engine->dm_table_lock(id, 0), 0x3500Eu) << "the database is locked";
  EXPECT_EQ(engine->dm_unlock(), 0u);
  EXPECT_EQ(engine->dm_unlock(), 0x3501Cu);
}

// A task that holds "SEMw" (the executive's mutexes nest for their holder,
// so the holder must be another task) until released or 2 s have passed.
struct WriteLockHolder {
  // engine is the controller to suspend, release is the semaphore the test signals, holding
  // becomes true once dm_suspend has returned, and done becomes true once dm_resume has returned.
  CController* engine;
  std::uint32_t release;
  bool holding, done;
};
WriteLockHolder holder_g;

void holdWriteLock(kword, kword, kword, kword) {
  // The wait on release ends on a signal or after 200 ticks. The task then suspends itself so the
  // test can delete it.
  holder_g.engine->dm_suspend();
  holder_g.holding = true;
  sm_p(holder_g.release, 0, 200);
  holder_g.engine->dm_resume();
  holder_g.done = true;
  t_suspend(0);
}

TEST_F(Engine, CompletingAContainerTakesNoMutex) {
  dbt::Engine engine(dir.path());
  holder_g = {&engine.controller(), 0, false, false};
  ASSERT_EQ(0u, sm_create("HOLD", 0, 0, &holder_g.release));
  std::uint32_t tid = 0;
  ASSERT_EQ(0u, t_create("HOLD", 255, 0, 0, 0, &tid));
  const kword args[4] = {};
  ASSERT_EQ(0u, t_start(tid, 0, holdWriteLock, args));
  while (!holder_g.holding) tm_wkafter(1);
  const std::string target = dir.path() + "/target";
  ASSERT_TRUE(FsDirectory::makeDir(target.c_str()));
  // done still false shows that the completion returned while the holder still held the lock.
  EXPECT_EQ(engine.controller().dm_completeDbContainer(nullptr, target.c_str()), DM_OK);
  EXPECT_FALSE(holder_g.done) << "the call waited for the holder";
  EXPECT_TRUE(dbt::fileExists(target + "/dmprot"));
  // After signalling, the test waits for done before deleting the task and the semaphore, so
  // neither is removed while the task still uses them.
  sm_v(holder_g.release);
  while (!holder_g.done) tm_wkafter(1);
  t_delete(tid);
  sm_delete(holder_g.release);
}

// One create request that must be refused: class name, persistency level, maximum number of
// objects and the text expected on the error output.
struct Refusal {
  const char* name;
  T_DMpersistencyLevel level;
  std::uint32_t maximum;
  const char* report;
};

class CreateClassRefusal : public Engine, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CreateClassRefusal, EndsTheRun) {
  const Refusal& r = GetParam();
  // A refusal ends the process, so the create runs in a child. The test expects exit status 3, the
  // report text on its error output and no file in c/dm.
  dbt::ChildResult child = dbt::runChild([&] {
    OpenEngine engine("c", true);
    d_ClassDescription cd = dbt::describe(r.name, r.level, r.maximum, {{"a", E_DM_UNSIGNED_LONG, 4}});
    T_TableId id = C_FREE_TABLE;
    EXPECT_EQ(engine->dm_create_class(cd, &id), DM_OK);
  });
  EXPECT_EQ(child.status, 3) << r.name;
  EXPECT_NE(child.err.find(r.report), std::string::npos) << child.err;
  EXPECT_EQ(dbt::listDir("c/dm"), std::vector<std::string>{}) << r.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateClassRefusal,
    ::testing::Values(
        Refusal{"1ABC", E_DM_DISK, 0, "class 2, user dm, info Create class: ClassName starts with number:1ABC"},
        Refusal{"MappingTable", E_DM_DISK, 0, "info Create class:tableName not allowedMappingTable"},
        Refusal{"idxTable_dm", E_DM_DISK, 0, "info Create class:tableName not allowedidxTable_dm"},
        Refusal{"a/b", E_DM_DISK, 0, "info Create class:tableName not alloweda/b"},
        Refusal{"a\\b", E_DM_DISK, 0, "info Create class:tableName not alloweda\\b"},
        Refusal{"a..b", E_DM_DISK, 0, "info Create class:tableName not alloweda..b"},
        Refusal{"RS", E_DM_RESET_SAFE, 0, "info Create class: maxnbrRecords=0 not allowed:RS"},
        Refusal{"BIG", E_DM_DISK, 0x40000, "info Create class:Max. nbr of objects exeeded:BIG"},
        Refusal{"VOL", E_DM_VOLATILE, 5, "info Create class:Wrong persistency level:3 for class :VOL"},
        Refusal{"ABCDEFGHIJKLMN", E_DM_DISK, 0, "user DM_ASRT, info strlen(tableName)< FILENAME_SIZE"}));

// A folder the reinit cannot list, the read-only one too, fails it: never a
// container reloaded without that folder's tables.
static int failReadOnlyListing(const FsDir& dir, std::size_t) {
  // Any listing whose path contains "dmrdonly" fails with -EIO; every other folder lists normally.
  return dir.path().find("dmrdonly") != std::string::npos ? -EIO : 0;
}

TEST_F(Engine, ReInitFailsOnAReadOnlyFolderItCannotList) {
  OpenEngine engine("c", true);
  dbt::makeFixture("table RO dir=dmrdonly id=0x0406\nfield a ulong 4\nrecord 1 a=5\nend\n", "c");
  // The previous hook is put back right after reInit, before any expectation, so later tests list
  // folders normally.
  int (*own)(const FsDir&, std::size_t) = fsHostListingFault;
  fsHostListingFault = failReadOnlyListing;
  const bool reloaded = engine->reInit(false);
  fsHostListingFault = own;
  EXPECT_FALSE(reloaded);
  EXPECT_TRUE(dbt::reported(0x35034, 0, "Unsucc cont reinit:"));
}

TEST_F(Engine, ReInitReloadsTheTableFiles) {
  OpenEngine engine("c", true);
  createTesttbl(engine);
  // The fixture writes OTHER into the open engine's container; it becomes known only after reInit
  // reads the files again. TESTTBL, created before, is still found afterwards.
  dbt::makeFixture("table OTHER id=0x0405\nfield a ulong 4\nrecord 1 a=5\nend\n", "c");
  T_TableId id = C_FREE_TABLE;
  EXPECT_FALSE(engine->getTableContainer().tableIdent("OTHER", id));
  EXPECT_TRUE(engine->reInit(false));
  ASSERT_TRUE(engine->getTableContainer().tableIdent("OTHER", id));
  EXPECT_EQ(id, 0x405);
  std::uint32_t count = 0;
  EXPECT_EQ(engine->dm_nbr_records(id, &count), DM_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(engine->getTableContainer().tableIdent("TESTTBL", id));
  // A clean reload leaves no report of class 2.
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

TEST_F(Engine, LegacyTablesConvertToTheExtendedPacking) {
  const std::string fixture =
      "table P dir=dmprot id=0x0801 level=2\nfield a ulong 4\nrecord 3 a=7\nend\n"
      "table D id=0x0402\nfield a ulong 4\nrecord 1 a=7\nend\n";
  // Both containers get the same protected table P and disk table D, each holding one-field
  // records.
  dbt::makeFixture(fixture, "c");
  dbt::makeFixture(fixture, "d");
  const std::string prot = dbt::readFile("c/dmprot/P");
  OpenEngine engine("c", true);
  // Without the second flag, the migration leaves the dmprot file unchanged; with it, the
  // protected table's header and identities change.
  EXPECT_TRUE(engine->migrateTables("c", false));
  EXPECT_EQ(dbt::readFile("c/dmprot/P"), prot) << "dmprot only when asked";
  EXPECT_TRUE(engine->migrateTables("d", true));
  // Record slots of these one-field tables are 12 bytes long, so record 3 of P starts 3 * 12 bytes
  // past first, and record 1 of D starts 12 bytes past it.
  const std::size_t first = 48 + 3 * 32;
  const std::string p = dbt::readFile("d/dmprot/P");
  EXPECT_EQ(dbt::hex(p.substr(2, 2)), "0101");
  EXPECT_EQ(dbt::hex(p.substr(first + 3 * 12, 4)), "10100003");
  // D's header and identity read the same in both containers, whichever way the migration was
  // asked.
  for (const char* container : {"c", "d"}) {
    const std::string d = dbt::readFile(std::string(container) + "/dm/D");
    EXPECT_EQ(dbt::hex(d.substr(2, 2)), "0402");
    EXPECT_EQ(dbt::hex(d.substr(first + 12, 4)), "40200001") << container;
  }
}

}  // namespace
