// The usage report of the device table, the back-end's report of the same
// name, and memAvail.
#include <gtest/gtest.h>

#include <string>

#include "RamBlkDev.h"
#include "nodefs/FInode.h"
#include "platform/fshost/fs_host.h"

namespace {

using nodefstest::makeDirectory;
using nodefstest::NodeFsWorld;
using nodefstest::RamBlkDev;

// A device whose statistics come from the test.
class StatDev : public RamBlkDev {
 public:
  // 1024-byte blocks, 8 of them. The statistics request reports the test's block total with none
  // free and returns rc.
  StatDev(const char* name, int rc, std::uint16_t blocks) : RamBlkDev(name, 1024, 8, 4), rc_m(rc), blocks_m(blocks) {}
  int ctrl(int request, void* arg) override {
    if (request != BLKDEV_CTRL_STATFS) return RamBlkDev::ctrl(request, arg);
    // The base request runs first so the other fields are filled; then the total and free count
    // are overwritten.
    RamBlkDev::ctrl(request, arg);
    auto* st = static_cast<t_statfs*>(arg);
    st->fs_blocks = blocks_m;
    st->fs_bfree = 0;
    return rc_m;
  }

 private:
  int rc_m;
  std::uint16_t blocks_m;
};

class UsageReport : public testing::Test {
 protected:
  NodeFsWorld world_m;
};

// An empty table prints not even a header.
TEST_F(UsageReport, EmptyTablePrintsNothing) {
  BlkDevContainer::fsDf();
  EXPECT_EQ("", NodeFsWorld::takeConsole());
}

// A header line starts each group of one block size. Used is total minus free: 1000 - 400 = 600,
// which is 60%, and 200 - 150 = 50, which is 25%. The unmounted /dev/ram2 prints only its name and
// total.
TEST_F(UsageReport, HeaderPerBlockSizeAndMountPoints) {
  RamBlkDev ram0("/dev/ram0", 1024, 1000, 16);
  RamBlkDev ram1("/dev/ram1", 1024, 200, 16);
  RamBlkDev ram2("/dev/ram2", 4096, 100, 16);
  world_m.useRoot(ram0);
  ASSERT_EQ(1, makeDirectory("/mnt"));
  FInode* mnt = nullptr;
  ASSERT_EQ(1, FInode::eatPath("/mnt", mnt));
  for (auto [dev, free] : {std::pair<RamBlkDev*, unsigned>{&ram0, 400}, {&ram1, 150}}) {
    block_nr b = NO_BLOCK;
    while (dev->freeBlocks() > free) dev->new_block(&b);
    dev->super_m.mounted_m = true;
  }
  ram0.super_m.mountPoint_m = world_m.root();
  ram1.super_m.mountPoint_m = mnt;
  NodeFsWorld::takeConsole();

  BlkDevContainer::fsDf();
  EXPECT_EQ(
      "Filesystem         1024-blocks  Used Available Capacity Mounted on\r\n"
      "/dev/ram0               1000     600      400    60%    /\r\n"
      "/dev/ram1                200      50      150    25%    /mnt\r\n"
      "Filesystem         4096-blocks  Used Available Capacity Mounted on\r\n"
      "/dev/ram2                100\r\n",
      NodeFsWorld::takeConsole());
  EXPECT_EQ(3, FInodeContainer_g.countInode(&ram0));
  // The /mnt inode looked up by the test is released before the root is dropped.
  FInodeContainer_g.putInode(mnt, FInodeContainer::inodeWritable);
  world_m.dropRoot();
}

TEST_F(UsageReport, DevicesWithoutStatisticsAreSkipped) {
  // A device whose statistics fail with -5 is left out. A device with zero blocks is printed with
  // 0%.
  StatDev failing("/dev/bad", -5, 10);
  StatDev empty("/dev/empty", 1, 0);
  empty.super_m.mounted_m = true;
  empty.super_m.mountPoint_m = nullptr;
  world_m.useRoot(empty);
  empty.super_m.mountPoint_m = world_m.root();
  BlkDevContainer::fsDf();
  EXPECT_EQ(
      "Filesystem         1024-blocks  Used Available Capacity Mounted on\r\n"
      "/dev/empty                 0       0        0     0%    /\r\n",
      NodeFsWorld::takeConsole());
  world_m.dropRoot();
}

TEST_F(UsageReport, TheBackEndsReportIsAnotherOne) {
  // The back-end's report of the same name prints only the unknown-command message.
  fsDf();
  EXPECT_EQ("Command not found. Type 'help' to see supported commands.\r\n", NodeFsWorld::takeConsole());
}

TEST_F(UsageReport, MemAvail) {
  EXPECT_EQ(-1, memAvail(0, 0));  // no working-directory inode
  RamBlkDev dev("/dev/ram0", 1024, 100, 16);
  world_m.useRoot(dev);
  // With the root on a 100-block device, each argument pair gives the result shown: 1, -23 or -1.
  EXPECT_EQ(1, memAvail(99, 14));
  EXPECT_EQ(-23, memAvail(99, 15));
  EXPECT_EQ(-1, memAvail(100, 14));
  EXPECT_EQ(-23, memAvail(100, 15));
  // The process record is saved and restored so that dropRoot runs with it in place.
  FProc* record = fp;
  fp = nullptr;
  EXPECT_EQ(-1, memAvail(0, 0));
  fp = record;
  world_m.dropRoot();

  StatDev failing("/dev/bad", -5, 10);
  world_m.useRoot(failing);
  // The statistics error -5 of the root device is returned as it is.
  EXPECT_EQ(-5, memAvail(0, 0));
  world_m.dropRoot();
}

}  // namespace
