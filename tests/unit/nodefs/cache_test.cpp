// The block cache on the test device, which counts its transfers.
#include "nodefs/Cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "NodeFsAsserts.h"
#include "RamBlkDev.h"

namespace {

// The source name that EXPECT_FS_ASSERT expects in the cache's assertion reports.
constexpr const char* SOURCE = "src/FSHOST/FSKRNL/Cache";

using nodefstest::NodeFsWorld;
using nodefstest::RamBlkDev;

class CacheTest : public testing::Test {
 protected:
  NodeFsWorld world_m;
  // 200 blocks of 1024 bytes, whose reads and writes the device counts.
  RamBlkDev dev_m{"/dev/ram0", 1024, 200, 8};
  // Every test works on the one global cache.
  Cache& cache_m = fileSystemCache_g;

  // A buffer the cache clears holds 0xFF in every data byte.
  static bool allFF(const t_buf* bp) {
    for (std::uint8_t b : bp->b_x_block_data)
      if (b != 0xFF) return false;
    return true;
  }

  // A buffer of the block with its first byte set, dirty.
  t_buf* dirtyBlock(block_nr block, std::uint8_t value) {
    // noRead skips the device read, fills the buffer with 0xFF and marks it dirty. The result is
    // one held, dirty buffer whose byte 0 is the given value.
    t_buf* bp = cache_m.getBlock(&dev_m, block, Cache::noRead);
    bp->b_x_block_data[0] = value;
    return bp;
  }
};

// On the first search the buffer at index 0 is used. A second getBlock finds it without reading
// and raises the count to 2. Two releases bring the count back to 0. A free buffer still holds
// block 5, but a noRead lookup clears it again without reading.
TEST_F(CacheTest, FirstSearchTakesTheFrontBuffer) {
  dev_m.block(5)[0] = 0x12;
  t_buf* bp = cache_m.getBlock(&dev_m, 5, Cache::normal);
  EXPECT_EQ(0, cache_m.bufferIndex(bp));
  EXPECT_EQ(1, dev_m.reads_m);
  EXPECT_EQ(0x12, bp->b_x_block_data[0]);
  EXPECT_EQ(0, bp->b_dirt);
  EXPECT_TRUE(cache_m.inUse());
  EXPECT_EQ(bp, cache_m.getBlock(&dev_m, 5, Cache::normal));  // found again, not read
  EXPECT_EQ(1, dev_m.reads_m);
  EXPECT_EQ(2, bp->b_count);
  cache_m.putBlock(bp, INDIRECT_BLOCK);
  cache_m.putBlock(bp, INDIRECT_BLOCK);
  EXPECT_FALSE(cache_m.inUse());
  EXPECT_EQ(bp, cache_m.getBlock(&dev_m, 5, Cache::noRead));  // a free buffer keeps its block
  EXPECT_TRUE(allFF(bp));
  EXPECT_EQ(1, bp->b_dirt);
  EXPECT_EQ(1, dev_m.reads_m);
}

// A buffer without a device is cleared and marked dirty. Releasing it with write-immediate writes
// nothing, and a later lookup of block 9 on a real device reads a different buffer.
TEST_F(CacheTest, BlockWithoutDeviceIsClearedAndNeverFound) {
  t_buf* bp = cache_m.getBlock(nullptr, 9, Cache::normal);
  EXPECT_TRUE(allFF(bp));
  EXPECT_EQ(1, bp->b_dirt);
  bp->b_x_block_data[0] = 0;
  cache_m.putBlock(bp, PARTIAL_DATA_BLOCK | BLK_WRITE_IMMED);
  t_buf* again = cache_m.getBlock(&dev_m, 9, Cache::normal);
  EXPECT_NE(bp, again);
  EXPECT_EQ(1, dev_m.reads_m);
  EXPECT_EQ(0, dev_m.writes_m);
}

// All NR_BUFS buffers are taken and released in block order. BLK_ONE_SHOT puts a released buffer
// back in front, so it is reused next. A plain release puts held[0] last, so the next NR_BUFS-1
// lookups take held[1] onward before it. None of these buffers is dirty, so nothing is written.
TEST_F(CacheTest, ReuseOrderFollowsTheRelease) {
  std::vector<t_buf*> held;
  for (block_nr b = 0; b < NR_BUFS; ++b) held.push_back(cache_m.getBlock(&dev_m, b, Cache::noReadDoNotClearBlock));
  for (t_buf* bp : held) cache_m.putBlock(bp, INDIRECT_BLOCK);
  // Released in block order: block 0's buffer is reused first.
  t_buf* reused = cache_m.getBlock(&dev_m, 100, Cache::noReadDoNotClearBlock);
  EXPECT_EQ(held[0], reused);
  cache_m.putBlock(reused, INDIRECT_BLOCK | BLK_ONE_SHOT);
  EXPECT_EQ(held[0], cache_m.getBlock(&dev_m, 101, Cache::noReadDoNotClearBlock));
  cache_m.putBlock(held[0], INDIRECT_BLOCK);  // now last
  for (int i = 1; i < NR_BUFS; ++i)
    EXPECT_EQ(held[i], cache_m.getBlock(&dev_m, static_cast<block_nr>(200 + i), Cache::noReadDoNotClearBlock));
  EXPECT_EQ(held[0], cache_m.getBlock(&dev_m, 300, Cache::noReadDoNotClearBlock));
  EXPECT_EQ(0, dev_m.writes_m);
}

// putBlock2 with write-immediate writes a dirty block at once, clears its dirty mark and returns
// 1. A failed write returns the device's code and leaves the buffer dirty. A clean buffer is not
// written, and a null buffer returns 1.
TEST_F(CacheTest, WriteAtOnceOnRelease) {
  t_buf* bp = dirtyBlock(7, 0x77);
  EXPECT_EQ(1, cache_m.putBlock2(bp, INDIRECT_BLOCK | BLK_WRITE_IMMED));
  EXPECT_EQ(1, dev_m.writes_m);
  EXPECT_EQ(0x77, dev_m.block(7)[0]);
  EXPECT_EQ(0, bp->b_dirt);

  dev_m.failWriteOf(8);
  bp = dirtyBlock(8, 0x88);
  EXPECT_EQ(RamBlkDev::FAILED, cache_m.putBlock2(bp, INDIRECT_BLOCK | BLK_WRITE_IMMED));
  EXPECT_EQ(1, bp->b_dirt);  // still to be written

  bp = cache_m.getBlock(&dev_m, 9, Cache::normal);  // clean: nothing to write
  EXPECT_EQ(1, cache_m.putBlock2(bp, DIRECTORY_BLOCK | BLK_WRITE_IMMED));
  EXPECT_EQ(2, dev_m.writes_m);
  EXPECT_EQ(1, cache_m.putBlock2(nullptr, 66));
}

// Releasing a buffer held twice only lowers its count to 1. Even with write-immediate and
// one-shot, it is neither written nor moved in the list.
TEST_F(CacheTest, BufferWithTwoUsersReleasedOnceStays) {
  cache_m.putBlock(cache_m.getBlock(&dev_m, 1, Cache::normal), INDIRECT_BLOCK);
  t_buf* bp = dirtyBlock(7, 1);
  cache_m.getBlock(&dev_m, 7, Cache::normal);
  t_buf* const prev = bp->b_prev;
  t_buf* const next = bp->b_next;
  EXPECT_EQ(1, cache_m.putBlock2(bp, INDIRECT_BLOCK | BLK_WRITE_IMMED | BLK_ONE_SHOT));
  EXPECT_EQ(0, dev_m.writes_m);
  EXPECT_EQ(1, bp->b_count);
  EXPECT_EQ(prev, bp->b_prev);
  EXPECT_EQ(next, bp->b_next);
}

// After a failed read the buffer is cleared but not marked dirty, so a sync writes nothing and the
// device keeps its 0x44.
TEST_F(CacheTest, FailedReadIsClearedButNotWrittenBack) {
  dev_m.block(4)[0] = 0x44;
  dev_m.failReadOf(4);
  t_buf* bp = cache_m.getBlock(&dev_m, 4, Cache::normal);
  EXPECT_TRUE(allFF(bp));
  EXPECT_EQ(0, bp->b_dirt);
  cache_m.putBlock(bp, INDIRECT_BLOCK);
  EXPECT_EQ(1, cache_m.syncBuffers());
  EXPECT_EQ(0, dev_m.writes_m);
  EXPECT_EQ(0x44, dev_m.block(4)[0]);
}

// syncIndirect writes only the indirect block 4, and syncBuffers then writes the data block 3. The
// second syncBuffers writes nothing because both buffers are clean by then.
TEST_F(CacheTest, SynchronisationWritesADirtyBufferOnce) {
  cache_m.putBlock(dirtyBlock(3, 0x33), PARTIAL_DATA_BLOCK);
  cache_m.putBlock(dirtyBlock(4, 0x44), INDIRECT_BLOCK);
  EXPECT_EQ(1, cache_m.syncIndirect());
  EXPECT_EQ((std::vector<block_nr>{4}), dev_m.writtenBlocks_m);
  EXPECT_EQ(1, cache_m.syncBuffers());
  EXPECT_EQ(1, cache_m.syncBuffers());
  EXPECT_EQ((std::vector<block_nr>{4, 3}), dev_m.writtenBlocks_m);
  EXPECT_EQ(0x33, dev_m.block(3)[0]);
}

// Reusing the oldest dirty buffer first writes its block 0 with its byte 1. The buffer then holds
// a freshly read block and is clean, so putting it in front and reusing it writes nothing more.
TEST_F(CacheTest, ReuseWritesADirtyBufferBack) {
  std::vector<t_buf*> held;
  for (block_nr b = 0; b < NR_BUFS; ++b) held.push_back(dirtyBlock(b, static_cast<std::uint8_t>(b + 1)));
  for (t_buf* bp : held) cache_m.putBlock(bp, PARTIAL_DATA_BLOCK);
  t_buf* bp = cache_m.getBlock(&dev_m, 100, Cache::normal);
  EXPECT_EQ(held[0], bp);
  EXPECT_EQ((std::vector<block_nr>{0}), dev_m.writtenBlocks_m);
  EXPECT_EQ(1, dev_m.block(0)[0]);
  EXPECT_EQ(0, bp->b_dirt);  // read, not dirty: no second write
  cache_m.putBlock(bp, BLK_ONE_SHOT);
  cache_m.getBlock(&dev_m, 101, Cache::normal);
  EXPECT_EQ(1u, dev_m.writtenBlocks_m.size());
}

// DETACH_BLOCK writes the dirty buffer, drops its device and puts it in front. The next lookup
// takes this buffer, and block 6 is not found again.
TEST_F(CacheTest, DetachingRelease) {
  t_buf* bp = dirtyBlock(6, 0x66);
  EXPECT_EQ(1, cache_m.putBlock2(bp, DETACH_BLOCK));
  EXPECT_EQ(1, dev_m.writes_m);
  EXPECT_EQ(nullptr, bp->b_dev);
  EXPECT_EQ(bp, cache_m.getBlock(&dev_m, 7, Cache::noRead));  // it went to the front
  EXPECT_NE(bp, cache_m.getBlock(&dev_m, 6, Cache::normal));
}

// invalidate drops every buffer of dev_m, held or not, without writing it: device null, count 0,
// dirty mark 0, type 255. The other device's buffer stays in use and is later written by the sync,
// and block 3 of dev_m is read afresh.
TEST_F(CacheTest, InvalidationForgetsUnwritten) {
  RamBlkDev other("/dev/ram1", 1024, 50, 8);
  t_buf* mine = dirtyBlock(3, 0x33);
  t_buf* theirs = cache_m.getBlock(&other, 3, Cache::noRead);
  cache_m.putBlock(dirtyBlock(4, 0x44), INDIRECT_BLOCK);
  cache_m.invalidate(&dev_m);
  EXPECT_EQ(nullptr, mine->b_dev);
  EXPECT_EQ(0, mine->b_count);
  EXPECT_EQ(0, mine->b_dirt);
  EXPECT_EQ(255, mine->b_blkType);
  EXPECT_TRUE(cache_m.inUse());
  cache_m.putBlock(theirs, INDIRECT_BLOCK);
  EXPECT_FALSE(cache_m.inUse());
  EXPECT_EQ(1, cache_m.syncBuffers());
  EXPECT_EQ(0, dev_m.writes_m);
  EXPECT_EQ(1, other.writes_m);
  cache_m.getBlock(&dev_m, 3, Cache::normal);
  EXPECT_EQ(1, dev_m.reads_m);
}

using CacheDeathTest = CacheTest;

// The cases that assert are: more buffers taken than exist, reuse whose dirty buffer fails to
// write, a failing write during sync, a buffer released more times than taken, and invalidating a
// null device.
TEST_F(CacheDeathTest, BrokenInvariantsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_FS_ASSERT("1==2", SOURCE, {
    for (block_nr b = 0; b < NR_BUFS + 1; ++b) cache_m.getBlock(&dev_m, b, Cache::normal);
  });
  EXPECT_FS_ASSERT("1==2", SOURCE, {
    dev_m.failWriteOf(0);
    for (block_nr b = 0; b < NR_BUFS; ++b) cache_m.putBlock(dirtyBlock(b, 1), PARTIAL_DATA_BLOCK);
    cache_m.getBlock(&dev_m, 100, Cache::normal);
  });
  EXPECT_FS_ASSERT("1==2", SOURCE, {
    dev_m.failWriteOf(3);
    cache_m.putBlock(dirtyBlock(3, 1), PARTIAL_DATA_BLOCK);
    cache_m.syncBuffers();
  });
  EXPECT_FS_ASSERT("bp->b_count>0", SOURCE, {
    t_buf* bp = cache_m.getBlock(&dev_m, 1, Cache::normal);
    cache_m.putBlock(bp, 2);
    cache_m.putBlock(bp, 2);
  });
  EXPECT_FS_ASSERT("device", SOURCE, cache_m.invalidate(nullptr));
}

}  // namespace
