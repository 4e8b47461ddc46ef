// The device table and the dummy device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NodeFsAsserts.h"
#include "RamBlkDev.h"
#include "nodefs/BlkDev.h"

namespace {

// The source name that EXPECT_FS_ASSERT expects to find in the report of a failed assertion.
constexpr const char* SOURCE = "src/FSHOST/FSBLKDEV/BlkDev";

using nodefstest::NodeFsWorld;
using nodefstest::RamBlkDev;

// The tests show that constructing a device registers it in the table and destroying it removes
// it, so each unique_ptr's lifetime is the device's registration.
std::unique_ptr<RamBlkDev> device(const std::string& name, bool major = false, const char* parent = nullptr) {
  return std::make_unique<RamBlkDev>(name.c_str(), 1024, 4, 4, parent, major);
}

class BlkDevTest : public testing::Test {
 protected:
  NodeFsWorld world_m;
};

TEST_F(BlkDevTest, EmptyTable) {
  EXPECT_EQ(nullptr, BlkDevContainer::nameToDev(""));
  EXPECT_EQ(nullptr, BlkDevContainer::nameToDev("/dev/hda"));
  EXPECT_EQ(nullptr, BlkDevContainer::nameToDev(nullptr));
  // The table has 20 slots, MAX_DEV_IN_CONTAINER, all free at the start.
  EXPECT_EQ(20, BlkDevContainer::freeSpace());
  EXPECT_EQ(nullptr, BlkDevContainer::getFirstMajorDevice());
  EXPECT_FALSE(BlkDevContainer::isOtherThanRootDevMounted());
}

// The devices take slots 0, 1 and 2, leaving 17 free. The second argument of nameToDev receives
// the parent of the named device, or null when the parent's name (here /dev/none) is not
// registered. A null name leaves that argument as it was. Once /dev/hda1 is destroyed, its slot 1
// is the lowest empty one and is given to the next device.
TEST_F(BlkDevTest, RegistrationTakesTheLowestEmptySlotWithItsParent) {
  auto disk = device("/dev/hda", true);
  auto part1 = device("/dev/hda1", false, "/dev/hda");
  auto part2 = device("/dev/hda2", false, "/dev/none");
  EXPECT_EQ(0, disk->getBlkDevNr());
  EXPECT_EQ(1, part1->getBlkDevNr());
  EXPECT_EQ(17, BlkDevContainer::freeSpace());
  BlkDev* parent = part2.get();
  EXPECT_EQ(part1.get(), BlkDevContainer::nameToDev("/dev/hda1", parent));
  EXPECT_EQ(disk.get(), parent);
  EXPECT_EQ(part2.get(), BlkDevContainer::nameToDev("/dev/hda2", parent));
  EXPECT_EQ(nullptr, parent);
  EXPECT_EQ(nullptr, BlkDevContainer::nameToDev("/dev/hda3", parent));
  parent = part1.get();
  EXPECT_EQ(nullptr, BlkDevContainer::nameToDev(nullptr, parent));
  EXPECT_EQ(part1.get(), parent);  // left as it was

  part1.reset();
  EXPECT_EQ(nullptr, BlkDevContainer::nameToDev("/dev/hda1"));
  auto again = device("/dev/hdb1", false, "/dev/hda");
  EXPECT_EQ(1, again->getBlkDevNr());
}

TEST_F(BlkDevTest, FirstMajorDevicePrefersAHardDisk) {
  // Each pass destroys both devices at its end, so the second order starts from an empty table;
  // /dev/hda wins either way.
  for (bool hdFirst : {true, false}) {
    SCOPED_TRACE(hdFirst);
    auto a = device(hdFirst ? "/dev/hda" : "/dev/fd0", true);
    auto b = device(hdFirst ? "/dev/fd0" : "/dev/hda", true);
    EXPECT_STREQ("/dev/hda", BlkDevContainer::getFirstMajorDevice()->getName());
  }
  // With no hard disk among the major devices, fd1 in slot 2 is returned rather than fd0 in slot
  // 1. The minor hdc1 in slot 0 is passed over.
  auto minor = device("/dev/hdc1");
  auto fd0 = device("/dev/fd0", true);
  auto fd1 = device("/dev/fd1", true);
  EXPECT_EQ(fd1.get(), BlkDevContainer::getFirstMajorDevice());
}

TEST_F(BlkDevTest, FullTable) {
  std::vector<std::unique_ptr<RamBlkDev>> devices;
  for (int i = 0; i < MAX_DEV_IN_CONTAINER; ++i) devices.push_back(device("/dev/x" + std::to_string(i)));
  EXPECT_EQ(0, BlkDevContainer::freeSpace());
  NodeFsWorld::takeConsole();
  // This is the 21st device. It gets NO_DEV_SLOT and a console message, cannot be found by name,
  // and its destruction leaves all 20 stored slots untouched.
  auto extra = device("/dev/x20");
  EXPECT_EQ("Not able to store /dev/x20 because of no space in blockdevice container\r\n", NodeFsWorld::takeConsole());
  EXPECT_EQ(NO_DEV_SLOT, extra->getBlkDevNr());
  EXPECT_EQ(nullptr, BlkDevContainer::nameToDev("/dev/x20"));
  extra.reset();
  for (int i = 0; i < MAX_DEV_IN_CONTAINER; ++i) EXPECT_EQ(devices[i].get(), BlkDevContainer::storedDevice(i));
}

TEST_F(BlkDevTest, SlotZeroIsEmptiedByItsOwnDeviceOnly) {
  auto first = device("/dev/hda");
  ASSERT_EQ(0, first->getBlkDevNr());
  BlkDevContainer::setRootDev("/dev/hda");
  // Removing the dummy must not empty slot 0, which a real device holds. Only that device's own
  // destruction frees the slot.
  BlkDevContainer::remove(&dummyblk_s);  // the dummy's destruction
  EXPECT_EQ(first.get(), BlkDevContainer::storedDevice(0));
  EXPECT_EQ(first.get(), BlkDevContainer::getRootDev());
  first.reset();
  EXPECT_EQ(nullptr, BlkDevContainer::storedDevice(0));
  EXPECT_EQ(nullptr, BlkDevContainer::nameToDev("/dev/hda"));
  EXPECT_EQ(20, BlkDevContainer::freeSpace());
}

TEST_F(BlkDevTest, NameRules) {
  // The threadsafe style re-runs the test body in the child, so the death checks do not rely on
  // state forked from the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // /dev/hdab1 has ten characters, the longest name accepted. One more character trips the length
  // assertion, and a second registration under a taken name trips the uniqueness assertion.
  auto ten = device("/dev/hdab1");
  EXPECT_EQ(ten.get(), BlkDevContainer::nameToDev("/dev/hdab1"));
  EXPECT_FS_ASSERT("strlen(name)<=MAX_DEV_NAME_LEN", SOURCE, device("/dev/hdabc1"));
  EXPECT_FS_ASSERT("nameToDev(blkdev->getName())==0", SOURCE, device("/dev/hdab1"));
}

TEST_F(BlkDevTest, SlotNumberOutOfRangeIsAnAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto dev = device("/dev/hda");
  // Slot 20 is neither 0xff nor within 0 to 19, so removing the device asserts.
  EXPECT_FS_ASSERT("(dev==0xff) || ((dev >=0 ) && (dev<MAX_DEV_IN_CONTAINER))", SOURCE,
                   (dev->setBlkDevNr(20), BlkDevContainer::remove(dev.get())));
}

// Destroying the parent makes the parent lookup return null. Destroying the root device makes the
// root fall back to the dummy, and so does naming an unregistered device as root.
TEST_F(BlkDevTest, RootDevice) {
  auto disk = device("/dev/hda", true);
  auto part = device("/dev/hda1", false, "/dev/hda");
  BlkDevContainer::setRootDev("/dev/hda1");
  EXPECT_EQ(part.get(), BlkDevContainer::getRootDev());
  EXPECT_EQ(disk.get(), BlkDevContainer::getParentOfRootDev());
  disk.reset();
  EXPECT_EQ(nullptr, BlkDevContainer::getParentOfRootDev());
  part.reset();
  EXPECT_EQ(&dummyblk_s, BlkDevContainer::getRootDev());
  EXPECT_EQ(nullptr, BlkDevContainer::getParentOfRootDev());
  auto other = device("/dev/hdb");
  BlkDevContainer::setRootDev("/dev/hdc");
  EXPECT_EQ(&dummyblk_s, BlkDevContainer::getRootDev());
}

// A mounted root device alone does not count; a second mounted device does.
TEST_F(BlkDevTest, MountedDevicesOtherThanTheRoot) {
  auto root = device("/dev/hda1");
  auto other = device("/dev/hda2");
  BlkDevContainer::setRootDev("/dev/hda1");
  root->super_m.mounted_m = true;
  EXPECT_FALSE(BlkDevContainer::isOtherThanRootDevMounted());
  other->super_m.mounted_m = true;
  EXPECT_TRUE(BlkDevContainer::isOtherThanRootDevMounted());
}

// Global so that SyncRecorder::ctrl, a virtual override with a fixed signature, can record into
// it.
std::vector<std::string> syncOrder_g;

class SyncRecorder : public RamBlkDev {
 public:
  using RamBlkDev::RamBlkDev;
  // Records only the sync request, then passes every request on so the device's own counters still
  // change.
  int ctrl(int request, void* arg) override {
    if (request == BLKDEV_CTRL_SYNC) syncOrder_g.push_back(getName());
    return RamBlkDev::ctrl(request, arg);
  }
};

// The sync follows slot order, not name order: /dev/hdb in slot 0 comes before /dev/hda in slot 2.
// The minor device's zero sync count shows that it is skipped.
TEST_F(BlkDevTest, DeviceSyncReachesTheMajorDevicesInSlotOrder) {
  syncOrder_g.clear();
  SyncRecorder first("/dev/hdb", 1024, 4, 4, nullptr, true);
  SyncRecorder minor("/dev/hdb1", 1024, 4, 4, "/dev/hdb", false);
  SyncRecorder second("/dev/hda", 1024, 4, 4, nullptr, true);
  BlkDevContainer::deviceSync();
  EXPECT_EQ((std::vector<std::string>{"/dev/hdb", "/dev/hda"}), syncOrder_g);
  EXPECT_EQ(0, minor.syncs_m);
}

// Every operation of the dummy returns -1, and readSuper also sets the super block pointer to
// null. Among the calls checked, only ctrl request 1 prints anything, and fsCheck returns 1.
TEST_F(BlkDevTest, DummyFailsEverything) {
  BlkDevDummy& d = dummyblk_s;
  block_nr b = 7;
  inode_nr i = 7;
  PartTable table;
  SuperBlock* super = reinterpret_cast<SuperBlock*>(&table);
  // An argument vector that holds only its terminating null.
  char* argv[] = {nullptr};
  for (int rc :
       {d.init(), d.format(true), d.open(), d.close(), d.ctrl(3, nullptr), d.rw_block(nullptr, 0), d.new_block(&b),
        d.free_block(b), d.rw_inode(nullptr, 1), d.new_inode(&i), d.free_inode(i), d.readSuper(&super), d.writeSuper(),
        d.boot(nullptr), d.cmd(0, argv), d.readPartition(table), d.writePartition(table)})
    EXPECT_EQ(-1, rc);
  EXPECT_EQ(nullptr, super);
  EXPECT_EQ("", NodeFsWorld::takeConsole());
  EXPECT_EQ(-1, d.ctrl(1, nullptr));
  EXPECT_EQ("Device does not exist, try fdisk\r\n", NodeFsWorld::takeConsole());
  EXPECT_EQ(1, d.fsCheck(0, false, 0));
  EXPECT_STREQ("", d.getName());
}

TEST_F(BlkDevTest, TableSetUpResetsTheDummyInPlace) {
  dummyblk_s.setBlkDevNr(7);
  // static_init resets the dummy's slot number to 0 and leaves all 20 slots free.
  BlkDevContainer::static_init();
  EXPECT_EQ(0, dummyblk_s.getBlkDevNr());
  EXPECT_EQ(-1, dummyblk_s.open());
  EXPECT_EQ(20, BlkDevContainer::freeSpace());
}

}  // namespace
