// A block device in memory for the node file system's tests: blocks of its
// block size, a table of inode records and allocation bitmaps. It counts its
// transfers and can be made to fail a given block's read or write, or an
// allocation after a number of good ones.
#ifndef KELDO_TESTS_NODEFS_RAMBLKDEV_H
#define KELDO_TESTS_NODEFS_RAMBLKDEV_H

#include <string>
#include <vector>

#include "nodefs/BlkDev.h"
#include "nodefs/FInode.h"

namespace nodefstest {

// A super-block whose state the test sets.
class RamSuperBlock : public SuperBlock {
 public:
  bool isMounted() override { return mounted_m; }
  FInode* mountPoint() override { return mountPoint_m; }

  bool mounted_m = false;
  FInode* mountPoint_m = nullptr;
};

class RamBlkDev : public BlkDev {
 public:
  static constexpr inode_nr ROOT_INODE = 1;
  static constexpr int FAILED = -1;
  static constexpr int NO_SPACE = -28;
  static constexpr int NO_INODES = -23;

  // Registers itself in the device table; starts formatted.
  RamBlkDev(const char* name, unsigned blockSize, unsigned blocks, unsigned inodes = 64,
            const char* parentName = nullptr, bool major = false);
  // Forgets its blocks in the cache.
  ~RamBlkDev() override;

  int init() override { return 1; }
  // Everything free but inode 0; root inode 1 is a directory holding "."
  // and "..", both naming itself.
  int format(bool quick) override;
  int open() override { return 1; }
  int close() override { return 1; }
  // 3 fills a t_statfs; every request is recorded.
  int ctrl(int request, void* arg) override;
  int rw_block(t_buf* bp, int direction) override;
  int new_block(block_nr* number) override;
  int free_block(block_nr number) override;
  int rw_inode(FInode* ip, int direction) override;
  int new_inode(inode_nr* number) override;
  int free_inode(inode_nr number) override;
  int readSuper(SuperBlock** super) override;
  int writeSuper() override { return 1; }
  int boot(FInode*) override { return 1; }
  int cmd(int argc, char** argv) override;
  int readPartition(PartTable& table) override;
  int writePartition(PartTable table) override;

  // The medium.
  unsigned blockSize() const { return blockSize_m; }
  unsigned char* block(block_nr number) { return &data_m[std::size_t{number} * blockSize_m]; }
  t_hard_inode& inodeRecord(inode_nr number) { return inodes_m[number]; }
  bool blockUsed(block_nr number) const { return blockUsed_m[number]; }
  bool inodeUsed(inode_nr number) const { return inodeUsed_m[number]; }
  unsigned freeBlocks() const;
  unsigned freeInodes() const;
  // Marks the block in use (a test's own layout).
  void takeBlock(block_nr number) { blockUsed_m[number] = true; }

  // Failure injection; NO_BLOCK or a negative count switches it off.
  void failReadOf(block_nr number) { failRead_m = number; }
  void failWriteOf(block_nr number) { failWrite_m = number; }
  void failAllocationAfter(int goodOnes) { allocationsLeft_m = goodOnes; }

  RamSuperBlock super_m;

  // Counters and records.
  int reads_m = 0;
  int writes_m = 0;
  int allocations_m = 0;
  int frees_m = 0;
  int inodeFrees_m = 0;
  int syncs_m = 0;  // ctrl(9)
  std::vector<int> ctrlRequests_m;
  std::vector<std::vector<std::string>> commands_m;
  std::vector<block_nr> writtenBlocks_m;

 private:
  unsigned blockSize_m;
  unsigned blocks_m;
  std::vector<unsigned char> data_m;
  std::vector<bool> blockUsed_m;
  std::vector<t_hard_inode> inodes_m;
  std::vector<bool> inodeUsed_m;
  PartTable partTable_m;
  block_nr failRead_m = NO_BLOCK;
  block_nr failWrite_m = NO_BLOCK;
  int allocationsLeft_m = -1;

  bool allocationFails();
};

// The file system's kernel state for one test: the file layer started, the
// device table, cache and inode table set up, and the console captured. The
// node file system runs in the calling task's process record (fp).
class NodeFsWorld {
 public:
  NodeFsWorld();
  ~NodeFsWorld();
  NodeFsWorld(const NodeFsWorld&) = delete;
  NodeFsWorld& operator=(const NodeFsWorld&) = delete;

  // The process's root and working directory become dev's root inode, with
  // a reference each; dropRoot gives them back (before the device goes).
  void useRoot(RamBlkDev& dev);
  void dropRoot();
  FInode* root() const { return root_m; }

  // What PRINT wrote since the last call; the capture starts empty.
  static std::string takeConsole();

 private:
  FInode* root_m = nullptr;
};

constexpr int FILE_MODE = 0x8000 | 0666;
constexpr int DIRECTORY_MODE = I_DIRECTORY | 0777;

// A directory made by newNode, with its "." and ".." entries; 1 or the code.
int makeDirectory(const char* path);
// A file made by newNode, given back; 1 or the code.
int makeFile(const char* path);

}  // namespace nodefstest

#endif
