// Block devices: the abstract device through which the node's flash file
// system reaches every medium, the dummy device that stands in every empty
// place, and the table of up to 20 registered devices with their parents and
// the root device.
//
// Every operation answers 1 for success or a negative file-system code.
#ifndef KELDO_NODEFS_BLKDEV_H
#define KELDO_NODEFS_BLKDEV_H

#include <cstdint>

#include "nodefs/FsTypes.h"
#include "nodefs/PartTable.h"

struct _buf_;
typedef struct _buf_ t_buf;
class FInode;

constexpr int MAX_DEV_NAME_LEN = 10;
constexpr int MAX_DEV_IN_CONTAINER = 20;
constexpr int NO_DEV_SLOT = 0xFF;  // the slot number of a device the table had no room for

// Requests of ctrl that the file system itself makes.
constexpr int BLKDEV_CTRL_STATFS = 3;  // argument: a t_statfs to fill
constexpr int BLKDEV_CTRL_SYNC = 9;    // no argument

// The super-block of a concrete device, as far as the file system asks it.
class SuperBlock {
 public:
  virtual bool isMounted() = 0;
  // The directory on which the device's file system is mounted.
  virtual FInode* mountPoint() = 0;
  virtual ~SuperBlock() = default;
};

class BlkDev {
 public:
  // Registers the device in the table under its parent (a stored device's
  // name, or null). The name has at most MAX_DEV_NAME_LEN characters.
  BlkDev(const char* parentName, const char* name, bool major);
  virtual ~BlkDev();
  BlkDev(const BlkDev&) = delete;
  BlkDev& operator=(const BlkDev&) = delete;

  virtual int init() = 0;
  virtual int format(bool quick) = 0;
  virtual int open() = 0;
  virtual int close() = 0;
  virtual int ctrl(int request, void* arg) = 0;
  // Direction 0 reads block b_blocknr into the buffer's data, 1 writes it.
  virtual int rw_block(t_buf* bp, int direction) = 0;
  // On entry a hint; on failure the number reads NO_BLOCK.
  virtual int new_block(block_nr* number) = 0;
  // NO_BLOCK changes nothing.
  virtual int free_block(block_nr number) = 0;
  // Direction 0 loads the record and i_block_size, 1 stores the record.
  virtual int rw_inode(FInode* ip, int direction) = 0;
  virtual int new_inode(inode_nr* number) = 0;
  virtual int free_inode(inode_nr number) = 0;
  virtual int readSuper(SuperBlock** super) = 0;
  virtual int writeSuper() = 0;
  virtual int boot(FInode* ip) = 0;
  virtual int cmd(int argc, char** argv) = 0;
  virtual int readPartition(PartTable& table) = 0;
  virtual int writePartition(PartTable table) = 0;
  virtual int fsCheck(int option, bool find, block_nr number);

  const char* getName() const { return name_m; }
  int getBlkDevNr() const { return dev_m; }
  void setBlkDevNr(int dev) { dev_m = dev; }

 protected:
  // The dummy's: registers nothing.
  BlkDev();
  // Back to the state the default constructor gives.
  void resetUnregistered();

 private:
  int dev_m;
  char name_m[MAX_DEV_NAME_LEN + 1];
};

// Fails every operation with -1.
class BlkDevDummy : public BlkDev {
 public:
  BlkDevDummy() = default;
  // The state of a new dummy again (the table's set-up).
  void reset() { resetUnregistered(); }

  int init() override;
  int format(bool quick) override;
  int open() override;
  int close() override;
  // Request 1 first prints "Device does not exist, try fdisk".
  int ctrl(int request, void* arg) override;
  int rw_block(t_buf* bp, int direction) override;
  int new_block(block_nr* number) override;
  int free_block(block_nr number) override;
  int rw_inode(FInode* ip, int direction) override;
  int new_inode(inode_nr* number) override;
  int free_inode(inode_nr number) override;
  // Sets the super-block to none.
  int readSuper(SuperBlock** super) override;
  int writeSuper() override;
  int boot(FInode* ip) override;
  int cmd(int argc, char** argv) override;
  int readPartition(PartTable& table) override;
  int writePartition(PartTable table) override;
};

extern BlkDevDummy dummyblk_s;

// The device table. A slot holding nothing or the dummy is empty.
class BlkDevContainer {
 public:
  virtual ~BlkDevContainer() = default;

  // Every slot and parent the dummy, no major device; the root stays.
  static void static_init();
  static void add(const char* parentName, BlkDev* blkdev, bool major);
  // Empties the device's slot when it holds that device; a removed root
  // device leaves the dummy as root.
  static void remove(BlkDev* blkdev);
  static BlkDev* nameToDev(const char* name);
  static BlkDev* nameToDev(const char* name, BlkDev*& parent);
  static BlkDev* getRootDev() { return rootDev_m; }
  static BlkDev* getParentOfRootDev() { return parentOfRootDev_m; }
  static void setRootDev(const char* name);
  // The first major device named with "hd", else the last major device.
  static BlkDev* getFirstMajorDevice();
  static bool isOtherThanRootDevMounted();
  static std::uint16_t freeSpace();
  // ctrl(9) on every major device, in slot order.
  static void deviceSync();
  // The usage report of the devices' file systems (the shell's "df").
  static void fsDf();

  // The device in a slot, or null when the slot is empty.
  static BlkDev* storedDevice(int slot);

 private:
  static BlkDev* blkDevArray_m[MAX_DEV_IN_CONTAINER];
  static BlkDev* parent_m[MAX_DEV_IN_CONTAINER];
  static bool majorDevice_m[MAX_DEV_IN_CONTAINER];
  static BlkDev* rootDev_m;
  static BlkDev* parentOfRootDev_m;
  static BlkDevDummy* dummyblk_m;

  static bool isEmpty(int slot);
};

#endif
