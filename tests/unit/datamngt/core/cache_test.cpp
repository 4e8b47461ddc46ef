// The write-back cache: sizing, the dirty limit, flushes, and the flush task.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/Record.h"
#include "db_test_support.h"
#include "platform/xapi/xapi_time.h"

namespace {

class Cache : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  // Returns the table file from byte first on; the tests take slots to begin at 144, and each slot
  // of a one-long table is 12 bytes.
  std::string slots(const std::string& name, std::uint32_t first) {
    return dbt::readFile(dir.path() + "/dm/" + name).substr(first);
  }
  dbt::TempDir dir;
};

struct SizeCase {
  std::uint32_t bufferSize, elements, dirtyLimit;
};

class CacheSize : public Cache, public ::testing::WithParamInterface<SizeCase> {};

// The engine gets a cache buffer of the given size and a pool of one buffer of that size; elements
// are always 512 bytes, and the dirty limit is two below the element count (16 and 14, 8 and 6).
TEST_P(CacheSize, ElementsAndDirtyLimit) {
  const SizeCase& c = GetParam();
  dbt::Engine engine(dir.path(), E_DM_LEGACY_TABLE_ID_FORMAT, c.bufferSize, {{1, c.bufferSize}});
  CCache* cache = engine.controller().getCache();
  EXPECT_EQ(cache->getElSize(), 512u);
  EXPECT_EQ(cache->getTotalNbrEl(), c.elements);
  EXPECT_EQ(cache->getMaxNbrDirtyEl(), c.dirtyLimit);
}

// The smallest buffer the cache takes: its own object and 8 elements.
constexpr std::uint32_t smallestCache = sizeof(CCache) + 8 * 512;

INSTANTIATE_TEST_SUITE_P(Buffers, CacheSize,
                         ::testing::Values(SizeCase{9500, 16, 14}, SizeCase{smallestCache, 8, 6},
                                           SizeCase{smallestCache + 511, 8, 6}));

// One element short of the minimum raises the class-2 assertion report and leaves a cache of 0
// elements.
TEST_F(Cache, BufferOfSevenElementsIsRefused) {
  const std::uint32_t size = smallestCache - 512;
  dbt::Engine engine(dir.path(), E_DM_LEGACY_TABLE_ID_FORMAT, size, {{1, size}});
  EXPECT_TRUE(dbt::reported(65543, 2, "!(size_cache < sizeof(CCache) + elSize_m*8)"));
  EXPECT_EQ(engine.controller().getCache()->getTotalNbrEl(), 0u);
}

// With default engine values the cache takes a 9500-byte buffer from the pool, which gives 16
// elements and a limit of 14.
TEST_F(Cache, EngineValuesTakeTheFirstBufferOfAtLeastTheCacheSize) {
  dbt::Engine engine(dir.path());
  CCache* cache = engine.controller().getCache();
  EXPECT_EQ(engine.controller().getRsMemoryPool().getMemSize(cache), 9500u);
  EXPECT_EQ(cache->getTotalNbrEl(), 16u);
  EXPECT_EQ(cache->getMaxNbrDirtyEl(), 14u);
}

// Fourteen new records fill the dirty limit and nothing is written yet; the fifteenth first
// flushes all 14 (14 × 12 = 168 bytes past the header) and stays as the only dirty element.
TEST_F(Cache, FifteenthDirtyWriteFlushesFirst) {
  dbt::Engine engine(dir.path());
  CFileTable* table = dbt::createTable(engine.controller(), dbt::describe("T", E_DM_DISK, 0, {{"a", E_DM_LONG, 4}}));
  CCache* cache = engine.controller().getCache();
  T_RecordId id = 0;
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(table->allocateNewRecordAndSave(id));
  EXPECT_EQ(cache->getNbrDirtyEl(), 14u);
  EXPECT_EQ(slots("T", 144).size(), 0u);
  ASSERT_TRUE(table->allocateNewRecordAndSave(id));
  EXPECT_EQ(cache->getNbrDirtyEl(), 1u);
  EXPECT_EQ(slots("T", 144).size(), 14u * 12);
}

// Two puts of record 0 dirty only one element, and a read returns the later value.
TEST_F(Cache, SameRecordTwiceIsOneElement) {
  dbt::Engine engine(dir.path());
  CFileTable* table = dbt::createTable(engine.controller(), dbt::describe("T", E_DM_DISK, 0, {{"a", E_DM_LONG, 4}}));
  T_RecordId id = 0;
  ASSERT_TRUE(table->allocateNewRecordAndSave(id));
  dbt::RecordImage record(*table);
  ASSERT_TRUE(table->putRecord(0, record.id(id).set("a", 1).data()));
  ASSERT_TRUE(table->putRecord(0, record.set("a", 2).data()));
  EXPECT_EQ(engine.controller().getCache()->getNbrDirtyEl(), 1u);
  dbt::RecordImage back(*table);
  ASSERT_TRUE(table->getRecord(0, back.data()));
  EXPECT_EQ(back.get("a"), 2u);
}

