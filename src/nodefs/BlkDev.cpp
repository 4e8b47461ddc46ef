/*
 * Keeps the block devices in a fixed table of MAX_DEV_IN_CONTAINER static slots, each with a
 * parent pointer and a major flag, where a slot holding null or the shared dummy counts as empty.
 * A BlkDev constructor adds the device through add, and its destructor takes it out through
 * remove, so a device is in the table only while it exists; the dummy's protected default
 * constructor registers nothing. static_init puts the dummy in every slot. Name lookups, the
 * root-device choice and the sync, mount and space queries all walk the slots in order.
 * BlkDevDummy answers every device operation with -1.
 */
#include "nodefs/BlkDev.h"

#include <cstring>

#include "nodefs/NodeShell.h"
#include "platform/fshost/fs_assert.h"

namespace {

// The source name passed to every assertion in this file.
constexpr const char* SOURCE = "src/FSHOST/FSBLKDEV/BlkDev";
constexpr int FAILED = -1;
// The ctrl request on which the dummy prints its hint before failing.
constexpr int CTRL_DEVICE_PRESENT = 1;

}  // namespace

// The one dummy: dummyblk_m points at it, and a slot holding it counts as empty.
BlkDevDummy dummyblk_s;

BlkDev* BlkDevContainer::blkDevArray_m[MAX_DEV_IN_CONTAINER];
BlkDev* BlkDevContainer::parent_m[MAX_DEV_IN_CONTAINER];
bool BlkDevContainer::majorDevice_m[MAX_DEV_IN_CONTAINER];
BlkDev* BlkDevContainer::rootDev_m;
BlkDev* BlkDevContainer::parentOfRootDev_m;
BlkDevDummy* BlkDevContainer::dummyblk_m = &dummyblk_s;

// --- BlkDev ---

BlkDev::BlkDev() { resetUnregistered(); }

BlkDev::BlkDev(const char* parentName, const char* name, bool major) : dev_m(0) {
  // name_m holds MAX_DEV_NAME_LEN characters plus the NUL, so the length is asserted before the
  // copy.
  UDRO_FS_ASSERT(std::strlen(name) <= MAX_DEV_NAME_LEN, "strlen(name)<=MAX_DEV_NAME_LEN", SOURCE);
  std::strcpy(name_m, name);
  // add runs while the derived part is not yet constructed; it only uses getName and setBlkDevNr,
  // which are not virtual.
  BlkDevContainer::add(parentName, this, major);
}

// Destruction undoes the registration, so the table never keeps a pointer to a destroyed device.
BlkDev::~BlkDev() { BlkDevContainer::remove(this); }

void BlkDev::resetUnregistered() {
  dev_m = 0;
  name_m[0] = '\0';
}

// The base check reports success without examining anything.
int BlkDev::fsCheck(int, bool, block_nr) { return 1; }

// --- BlkDevDummy ---

int BlkDevDummy::init() { return FAILED; }
int BlkDevDummy::format(bool) { return FAILED; }
int BlkDevDummy::open() { return FAILED; }
int BlkDevDummy::close() { return FAILED; }

int BlkDevDummy::ctrl(int request, void*) {
  if (request == CTRL_DEVICE_PRESENT) PRINT("Device does not exist, try fdisk\r\n");
  return FAILED;
}

int BlkDevDummy::rw_block(t_buf*, int) { return FAILED; }
int BlkDevDummy::new_block(block_nr*) { return FAILED; }
int BlkDevDummy::free_block(block_nr) { return FAILED; }
int BlkDevDummy::rw_inode(FInode*, int) { return FAILED; }
int BlkDevDummy::new_inode(inode_nr*) { return FAILED; }
int BlkDevDummy::free_inode(inode_nr) { return FAILED; }

int BlkDevDummy::readSuper(SuperBlock** super) {
  *super = nullptr;
  return FAILED;
}

int BlkDevDummy::writeSuper() { return FAILED; }
int BlkDevDummy::boot(FInode*) { return FAILED; }
int BlkDevDummy::cmd(int, char**) { return FAILED; }
int BlkDevDummy::readPartition(PartTable&) { return FAILED; }
int BlkDevDummy::writePartition(PartTable) { return FAILED; }

// --- BlkDevContainer ---

bool BlkDevContainer::isEmpty(int slot) { return blkDevArray_m[slot] == nullptr || blkDevArray_m[slot] == dummyblk_m; }

BlkDev* BlkDevContainer::storedDevice(int slot) {
  // Out-of-range slots and slots holding null or the dummy both answer null.
  if (slot < 0 || slot >= MAX_DEV_IN_CONTAINER || isEmpty(slot)) return nullptr;
  return blkDevArray_m[slot];
}

// The dummy is a live object here: its state is reset, not constructed again.
void BlkDevContainer::static_init() {
  // reset sets dev_m back to 0 and clears the name.
  dummyblk_m->reset();
  for (int i = 0; i < MAX_DEV_IN_CONTAINER; ++i) {
    // Parents become the dummy rather than null; rootDev_m and parentOfRootDev_m are not touched.
    blkDevArray_m[i] = dummyblk_m;
    parent_m[i] = dummyblk_m;
    majorDevice_m[i] = false;
  }
}

