// The block cache of the node's flash file system: 32 buffers of 4096 bytes
// holding blocks of the block devices, found through a hash of the block
// number, reused in least-recently-released order and written back when
// dirty and reused, released with the write-at-once mark, or synchronised.
#ifndef KELDO_NODEFS_CACHE_H
#define KELDO_NODEFS_CACHE_H

#include <cstdint>

#include "nodefs/BlkDev.h"
#include "nodefs/FsTypes.h"

constexpr int NR_BUFS = 32;

// Block types given back with a buffer: the kind of block, and two marks.
constexpr int BLK_WRITE_IMMED = 0x40;  // write at once when dirty
constexpr int BLK_ONE_SHOT = 0x80;     // reuse first
constexpr int DIRECTORY_BLOCK = 1;
constexpr int INDIRECT_BLOCK = 2;
constexpr int FULL_DATA_BLOCK = 6;
constexpr int PARTIAL_DATA_BLOCK = 7;
constexpr int DETACH_BLOCK = 197;  // also leaves the buffer without a device
constexpr int NO_BLOCK_TYPE = 255;

struct _buf_ {
  union {
    std::uint8_t b_x_block_data[BLOCK_SIZE];
    t_dir_struct b_x_dir[BLOCK_SIZE / sizeof(t_dir_struct)];
    zone_nr b_x_ind[BLOCK_SIZE / sizeof(zone_nr)];  // big-endian
    int b_x_int[BLOCK_SIZE / sizeof(int)];
    t_hard_inode b_x_inode[BLOCK_SIZE / sizeof(t_hard_inode)];
  };
  _buf_* b_next;  // use list; the front is reused next
  _buf_* b_prev;
  _buf_* b_hash;  // next in the same hash chain
  block_nr b_blocknr;
  BlkDev* b_dev;  // none: no search finds the buffer
  char b_dirt;
  char b_count;  // users, at most 126
  int b_blkType;
};

class Cache {
 public:
  enum BlockSearch { normal = 0, noRead = 1, noReadDoNotClearBlock = 2 };

  Cache() {}

  void init();
  // A buffer holding the block, with one user more. Without a device, or
  // with noRead, it is cleared; a block that cannot be read reads cleared
  // (but not dirty).
  t_buf* getBlock(BlkDev* dev, block_nr block, BlockSearch search);
  // putBlock2 that must answer 1.
  void putBlock(t_buf* bp, int blkType);
  // Gives a buffer back: 1, or the result of the write-at-once.
  int putBlock2(t_buf* bp, int blkType);
  // Forgets the device's buffers unwritten.
  void invalidate(BlkDev* device);
  bool inUse() const;
  // Writes every dirty buffer that has a device; a failed write is an
  // assertion. The last write's result, 1 when none.
  int syncBuffers();
  // The same for the buffers last given back as plain indirect blocks.
  int syncIndirect();
  // Every byte 0xFF, dirty.
  static void clearBlock(t_buf* bp);
  // The buffer's place in the cache, 0 to 31 (for reports).
  int bufferIndex(const t_buf* bp) const { return static_cast<int>(bp - buf_m); }

 private:
  t_buf buf_m[NR_BUFS];
  t_buf* front_m;
  t_buf* rear_m;
  int bufInUse_m;
  t_buf* bufHash_m[NR_BUFS];

  t_buf*& chainOf(block_nr block) { return bufHash_m[block & (NR_BUFS - 1)]; }
  t_buf* findCached(BlkDev* dev, block_nr block);
  t_buf* takeFree();
  void unhash(t_buf* bp);
  void unlinkUse(t_buf* bp);
  void linkUse(t_buf* bp, bool atFront);
  void addUser(t_buf* bp);
  int writeBuffer(t_buf* bp);
  int syncWhere(bool indirectOnly);
};

extern Cache fileSystemCache_g;

#endif
