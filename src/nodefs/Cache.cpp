/*
 * Keeps a fixed pool of NR_BUFS block buffers for the file system; each buffer sits on the hash
 * chain that chainOf gives for its block number and on a doubly linked use list from front_m to
 * rear_m. getBlock returns a cached buffer for the device and block, or takes the free buffer
 * nearest the front, writes back its dirty contents, rehashes it, and then reads or clears it.
 * Each getBlock needs a matching putBlock, which drops one user; at the last user it moves the
 * buffer to the front (one-shot) or the rear, and may write it at once. bufInUse_m counts buffers
 * with at least one user, and a write-back that fails asserts.
 */
#include "nodefs/Cache.h"

#include <cstring>

#include "platform/fshost/fs_assert.h"

namespace {

constexpr const char* SOURCE = "src/FSHOST/FSKRNL/Cache";
constexpr int READ = 0;
constexpr int WRITE = 1;
constexpr int MAX_USERS = 127;

}  // namespace

Cache fileSystemCache_g;

void Cache::init() {
  bufInUse_m = 0;
  // Every buffer starts free with no device, linked in array order, numbered after its index, and
  // alone at the head of bufHash_m at that index.
  front_m = &buf_m[0];
  rear_m = &buf_m[NR_BUFS - 1];
  for (int i = 0; i < NR_BUFS; ++i) {
    t_buf* bp = &buf_m[i];
    // The same all-ones content that clearBlock gives.
    std::memset(bp->b_x_block_data, 0xFF, sizeof(bp->b_x_block_data));
    bp->b_count = 0;
    bp->b_blocknr = static_cast<block_nr>(i);
    bp->b_dirt = 0;
    bp->b_dev = nullptr;
    bp->b_blkType = NO_BLOCK_TYPE;
    bp->b_prev = i > 0 ? &buf_m[i - 1] : nullptr;
    bp->b_next = i < NR_BUFS - 1 ? &buf_m[i + 1] : nullptr;
    bufHash_m[i] = bp;
    bp->b_hash = nullptr;
  }
}

void Cache::clearBlock(t_buf* bp) {
  if (bp == nullptr) return;
  std::memset(bp->b_x_block_data, 0xFF, sizeof(bp->b_x_block_data));
  // A cleared block is marked dirty, so it is written out when it is synced or when its buffer is
  // reused.
  bp->b_dirt = 1;
}

t_buf* Cache::findCached(BlkDev* dev, block_nr block) {
  // Both the block number and the device must match, so the same number on two devices means two
  // buffers.
  for (t_buf* bp = chainOf(block); bp != nullptr; bp = bp->b_hash)
    if (bp->b_blocknr == block && bp->b_dev == dev) return bp;
  return nullptr;
}

void Cache::addUser(t_buf* bp) {
  // b_count stays below 127 users.
  UDRO_FS_ASSERT(bp->b_count < MAX_USERS, "bp->b_count<127", SOURCE);
  ++bp->b_count;
}

// The free buffer nearest the front of the use list, counted in use.
t_buf* Cache::takeFree() {
  // Having every buffer in use is asserted before the search.
  if (bufInUse_m == NR_BUFS) UdroFsAssert("1==2", SOURCE, __LINE__);
  t_buf* bp = front_m;
  while (bp != nullptr && bp->b_count != 0) bp = bp->b_next;
  if (bp == nullptr) return nullptr;
  UDRO_FS_ASSERT(bufInUse_m >= 0, "bufInUse_m>=0", SOURCE);
  UDRO_FS_ASSERT(bufInUse_m < NR_BUFS, "bufInUse_m<NR_BUFS", SOURCE);
  ++bufInUse_m;
  return bp;
}

void Cache::unhash(t_buf* bp) {
  // The chain is followed through the link that points at bp, so that link can be redirected past
  // bp; a chain that ends before bp asserts.
  t_buf** link = &chainOf(bp->b_blocknr);
  while (*link != bp) {
    UDRO_FS_ASSERT(*link != nullptr, "prev_ptr", SOURCE);
    link = &(*link)->b_hash;
  }
  *link = bp->b_hash;
}

// Writes a dirty buffer to its device; a successful write leaves it clean.
int Cache::writeBuffer(t_buf* bp) {
  const int rc = bp->b_dev->rw_block(bp, WRITE);
  if (rc == 1) bp->b_dirt = 0;
  return rc;
}