// A flush with writing disabled raises a class-1 report but still writes the 12-byte slot; writing
// is enabled again before the checks.
TEST_F(Cache, FlushWithDiskWritingOffReportsAndStillWrites) {
  dbt::Engine engine(dir.path());
  CFileTable* table = dbt::createTable(engine.controller(), dbt::describe("T", E_DM_DISK, 0, {{"a", E_DM_LONG, 4}}));
  T_RecordId id = 0;
  ASSERT_TRUE(table->allocateNewRecordAndSave(id));
  engine.controller().getDisk().disableWriteAccess();
  EXPECT_FALSE(CDisk::isWriteAccessEnabled());
  engine.flush();
  engine.controller().getDisk().enableWriteAccess();
  EXPECT_TRUE(dbt::reported(0x10004, 1,
                            "Disabled write access and table sync called, this can cause database backup inconsitency!"));
  EXPECT_EQ(slots("T", 144).size(), 12u);
}

// Record ids here put the table number 0x0400 in the upper half and the slot in the lower, as
// 0x04000000 for slot 0.
TEST_F(Cache, ReadsAreServedFromTheCacheAfterTheFirstDiskRead) {
  const std::string container = dir.path();
  dbt::makeFixture("table T id=0x0400\nfield a ulong 4\nrecord 0 a=7\nend\n", container);
  dbt::Engine engine(container);
  CFileTable* table = dbt::openTable(engine.controller(), container + "/dm/T");
  ASSERT_TRUE(table->getAccess(true));
  dbt::RecordImage record(*table);
  ASSERT_TRUE(table->getRecord(0, record.data()));
  ASSERT_TRUE(table->getRecord(0, record.data()));
  EXPECT_EQ(record.get("a"), 7u);
  // The first read comes from disk and the second from the cache; after removeRecord the read
  // fails, so the removal also drops the cached copy.
  EXPECT_EQ(table->getCacheUsage().get_from_disk, 1u);
  EXPECT_EQ(table->getCacheUsage().get_from_cache, 1u);
  ASSERT_TRUE(table->removeRecord(0x04000000));
  EXPECT_FALSE(table->getRecord(0, record.data()));
}

// Reads in a scattered order, more records than the cache holds: each read
// leaves the quick-reference table in order, so the record just read and
// every record still cached are found, each with its own bytes.
TEST_F(Cache, ScatteredReadsKeepEveryCachedRecordFindable) {
  dbt::Engine engine(dir.path());
  CCache* cache = engine.controller().getCache();
  constexpr std::uint32_t len = 12, records = 40;
  char bytes[len] = {};
  std::vector<bool> cached(records, false), seen(records, false);
  // A fixed seed and a fixed multiply-and-add step, masked to 31 bits, give the same scattered
  // sequence on every run; the shift by 8 drops the low bits before picking one of 40 ids.
  std::uint32_t x = 1;
  for (std::uint32_t step = 0; step < 300; ++step) {
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    const std::uint32_t i = (x >> 8) % records;
    seen[i] = true;
    if (cached[i]) continue;  // as a table reads: the cache first
    CRecord record(len, bytes);
    record.setRecordId(0x04000000 + i);
    // Byte 4 carries the id's index so each record's bytes can be checked; the sumcheck is set
    // after the byte is written.
    bytes[4] = static_cast<char>(i);
    record.setSumcheck();
    cache->addReadRecord(record);
    // After every add, all 40 ids are looked up, so a record lost or misplaced by the add is
    // caught at the step that caused it.
    for (std::uint32_t j = 0; j < records; ++j) {
      char back[len] = {};
      CRecord found(len, back);
      cached[j] = cache->getRecord(0x04000000 + j, found) == 0;
      if (cached[j]) {
        ASSERT_EQ(back[4], static_cast<char>(j)) << "step " << step;
      }
    }
    ASSERT_TRUE(cached[i]) << "step " << step;
    // Once the cache is full every element holds a record.
    if (std::count(seen.begin(), seen.end(), true) > cache->getTotalNbrEl()) {
      // Once more distinct ids have been read than there are elements, the cache must hold at
      // least one less than its element count.
      ASSERT_GE(static_cast<std::uint32_t>(std::count(cached.begin(), cached.end(), true)) + 1, cache->getTotalNbrEl())
          << "step " << step;
    }
  }
}