void BlkDevContainer::add(const char* parentName, BlkDev* blkdev, bool major) {
  // Empty slots are skipped by nameToDev, so a name is refused only when a stored device already
  // carries it.
  UDRO_FS_ASSERT(nameToDev(blkdev->getName()) == nullptr, "nameToDev(blkdev->getName())==0", SOURCE);
  for (int i = 0; i < MAX_DEV_IN_CONTAINER; ++i) {
    // The first empty slot is taken, so a slot emptied by remove is reused.
    if (!isEmpty(i)) continue;
    blkDevArray_m[i] = blkdev;
    // An unknown or null parent name is stored as a null parent.
    parent_m[i] = nameToDev(parentName);
    majorDevice_m[i] = major;
    blkdev->setBlkDevNr(i);
    return;
  }
  PRINT("Not able to store %s because of no space in blockdevice container\r\n", blkdev->getName());
  // A device left without a slot carries NO_DEV_SLOT, which remove accepts without touching any
  // slot.
  blkdev->setBlkDevNr(NO_DEV_SLOT);
}

// Only a slot that holds this very device is emptied, so that the table
// never keeps a destroyed device; the dummy, which also carries slot 0,
// leaves the table alone. Parents that named the device are forgotten.
void BlkDevContainer::remove(BlkDev* blkdev) {
  const int dev = blkdev->getBlkDevNr();
  UDRO_FS_ASSERT((dev == NO_DEV_SLOT) || ((dev >= 0) && (dev < MAX_DEV_IN_CONTAINER)),
                 "(dev==0xff) || ((dev >=0 ) && (dev<MAX_DEV_IN_CONTAINER))", SOURCE);
  if (blkdev == dummyblk_m) return;
  if (dev != NO_DEV_SLOT && blkDevArray_m[dev] == blkdev) blkDevArray_m[dev] = dummyblk_m;
  // Parents that named the removed device become null, not the dummy.
  for (BlkDev*& parent : parent_m)
    if (parent == blkdev) parent = nullptr;
  if (parentOfRootDev_m == blkdev) parentOfRootDev_m = nullptr;
  if (rootDev_m == blkdev) {
    rootDev_m = dummyblk_m;
    parentOfRootDev_m = nullptr;
  }
}

BlkDev* BlkDevContainer::nameToDev(const char* name) {
  BlkDev* parent = nullptr;
  return nameToDev(name, parent);
}

BlkDev* BlkDevContainer::nameToDev(const char* name, BlkDev*& parent) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < MAX_DEV_IN_CONTAINER; ++i) {
    // Lookup runs in slot order and returns the first device with that exact name.
    if (!isEmpty(i) && std::strcmp(blkDevArray_m[i]->getName(), name) == 0) {
      parent = parent_m[i];
      return blkDevArray_m[i];
    }
  }
  // A miss also clears parent, so the caller never keeps a stale value.
  parent = nullptr;
  return nullptr;
}

void BlkDevContainer::setRootDev(const char* name) {
  BlkDev* parent = nullptr;
  BlkDev* root = nameToDev(name, parent);
  // An unknown name makes the dummy the root with no parent, so getRootDev is never null after
  // setRootDev.
  rootDev_m = root != nullptr ? root : dummyblk_m;
  parentOfRootDev_m = root != nullptr ? parent : nullptr;
}

BlkDev* BlkDevContainer::getFirstMajorDevice() {
  BlkDev* last = nullptr;
  for (int i = 0; i < MAX_DEV_IN_CONTAINER; ++i) {
    if (isEmpty(i) || !majorDevice_m[i]) continue;
    // The text "hd" may appear anywhere in the name: with major devices "sd0" in slot 2 and "fd0"
    // in slot 5, fd0 is returned; with "hd1" in slot 7, hd1 is returned.
    if (std::strstr(blkDevArray_m[i]->getName(), "hd") != nullptr) return blkDevArray_m[i];
    last = blkDevArray_m[i];
  }
  return last;
}

bool BlkDevContainer::isOtherThanRootDevMounted() {
  for (int i = 0; i < MAX_DEV_IN_CONTAINER; ++i) {
    // The root's slot and empty slots are not asked.
    if (isEmpty(i) || blkDevArray_m[i] == rootDev_m) continue;
    SuperBlock* super = nullptr;
    // A device counts only when readSuper answers 1 and gives a super-block that reports itself
    // mounted.
    if (blkDevArray_m[i]->readSuper(&super) == 1 && super != nullptr && super->isMounted()) return true;
  }
  return false;
}

std::uint16_t BlkDevContainer::freeSpace() {
  int used = 0;
  // Empty slots are counted as free: 20 slots with 3 devices give 17.
  for (int i = 0; i < MAX_DEV_IN_CONTAINER; ++i) used += isEmpty(i) ? 0 : 1;
  return static_cast<std::uint16_t>(MAX_DEV_IN_CONTAINER - used);
}

void BlkDevContainer::deviceSync() {
  for (int i = 0; i < MAX_DEV_IN_CONTAINER; ++i)
    if (!isEmpty(i) && majorDevice_m[i]) blkDevArray_m[i]->ctrl(BLKDEV_CTRL_SYNC, nullptr);
}