t_buf* Cache::getBlock(BlkDev* dev, block_nr block, BlockSearch search) {
  if (dev != nullptr) {
    t_buf* bp = findCached(dev, block);
    if (bp != nullptr) {
      UDRO_FS_ASSERT(bp - &buf_m[0] < NR_BUFS, "bp-&buf_m[0]<NR_BUFS", SOURCE);
      // A cached buffer with no users counts as in use again and keeps its place on the use list.
      if (bp->b_count == 0) ++bufInUse_m;
      addUser(bp);
      // On a hit, noRead also throws away the cached contents.
      if (search == noRead) clearBlock(bp);
      return bp;
    }
  }
  t_buf* bp = takeFree();
  if (bp == nullptr) return nullptr;
  unhash(bp);
  // A dirty block that cannot be written back would be lost.
  if (bp->b_dirt && bp->b_dev != nullptr && writeBuffer(bp) != 1) UdroFsAssert("1==2", SOURCE, __LINE__);
  bp->b_dev = dev;
  bp->b_blocknr = block;
  addUser(bp);
  bp->b_hash = chainOf(block);
  chainOf(block) = bp;
  // A device with a normal search reads the block; no device or noRead clears the buffer; a device
  // with any other search mode leaves the previous block's bytes in place.
  if (dev != nullptr && search == normal) {
    // A block that cannot be read reads cleared; it is not dirty, so that
    // it never overwrites the block on the device.
    if (dev->rw_block(bp, READ) != 1) clearBlock(bp);
    bp->b_dirt = 0;
  } else if (dev == nullptr || search == noRead) {
    clearBlock(bp);
  }
  return bp;
}

void Cache::unlinkUse(t_buf* bp) {
  // unlinkUse moves front_m or rear_m when bp sits at an end of the list.
  if (bp->b_prev != nullptr)
    bp->b_prev->b_next = bp->b_next;
  else
    front_m = bp->b_next;
  if (bp->b_next != nullptr)
    bp->b_next->b_prev = bp->b_prev;
  else
    rear_m = bp->b_prev;
}

void Cache::linkUse(t_buf* bp, bool atFront) {
  if (atFront) {
    bp->b_prev = nullptr;
    bp->b_next = front_m;
    if (front_m != nullptr) front_m->b_prev = bp;
    front_m = bp;
    if (rear_m == nullptr) rear_m = bp;
  } else {
    bp->b_next = nullptr;
    bp->b_prev = rear_m;
    if (rear_m != nullptr) rear_m->b_next = bp;
    rear_m = bp;
    if (front_m == nullptr) front_m = bp;
  }
}

int Cache::putBlock2(t_buf* bp, int blkType) {
  // Putting null succeeds, so callers can put a buffer without testing it first.
  if (bp == nullptr) return 1;
  UDRO_FS_ASSERT(bp->b_count > 0, "bp->b_count>0", SOURCE);
  --bp->b_count;
  // The block type is recorded at every put, even when other users remain.
  bp->b_blkType = blkType;
  if (bp->b_count > 0) return 1;
  UDRO_FS_ASSERT(bufInUse_m > 0, "bufInUse_m>0", SOURCE);
  UDRO_FS_ASSERT(bufInUse_m <= NR_BUFS, "bufInUse_m<=NR_BUFS", SOURCE);
  --bufInUse_m;
  unlinkUse(bp);
  // One-shot buffers go to the front to be reused first; all others go to the rear.
  linkUse(bp, (blkType & BLK_ONE_SHOT) != 0);
  int rc = 1;
  // Without BLK_WRITE_IMMED a dirty buffer waits for a sync or for its reuse in getBlock.
  if ((blkType & BLK_WRITE_IMMED) && bp->b_dirt && bp->b_dev != nullptr) rc = writeBuffer(bp);
  // Only the exact DETACH_BLOCK type detaches; the buffer then has no device, so findCached no
  // longer finds it and its dirty contents are never written back.
  if (blkType == DETACH_BLOCK) {
    bp->b_dev = nullptr;
    UDRO_FS_ASSERT(bp->b_count == 0, "bp->b_count==0", SOURCE);
  }
  return rc;
}

void Cache::putBlock(t_buf* bp, int blkType) {
  // putBlock turns a failed immediate write into an assertion.
  if (putBlock2(bp, blkType) != 1) UdroFsAssert("1==2", SOURCE, __LINE__);
}

void Cache::invalidate(BlkDev* device) {
  UDRO_FS_ASSERT(device != nullptr, "device", SOURCE);
  // Users and dirt are dropped without writing; the buffers keep their place on the use list and
  // their hash chains.
  for (t_buf& b : buf_m) {
    if (b.b_dev != device) continue;
    if (b.b_count > 0) {
      UDRO_FS_ASSERT(bufInUse_m > 0, "bufInUse_m>0", SOURCE);
      UDRO_FS_ASSERT(bufInUse_m <= NR_BUFS, "bufInUse_m<=NR_BUFS", SOURCE);
      --bufInUse_m;
    }
    b.b_count = 0;
    b.b_dirt = 0;
    b.b_dev = nullptr;
    b.b_blkType = NO_BLOCK_TYPE;
  }
}

bool Cache::inUse() const {
  for (const t_buf& b : buf_m)
    if (b.b_count > 0) return true;
  return false;
}

int Cache::syncWhere(bool indirectOnly) {
  int rc = 1;
  for (t_buf& b : buf_m) {
    // indirectOnly picks only buffers whose type at their last put was INDIRECT_BLOCK.
    if (!b.b_dirt || b.b_dev == nullptr || (indirectOnly && b.b_blkType != INDIRECT_BLOCK)) continue;
    rc = writeBuffer(&b);
    // Any failed write asserts; with nothing dirty the result is 1.
    if (rc != 1) UdroFsAssert("1==2", SOURCE, __LINE__);
  }
  return rc;
}

int Cache::syncBuffers() { return syncWhere(false); }

int Cache::syncIndirect() { return syncWhere(true); }
