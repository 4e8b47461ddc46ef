// The reset-safe buffer pool: layout of the zone, first-fit buffers, names,
// recovery, and the reports that end the run.
#include <gtest/gtest.h>

#include <string>

#include "datamngt/memory/RsMemoryPool.h"
#include "db_test_support.h"
#include "memory/memmngt/memmngt_block.h"
#include "platform/xapi/xapi_memory.h"

namespace {

// Pairs of {count, size}: three 400-byte buffers, then one buffer each of the five larger sizes,
// eight buffers in all.
const T_RS_pool_desc enginePools[] = {{3, 400}, {1, 4096}, {1, 9500}, {1, 28000}, {1, 60960}, {1, 150000}};

// setZone comes before init. A null zone makes the pool allocate its own 500000 bytes.
class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    dbt::captureReports();
    pool.setZone(nullptr, 500000);
    pool.init(6, enginePools);
  }
  void TearDown() override { dbt::stopCapture(); }
  CRsMemoryPool pool;
};

// The first 264 bytes of the zone come before the first buffer, and buffers follow back to back in
// table order: 264+1200+4096+9500+28000+60960+150000 = 254020. getMemSize gives each buffer's
// size.
TEST_F(Pool, EngineTableLaysOutFrom264To254020) {
  void* buffers[8];
  const std::uint32_t sizes[] = {400, 400, 400, 4096, 9500, 28000, 60960, 150000};
  for (int i = 0; i < 8; ++i) pool.getMem(sizes[i], &buffers[i], ("b" + std::to_string(i)).c_str());
  const char* zoneStart = static_cast<char*>(buffers[0]) - 264;
  std::uint32_t end = 264;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(static_cast<char*>(buffers[i]) - zoneStart, end);
    EXPECT_EQ(pool.getMemSize(buffers[i]), sizes[i]);
    end += sizes[i];
  }
  EXPECT_EQ(end, 254020u);
  EXPECT_TRUE(dbt::reports().empty());
}

// getMem takes the first free buffer, in zone order, that is large enough. Four requests of 100
// take the three 400-byte buffers and then the 4096 one; the request of 5000 gets the 9500 buffer.
// A returned buffer is the first fit again.
TEST_F(Pool, FirstFreeBufferThatFits) {
  void* got[5];
  const std::uint32_t expected[] = {400, 400, 400, 4096, 9500};
  for (int i = 0; i < 4; ++i) pool.getMem(100, &got[i], "x");
  pool.getMem(5000, &got[4], "_dm_cache");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pool.getMemSize(got[i]), expected[i]);
  pool.retMem(got[1]);
  void* again = nullptr;
  pool.getMem(100, &again, "y");
  EXPECT_EQ(again, got[1]);
}

// getFirstBuffer and getNextBuffer walk the buffers' names in zone order, and the same array may
// serve as both the input and the output name. getNextBuffer answers false after the last name and
// for an unknown name.
TEST_F(Pool, NamedBuffersInZoneOrder) {
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  pool.getMem(400, &a, "alpha");
  pool.getMem(400, &b, "_dm_cache");
  pool.getMem(400, &c, "gamma");
  char name[16];
  ASSERT_TRUE(pool.getFirstBuffer(name));
  EXPECT_STREQ(name, "alpha");
  ASSERT_TRUE(pool.getNextBuffer(name, name));
  EXPECT_STREQ(name, "_dm_cache");
  ASSERT_TRUE(pool.getNextBuffer(name, name));
  EXPECT_STREQ(name, "gamma");
  EXPECT_FALSE(pool.getNextBuffer("gamma", name));
  EXPECT_FALSE(pool.getNextBuffer("none", name));
  void* found = nullptr;
  EXPECT_TRUE(pool.getBufferByName(&found, "_dm_cache"));
  EXPECT_EQ(found, b);
}

// recoverMem accepts the zone while its check value holds, and buffer names survive recovery;
// after unvalidateResetSafeMem spoils that value, recovery refuses.
TEST_F(Pool, RecoveryNeedsTheCrc) {
  void* a = nullptr;
  pool.getMem(400, &a, "alpha");
  EXPECT_TRUE(pool.recoverMem());
  void* found = nullptr;
  EXPECT_TRUE(pool.getBufferByName(&found, "alpha"));
  pool.unvalidateResetSafeMem();
  EXPECT_FALSE(pool.recoverMem());
}

// Each failure is reported as 0x10004, class 2, and capture lets the case go on. The engine table
// cannot fit a 1000-byte zone, 1024 buffers exceed the buffer count limit, and a request of 200000
// is larger than any buffer.
TEST_F(Pool, LayoutThatDoesNotFitEndsTheRun) {
  CRsMemoryPool small;
  small.setZone(nullptr, 1000);
  small.init(6, enginePools);
  EXPECT_TRUE(dbt::reported(0x10004, 2, "total size > rs length"));
  const T_RS_pool_desc many[] = {{1024, 4}};
  CRsMemoryPool big;
  big.setZone(nullptr, 100000);
  big.init(1, many);
  EXPECT_TRUE(dbt::reported(0x10004, 2, "number of rs buffers > C_MAX_NBR_POOLS"));
  void* none = nullptr;
  pool.getMem(200000, &none, "huge");
  EXPECT_TRUE(dbt::reported(0x10004, 2, "Reset safe mem size(200000) not avail."));
}

// A second return of the same buffer, and a return of an address outside the pool, each end a
// child with status 3. Each child works on its own copy, so the parent's pool is unchanged between
// them.
TEST_F(Pool, BufferReturnedTwiceEndsTheRun) {
  void* a = nullptr;
  pool.getMem(400, &a, "alpha");
  pool.retMem(a);
  dbt::ChildResult child = dbt::runChild([&] { pool.retMem(a); });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("error type 65540 (0x10004), class 2, user dm, info Rs memory already returned, add=="),
            std::string::npos)
      << child.err;
  int local = 0;
  child = dbt::runChild([&] { pool.retMem(&local); });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("info Rs return memory failure, add=="), std::string::npos) << child.err;
}

// Zones come from APPL named memory; a block allocator counting its chunks
// takes APPL's place while the zones are taken (each goes back to the
// allocator its header names).
class ApplStandIn {
 public:
  // The constructor saves the current interface and then points appl_mem_ifc at alloc; the
  // destructor puts the saved one back.
  explicit ApplStandIn(MemMngt::Allocator_ifc* alloc) : saved_m(appl_mem_ifc) { appl_mem_ifc = alloc; }
  ~ApplStandIn() { appl_mem_ifc = saved_m; }

 private:
  MemMngt::Allocator_ifc* saved_m;
};

// A self-allocated zone takes one chunk, and a second setZone frees the earlier zone, so the count
// stays at before+1; leaving the block brings the count back to before.
TEST_F(Pool, NextZoneFreesTheOneAllocatedBefore) {
  MemMngt::BlockAllocator named(64 * 1024, 16);
  const unsigned long before = named.chunksInUse();
  {
    ApplStandIn standIn(&named);
    CRsMemoryPool other;
    other.setZone(nullptr, 1000);
    EXPECT_EQ(named.chunksInUse(), before + 1);
    other.setZone(nullptr, 2000);
    EXPECT_EQ(named.chunksInUse(), before + 1);
  }
  EXPECT_EQ(named.chunksInUse(), before);
  char own[512];
  {
    // A zone passed by the caller is neither taken from nor returned to the named allocator.
    CRsMemoryPool given;
    given.setZone(own, sizeof own);
  }
  EXPECT_EQ(named.chunksInUse(), before) << "a zone given by the caller stays the caller's";
}

}  // namespace
