// The partition table: default layouts, free room, overlaps, printout.
#include <gtest/gtest.h>

#include <string>

#include "NodeFsAsserts.h"
#include "RamBlkDev.h"
#include "nodefs/PartTable.h"

namespace {

// Source name that PartTable's FS assertions report.
constexpr const char* SOURCE = "src/FSHOST/FSBLKDEV/PartTable";
// The console line printed whenever setDefaultValues finds no layout.
constexpr const char* NO_LAYOUT = "No default layout available for this block device.\r\n";

using nodefstest::NodeFsWorld;

class PartTableTest : public testing::Test {
 protected:
  NodeFsWorld world_m;
  PartTable table_m;

  // Sets the disk's sector count and sector size, with 512-byte sectors by default.
  void disk(std::uint32_t sectors, std::uint32_t sectorSize = 512) {
    table_m.setMaxSectors(sectors);
    table_m.setSectorSize(sectorSize);
  }

  Partition part(std::uint32_t start, std::uint32_t sectors) {
    Partition p;
    p.setStartSector(start);
    p.setNoSectors(sectors);
    return p;
  }

  // Checks partition n's start, length, block size and inode count. SCOPED_TRACE tags each failure
  // with n.
  void expectPartition(int n, std::uint32_t start, std::uint32_t sectors, int blockSize, int inodes) {
    SCOPED_TRACE(n);
    Partition* p = table_m.getPartition(n);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(start, p->getStartSector());
    EXPECT_EQ(sectors, p->getNoSectors());
    EXPECT_EQ(blockSize, p->getBlockSize());
    EXPECT_EQ(inodes, p->getNoInodes());
  }
};

TEST_F(PartTableTest, DefaultLayoutOfA128MegabyteDisk) {
  disk(250112);
  EXPECT_TRUE(table_m.setDefaultValues());
  // Four equal partitions start at 7776. Partition 5 begins at 7776 + 4 × 58624 = 242272 and ends
  // at 242272 + 7840 = 250112, the disk's size.
  for (int n = 1; n <= 4; ++n) expectPartition(n, 7776 + (n - 1) * 58624u, 58624, 1024, 9770);
  expectPartition(5, 242272, 7840, 1024, 1306);
  // getEndSector gives start plus length, whereas the printout shows the last sector, 250111.
  EXPECT_EQ(250112u, table_m.getPartition(5)->getEndSector());
  EXPECT_EQ(5, table_m.numberOfPartitions());
  EXPECT_EQ(5, table_m.getBiggestAllocatedPartitionNr());
  // A successful layout prints nothing.
  EXPECT_EQ("", NodeFsWorld::takeConsole());
}

TEST_F(PartTableTest, NoLayoutLeavesTheTableAsItWas) {
  struct Case {
    std::uint32_t sectors;
    std::uint32_t sectorSize;
  };
  // Ends past the disk; too small; a cleared table.
  for (Case c : {Case{250000, 512}, Case{58000, 512}, Case{0, 0}, Case{250000, 0}}) {
    SCOPED_TRACE(c.sectors);
    table_m.clear();
    disk(c.sectors, c.sectorSize);
    table_m.add(9, part(1, 2));
    EXPECT_FALSE(table_m.setDefaultValues());
    EXPECT_EQ(NO_LAYOUT, NodeFsWorld::takeConsole());
    EXPECT_EQ(1, table_m.numberOfPartitions());
    EXPECT_EQ(nullptr, table_m.getPartition(1));
  }
}

TEST_F(PartTableTest, LargestLayoutCutsBlockSizeAndInodes) {
  // The largest layout uses 4096-byte blocks and seven partitions, and the inode count of
  // partition 7 is kept to 16 bits: 81381 - 65536 = 15845.
  disk(4000000);
  EXPECT_TRUE(table_m.setDefaultValues());
  expectPartition(1, 7776, 732448, 4096, 30518);
  expectPartition(7, 1968832, 1953152, 4096, 15845);  // 81381 in 16 bits
  EXPECT_EQ(nullptr, table_m.getPartition(8));
}

TEST_F(PartTableTest, LayoutKeepsWhatItDoesNotSet) {
  disk(4000000);
  // The layout overwrites slot 1 and leaves partition 9 as it was added.
  table_m.add(9, part(100, 5));
  table_m.add(1, part(100, 5));
  EXPECT_TRUE(table_m.setDefaultValues());
  expectPartition(9, 100, 5, 0, 0);
  expectPartition(1, 7776, 732448, 4096, 30518);
}

TEST_F(PartTableTest, NumbersAndFullTable) {
  EXPECT_EQ(1, table_m.getFreePartitionNr());
  EXPECT_EQ(0, table_m.getBiggestAllocatedPartitionNr());
  // Slots 1 to MAX_PARTITIONS fill the table. After that, slot 0, slot 21 and a used slot are
  // refused, and the used slot keeps its old start.
  for (int n = 1; n <= PartTable::MAX_PARTITIONS; ++n) EXPECT_TRUE(table_m.add(n, part(n * 10, 5)));
  EXPECT_EQ(0, table_m.getFreePartitionNr());
  EXPECT_FALSE(table_m.add(3, part(1, 1)));
  EXPECT_FALSE(table_m.add(0, part(1, 1)));
  EXPECT_FALSE(table_m.add(21, part(1, 1)));
  EXPECT_EQ(30u, table_m.getPartition(3)->getStartSector());
  table_m.freePartition(3);
  // Freeing slot 0 or slot 21 changes nothing; only slot 3 becomes free, leaving 19 partitions.
  table_m.freePartition(0);
  table_m.freePartition(21);
  EXPECT_EQ(3, table_m.getFreePartitionNr());
  EXPECT_EQ(nullptr, table_m.getPartition(3));
  EXPECT_EQ(19, table_m.numberOfPartitions());
  table_m.clear();
  EXPECT_EQ(0, table_m.numberOfPartitions());
  // A cleared table still reports a write-protect granularity of 1.
  EXPECT_EQ(1u, table_m.getWriteProtectedGranularity());
}

TEST_F(PartTableTest, DefaultStartAndLength) {
  disk(1000);
  table_m.setStartSector(150);
  table_m.add(2, part(200, 100));
  table_m.add(1, part(100, 100));
  Partition p;
  // The default start is the end of the last partition: 200 + 100 = 300. The default length runs
  // to the disk's end, 1000 - 300 = 700.
  table_m.calculateDefaultStartSector(p);
  EXPECT_EQ(300u, p.getStartSector());
  table_m.calculateDefaultNoSectors(p);
  EXPECT_EQ(700u, p.getNoSectors());

  table_m.add(3, part(600, 10));
  table_m.add(4, part(900, 10));
  table_m.calculateDefaultNoSectors(p);
  // Once partition 3 starts at 600, the default length stops there: 600 - 300 = 300.
  EXPECT_EQ(300u, p.getNoSectors());
}

TEST_F(PartTableTest, Overlaps) {
  table_m.add(1, part(100, 100));
  // Ranges are start to start plus length, end excluded. An empty partition never overlaps, and
  // touching at either end does not count, but 90 + 11 reaches sector 100.
  EXPECT_FALSE(table_m.checkForPartitionOverlap(part(150, 0), "/dev/hda"));
  EXPECT_FALSE(table_m.checkForPartitionOverlap(part(200, 10), "/dev/hda"));
  EXPECT_FALSE(table_m.checkForPartitionOverlap(part(90, 10), "/dev/hda"));
  EXPECT_TRUE(table_m.checkForPartitionOverlap(part(90, 11), "/dev/hda"));
  EXPECT_TRUE(table_m.checkForPartitionOverlap(part(199, 10), "/dev/hda"));
  EXPECT_TRUE(table_m.checkForPartitionOverlap(part(0, 1000), "/dev/hda"));
}

TEST_F(PartTableTest, Printout) {
  disk(250112);
  table_m.setDefaultValues();
  // Each row shows the length, the start and the last sector, the last two also in hex, followed
  // by block size and inode count.
  table_m.print("/dev/hda");
  const std::string head =
      "Sector size : 512\r\n"
      "Nbr sectors : 250112\r\n"
      "part.      no sec   start sec          end sec              bl-size  no inodes\r\n"
      "------------------------------------------------------------------------------\r\n"
      "/dev/hda1    58624     7776=0x1e60        66399=0x1035f      1024     9770\r\n"
      "/dev/hda2    58624    66400=0x10360      125023=0x1e85f      1024     9770\r\n";
  const std::string out = NodeFsWorld::takeConsole();
  EXPECT_EQ(head, out.substr(0, head.size()));
  EXPECT_NE(std::string::npos,
            out.find("/dev/hda5     7840   242272=0x3b260      250111=0x3d0ff      1024     1306\r\n"));

  // Under a name ending in "fda", rows are numbered from 0 and no "/dev/fda5" row appears.
  table_m.print("/dev/fda");
  const std::string fda = NodeFsWorld::takeConsole();
  EXPECT_NE(std::string::npos, fda.find("\r\n/dev/fda0    58624"));
  EXPECT_EQ(std::string::npos, fda.find("/dev/fda5"));
}

TEST_F(PartTableTest, LongDeviceNameIsAnAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  table_m.add(1, part(1, 1));
  // An 18-character device name still prints, while 19 characters trip the length assertion.
  table_m.print("/dev/abcdefghijklm");  // 18 characters
  EXPECT_FS_ASSERT("strlen(devName)<19", SOURCE, table_m.print("/dev/abcdefghijklmn"));
}

}  // namespace
