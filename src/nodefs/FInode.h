// The inode layer of the node's flash file system: the table of 32 inodes in
// memory, the map from a file's byte position to its blocks (seven direct,
// one single- and one double-indirect block), directories of 16-byte
// entries, path walks across mount points, named-inode creation, chunk I/O
// and truncation. Blocks go through the block cache, inodes and allocation
// through the block devices. Everything runs under the file layer's lock,
// which the caller holds.
//
// Every operation answers 1 for success or a file-system code.
#ifndef KELDO_NODEFS_FINODE_H
#define KELDO_NODEFS_FINODE_H

#include "nodefs/BlkDev.h"
#include "nodefs/Cache.h"
#include "nodefs/FsTypes.h"

constexpr int NR_INODES = 32;
// Room for one path component: 14 characters and a terminator.
constexpr int NAME_BUFFER_SIZE = DIR_NAME_SIZE + 1;
constexpr int PATH_LIMIT = 4096;

// The open mode bit for synchronous writing.
constexpr int O_SYNC_WRITE = 0x400;

class FInode;
constexpr FInode* NO_MOUNT = nullptr;

class FInode {
 public:
  enum SeachDir { lookup = 0, enter = 1, remove = 2 };

  t_hard_inode i_data;
  FInode* i_mount;       // root of the file system mounted on this directory
  FInode* i_mounted_on;  // for a mounted root: the directory it is mounted on
  BlkDev* i_dev;
  inode_nr i_num;
  int i_count;  // references; the slot is free below 1
  char i_dirt;
  char i_pipe;
  unsigned long i_block_size;  // set by the device

  void init();
  void setTime();
  // Size 0, no blocks, time set, dirty.
  void wipe();
  void duplicate() { ++i_count; }
  bool isDirectory() const { return (i_data.i_mode & I_TYPE) == I_DIRECTORY; }
  bool isDirty() const { return i_dirt != 0; }
  void setDirty() { i_dirt = 1; }
  void clearDirty() { i_dirt = 0; }

  // The caller is user 0 of group 0: 1 when every wanted access bit is
  // granted, else -13.
  int forbidden(int access) const;
  // The block of a byte position, NO_BLOCK when there is none.
  block_nr readMap(long position);
  int writeMap(long position, block_nr block);
  // A cleared, dirty buffer for the position's block, allocated when missing.
  int newBlock(long position, t_buf*& bp);
  // Frees every block and stores the wiped inode.
  int truncate();
  // Looks up (number out), enters (number in) or removes a name; a name of
  // more than 13 characters is cut in place.
  int searchDir(char* name, inode_nr* number, SeachDir flag);
  // One chunk inside one block, direction 1 writes; the size stays.
  int rw_chunk(char* buffer, long position, unsigned offset, unsigned count, int mode, int direction);

  // The first component into name (NAME_BUFFER_SIZE), and the rest; null
  // when the path is too long.
  static const char* getFirstSubPath(const char* path, char* name);
  static int lastDir(const char* path, char* name, FInode*& dir);
  static int advance(FInode* dir, char* name, FInode*& ip);
  static int eatPath(const char* path, FInode*& ip);
  // -78 when both paths name one entry of one directory, else 1.
  static int PathNotIdentical(const char* path1, const char* path2);
  // The absolute path of a directory: its length, or size when it does not fit.
  static int getPathFromInode(char* path, FInode* dir, int size);
  static int newNode(const char* path, int mode, block_nr first, FInode*& ip);

 private:
  unsigned long indirectEntries() const { return i_block_size / sizeof(zone_nr); }
  unsigned long directoryEntries() const { return i_block_size / sizeof(t_dir_struct); }
  int placeEntry(t_buf* bp, t_dir_struct* place, long placePos, const char* name, inode_nr number);
  int writeMapIndirect(unsigned long k, block_nr block);
  static int findEntryName(FInode& dir, inode_nr number, char* path, int length, int size);
};

class FInodeContainer {
 public:
  enum WriteAccess { inodeNotWritable = 0, inodeWritable = 1 };

  FInodeContainer() {}

  void init();
  int getInode(BlkDev* dev, inode_nr number, FInode*& ip);
  int allocInode(BlkDev* dev, int mode, FInode*& ip);
  void putInode(FInode* ip, WriteAccess access);
  int countInode(BlkDev* dev) const;
  int syncInodes();

  FInode inode_m[NR_INODES];

 private:
  FInode* takeSlot(BlkDev* dev, inode_nr number);
};

extern FInodeContainer FInodeContainer_g;

// References held on inodes of the root device.
int count_root_inode();

// Whether the working directory's file system has blocks free blocks and
// inodes free inodes: 1, -23 (inodes), -1 (blocks), the device's code, or
// -1 without a node working directory (always so on the host).
int memAvail(int blocks, int inodes);

#endif