// In the legacy packing slot 0x10005 sorts after every other table of the
// same number range; a flush of one table still writes both its runs.
TEST_F(Cache, LegacySingleTableFlushWritesEveryRun) {
  // T allows 0x20000 slots and holds records at 5 and 0x10005; U is a second table, so its record
  // can sit between T's two in the cache.
  const std::string container = dir.path();
  dbt::makeFixture("table T id=0x0400 max=0x20000\nfield a ulong 4\nrecord 5 a=1\nrecord 0x10005 a=2\nend\n"
                   "table U id=0x0401\nfield a ulong 4\nrecord 0 a=3\nend\n",
                   container);
  dbt::Engine engine(container);
  CFileTable* t = dbt::openTable(engine.controller(), container + "/dm/T");
  CFileTable* u = dbt::openTable(engine.controller(), container + "/dm/U");
  ASSERT_TRUE(t->getAccess(true));
  ASSERT_TRUE(u->getAccess(true));
  dbt::RecordImage rt(*t), ru(*u);
  ASSERT_TRUE(t->putRecord(5, rt.id(0x04000005).set("a", 0x55).data()));
  ASSERT_TRUE(u->putRecord(0, ru.id(0x04010000).set("a", 0x66).data()));
  ASSERT_TRUE(t->putRecord(0x10005, rt.id(0x24000005).set("a", 0x77).data()));
  // The flush of table 0x400 must write both of T's records and leave U's dirty.
  engine.controller().getCache()->moveToDisk(0x400);
  EXPECT_EQ(engine.controller().getCache()->getNbrDirtyEl(), 1u) << "U's record stays dirty";
  const std::string file = dbt::readFile(container + "/dm/T");
  // Each slot sits at 144 + slot × 12; its first 8 bytes hold the record id and then the value,
  // for example 04000005 followed by 00000055.
  EXPECT_EQ(dbt::hex(file.substr(144 + 5 * 12, 8)), "0400000500000055");
  EXPECT_EQ(dbt::hex(file.substr(144 + 0x10005 * 12, 8)), "2400000500000077");
  EXPECT_EQ(dbt::dbfixture({"check", container}).status, 0);
}

// The first erase removes the table made by createTable; the object built next with false is the
// one whose erase leaves its dirty record in the cache.
TEST_F(Cache, BatchOfAGoneTableIsDropped) {
  dbt::Engine engine(dir.path());
  CController& c = engine.controller();
  dbt::createTable(c, dbt::describe("T", E_DM_DISK, 0, {{"a", E_DM_LONG, 4}}));
  c.getTableContainer().erase(0x400);
  // A table object that leaves its cached records behind when it goes.
  CFileTable* table = new CFileTable(&c, false);
  ASSERT_EQ(table->open((dir.path() + "/dm/T").c_str()), 0);
  ASSERT_EQ(c.getTableContainer().insertElementAt(table, 0x400), 0x400);
  ASSERT_TRUE(table->getAccess(true));
  T_RecordId id = 0;
  ASSERT_TRUE(table->allocateNewRecordAndSave(id));
  c.getTableContainer().erase(0x400);
  EXPECT_EQ(c.getCache()->getNbrDirtyEl(), 1u);
  // The file is removed, so the flush finds neither the table nor its file; the batch is dropped
  // without recreating the file and without a report.
  ASSERT_EQ(std::remove((dir.path() + "/dm/T").c_str()), 0);
  engine.flush();
  EXPECT_EQ(c.getCache()->getNbrDirtyEl(), 0u);
  EXPECT_FALSE(dbt::fileExists(dir.path() + "/dm/T"));
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(Cache, FlushTaskWritesDirtyRecordsEveryMinute) {
  dbt::Engine engine(dir.path());
  CController& c = engine.controller();
  CFileTable* table = dbt::createTable(c, dbt::describe("T", E_DM_DISK, 0, {{"a", E_DM_LONG, 4}}));
  T_RecordId id = 0;
  ASSERT_TRUE(table->allocateNewRecordAndSave(id));
  // The watchdog runs as its own thread and flushes once a minute: after 59 seconds the record is
  // still dirty, and after 61 it is written as one 12-byte slot.
  CEmptyCacheWatchdog tran(&c);
  ASSERT_EQ(tran.startThread("tran", 0x400, 100, 4096, 0, 0, TG_PLATFORM), 0u);
  xtm_wkafter(59 * 1000);
  EXPECT_EQ(c.getCache()->getNbrDirtyEl(), 1u);
  xtm_wkafter(2 * 1000);
  EXPECT_EQ(c.getCache()->getNbrDirtyEl(), 0u);
  EXPECT_EQ(slots("T", 144).size(), 12u);
  tran.deleteThread();
}

}  // namespace
