/*
 * Implements the inode layer on top of the block cache and the block devices. readMap and writeMap
 * turn a byte position into a block number through the direct slots and the single- and
 * double-indirect blocks, and searchDir, rw_chunk and truncate build on them. Path walks run
 * lastDir and then advance one component at a time; each step takes a reference on the next inode
 * and gives back the previous one through putWritable, which also writes a dirty inode. Inodes
 * live in FInodeContainer_g's fixed table: getInode shares a loaded slot by counting references,
 * and putInode frees an inode with its blocks when the last reference goes and no link remains.
 */
#include "nodefs/FInode.h"

#include <cstring>

#include "nodefs/NodeShell.h"
#include "platform/fshost/fs_assert.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_handlers.h"
#include "platform/fshost/fs_host.h"

namespace {

constexpr const char* SOURCE = "src/FSHOST/FSKRNL/FInode";
constexpr int READ = 0;
constexpr int WRITE = 1;
// Access bits for forbidden: 1 is the search bit of a mode triple, and 3 adds the write bit 2.
constexpr int SEARCH = 1;
constexpr int WRITE_AND_SEARCH = 3;
constexpr int DIRECTORY_TYPE = DIRECTORY_BLOCK | BLK_WRITE_IMMED;   // 65
constexpr int CHANGED_INDIRECT = INDIRECT_BLOCK | BLK_WRITE_IMMED;  // 66
constexpr int DF_PATH_SIZE = 128;

Cache& cache() { return fileSystemCache_g; }

// Gives back one reference and writes the inode when it is dirty.
void putWritable(FInode* ip) { FInodeContainer_g.putInode(ip, FInodeContainer::inodeWritable); }

// The entry of a block-number block, in host order.
block_nr readIndirect(BlkDev* dev, block_nr block, unsigned long index) {
  t_buf* bp = cache().getBlock(dev, block, Cache::normal);
  // Entries are stored big-endian (see b_x_ind); index must be below indirectEntries().
  const block_nr b = mediumToHost16(bp->b_x_ind[index]);
  cache().putBlock(bp, INDIRECT_BLOCK);
  return b;
}

void rootPath(char* path, int size) {
  // Writes "/" only when there is room for it and its terminator; a size of 1 or less leaves path
  // as it was.
  if (size > 1) std::strcpy(path, "/");
}

}  // namespace

FInodeContainer FInodeContainer_g;

// --- one inode ---

void FInode::init() {
  i_count = 0;
  i_mount = NO_MOUNT;
  i_mounted_on = NO_MOUNT;
}

void FInode::setTime() { i_data.i_modtime = clock_time(); }

void FInode::wipe() {
  i_data.i_size = 0;
  setTime();
  setDirty();
  // Clearing the slots drops the map without freeing any block; truncate frees the blocks before
  // it calls wipe.
  for (block_nr& b : i_data.i_block) b = NO_BLOCK;
}

int FInode::forbidden(int access) const {
  const unsigned mode = i_data.i_mode;
  // Owner bits (mode >> 6) when the owner is user 0, else group bits (mode >> 3) when the group is
  // 0, else the others' bits. For mode 0750, uid 5, gid 0: the low bits are 5, so search (1)
  // passes and write-and-search (3) gives FS_EACCES.
  const unsigned granted = i_data.i_uid == 0 ? mode >> 6 : i_data.i_gid == 0 ? mode >> 3 : mode;
  const unsigned wanted = static_cast<unsigned>(access) & 7u;
  return (granted & wanted) == wanted ? 1 : FS_EACCES;
}

// Past the double-indirect range there is no block, and nothing is read.
block_nr FInode::readMap(long position) {
  const unsigned long k = static_cast<unsigned long>(position) / i_block_size;
  const unsigned long n = indirectEntries();
  if (k < NR_DIRECT_BLOCKS) return i_data.i_block[k];
  block_nr single = i_data.i_block[SINGLE_INDIRECT];
  unsigned long index = k - NR_DIRECT_BLOCKS;
  if (index >= n) {
    // e counts blocks past both the direct and the single-indirect range. With 7 direct slots and
    // n entries per block, k = 7 + n + 2n + 3 gives e = 2n + 3, so entry 2 of the double-indirect
    // block is read, then entry 3 of that single-indirect block.
    const unsigned long e = index - n;
    if (i_data.i_block[DOUBLE_INDIRECT] == NO_BLOCK || e / n >= n) return NO_BLOCK;
    single = readIndirect(i_dev, i_data.i_block[DOUBLE_INDIRECT], e / n);
    index = e % n;
  }
  if (single == NO_BLOCK) return NO_BLOCK;
  return readIndirect(i_dev, single, index);
}

int FInode::writeMap(long position, block_nr block) {
  // The inode is marked dirty before the split, so a change made only in indirect blocks also
  // leaves it dirty.
  setDirty();
  const unsigned long k = static_cast<unsigned long>(position) / i_block_size;
  if (k < NR_DIRECT_BLOCKS) {
    i_data.i_block[k] = block;
    setTime();
    return 1;
  }
  return writeMapIndirect(k, block);
}

int FInode::writeMapIndirect(unsigned long k, block_nr block) {
  const unsigned long n = indirectEntries();
  t_buf* dbp = nullptr;  // the double-indirect block, when the slot is in it
  // slot points into the inode (host order) or, below, into the double-indirect buffer
  // (big-endian); slotValue reads it the matching way.
  zone_nr* slot = &i_data.i_block[SINGLE_INDIRECT];
  unsigned long index = k - NR_DIRECT_BLOCKS;
  bool doubleNew = false;
  if (index >= n) {
    if (i_data.i_block[DOUBLE_INDIRECT] == NO_BLOCK) {
      // The candidate handed to new_block starts as the file's first direct block.
      block_nr fresh = i_data.i_block[0];
      const int rc = i_dev->new_block(&fresh);
      if (rc != 1) return rc;
      i_data.i_block[DOUBLE_INDIRECT] = fresh;
      doubleNew = true;
    }
    const unsigned long e = index - n;
    if (e / n >= n) return FS_EFBIG;
    // A double-indirect block allocated just above is taken with noRead, so it comes back cleared
    // instead of being read.
    dbp = cache().getBlock(i_dev, i_data.i_block[DOUBLE_INDIRECT], doubleNew ? Cache::noRead : Cache::normal);
    slot = &dbp->b_x_ind[e / n];
    index = e % n;
  }
  auto slotValue = [&] { return dbp != nullptr ? mediumToHost16(*slot) : *slot; };
  // When no single-indirect block sits in the slot, one is allocated and stored in the slot before
  // the entry is written.
  const bool singleNew = slotValue() == NO_BLOCK;
  if (singleNew) {
    block_nr fresh = NO_BLOCK;
    i_dev->new_block(&fresh);  // a failure leaves NO_BLOCK
    if (dbp != nullptr) {
      hostToMedium16(*slot, fresh);
      dbp->b_dirt = 1;
    } else {
      *slot = fresh;
    }
    // A double-indirect block allocated by this same call is detached from the inode and freed
    // again, so the inode does not keep a block whose entries lead nowhere.
    if (fresh == NO_BLOCK) {
      cache().putBlock2(dbp, CHANGED_INDIRECT);
      if (doubleNew) {
        const block_nr taken = i_data.i_block[DOUBLE_INDIRECT];
        i_data.i_block[DOUBLE_INDIRECT] = NO_BLOCK;
        // The host back-end's sync, which answers 1: the node's flush of this block has no failure here.
        static_cast<void>(fsSync(nullptr));
        i_dev->free_block(taken);
      }
      return FS_FAILURE;
    }
  }
  const block_nr single = slotValue();
  cache().putBlock2(dbp, CHANGED_INDIRECT);
  // A single-indirect block allocated just above is taken cleared (noRead); an existing one is
  // read so that its other entries stay.
  t_buf* bp = cache().getBlock(i_dev, single, singleNew ? Cache::noRead : Cache::normal);
  hostToMedium16(bp->b_x_ind[index], block);
  setTime();
  bp->b_dirt = 1;
  // A new single-indirect block is written at once (CHANGED_INDIRECT, 66); an existing one goes
  // back as a plain INDIRECT_BLOCK, which syncIndirect writes later.
  cache().putBlock2(bp, singleNew ? CHANGED_INDIRECT : INDIRECT_BLOCK);
  return 1;
}

int FInode::newBlock(long position, t_buf*& bp) {
  block_nr b = readMap(position);
  if (b == NO_BLOCK) {
    int rc = i_dev->new_block(&b);
    if (rc != 1) return rc;
    rc = writeMap(position, b);
    if (rc != 1) {
      // A block that could not be mapped is given back to the device.
      i_dev->free_block(b);
      return rc;
    }
  }
  // noRead even when the block already existed, so the caller gets cleared contents; the caller
  // must give the buffer back.
  bp = cache().getBlock(i_dev, b, Cache::noRead);
  return 1;
}

int FInode::truncate() {
  const long blockSize = static_cast<long>(i_block_size);
  // Data blocks are found through readMap, so this loop must run before the indirect blocks it
  // reads are freed.
  for (long pos = 0; pos < i_data.i_size; pos += blockSize) {
    const block_nr b = readMap(pos);
    if (b != NO_BLOCK) i_dev->free_block(b);
  }
  i_dev->free_block(i_data.i_block[SINGLE_INDIRECT]);
  const block_nr dbl = i_data.i_block[DOUBLE_INDIRECT];
  if (dbl != NO_BLOCK) {
    const unsigned long n = indirectEntries();
    const long perSingle = blockSize * static_cast<long>(n);
    const long first = NR_DIRECT_BLOCKS * blockSize + perSingle;
    // Entry i covers positions from first + i * perSingle on, and only entries covering a byte
    // below the size are freed: a size of first + perSingle + 1 frees entries 0 and 1.
    for (unsigned long i = 0; i < n && first + static_cast<long>(i) * perSingle < i_data.i_size; ++i)
      i_dev->free_block(readIndirect(i_dev, dbl, i));
    i_dev->free_block(dbl);
  }
  // wipe runs only after every free, because the loops above read the map it clears.
  wipe();
  return i_dev->rw_inode(this, WRITE);
}

int FInode::placeEntry(t_buf* bp, t_dir_struct* place, long placePos, const char* name, inode_nr number) {
  // The whole name field is zero-filled first, so no stale bytes follow the new name.
  std::memset(place->d_name, 0, sizeof(place->d_name));
  std::memcpy(place->d_name, name, std::strlen(name));
  hostToMedium16(place->d_inum, number);
  bp->b_dirt = 1;
  // The buffer is given back here, so each enter path of searchDir ends with its block released.
  cache().putBlock2(bp, DIRECTORY_TYPE);
  setTime();
  setDirty();
  const long end = placePos + static_cast<long>(sizeof(t_dir_struct));
  // An entry placed past the end grows the directory to cover it; reusing a free slot inside
  // leaves the size unchanged.
  if (end > i_data.i_size) i_data.i_size = static_cast<std::int32_t>(end);
  return 1;
}

int FInode::searchDir(char* name, inode_nr* number, SeachDir flag) {
  if (std::strlen(name) > DIR_NAME_MAX) name[DIR_NAME_MAX] = '\0';
  if (!isDirectory()) return FS_ENOTDIR;
  int rc = forbidden(flag == lookup ? SEARCH : WRITE_AND_SEARCH);
  if (rc != 1) return rc;
  const long blockSize = static_cast<long>(i_block_size);
  long pos = 0;
  // Holes are skipped by lookup and remove, but enter fills one with a new block and places the
  // name there.
  for (; pos < i_data.i_size; pos += blockSize) {
    t_buf* bp = nullptr;
    const block_nr b = readMap(pos);
    if (b != NO_BLOCK) {
      bp = cache().getBlock(i_dev, b, Cache::normal);
    } else if (flag != enter) {
      continue;
    } else if ((rc = newBlock(pos, bp)) != 1) {
      return rc;
    }
    for (unsigned long i = 0; i < directoryEntries(); ++i) {
      const long entryPos = pos + static_cast<long>(i * sizeof(t_dir_struct));
      t_dir_struct* entry = &bp->b_x_dir[i];
      // Slots at or past the size end this block's scan; enter places the name there, which
      // appends it.
      if (entryPos >= i_data.i_size) {
        if (flag == enter) return placeEntry(bp, entry, entryPos, name, *number);
        break;
      }
      const inode_nr inum = mediumToHost16(entry->d_inum);
      if (flag == enter) {
        // enter takes the first slot marked NO_INODE, reusing room that remove left.
        if (inum == NO_INODE) return placeEntry(bp, entry, entryPos, name, *number);
        continue;
      }
      // Names compare over DIR_NAME_SIZE bytes, so a stored name that fills the field without a
      // terminator still matches.
      if (inum == NO_INODE || std::strncmp(entry->d_name, name, DIR_NAME_SIZE) != 0) continue;
      if (flag == remove) {
        hostToMedium16(entry->d_inum, NO_INODE);
        // remove marks the slot NO_INODE and fills its name with 0xFF; the directory size does not
        // shrink.
        std::memset(entry->d_name, 0xFF, sizeof(entry->d_name));
        bp->b_dirt = 1;
      } else {
        *number = inum;
      }
      cache().putBlock2(bp, DIRECTORY_TYPE);
      return 1;
    }
    cache().putBlock2(bp, DIRECTORY_TYPE);
  }
  // pos is now the first position past the last block visited, so enter appends a fresh block
  // there and uses its first slot.
  if (flag != enter) return FS_ENOENT;
  t_buf* bp = nullptr;
  rc = newBlock(pos, bp);
  if (rc != 1) return rc;
  return placeEntry(bp, &bp->b_x_dir[0], pos, name, *number);
}

int FInode::rw_chunk(char* buffer, long position, unsigned offset, unsigned count, int mode, int direction) {
  const block_nr b = readMap(position);
  t_buf* bp = nullptr;
  if (b != NO_BLOCK) {
    Cache::BlockSearch search = Cache::normal;
    // A whole-block write replaces every byte, so nothing is read or cleared. A write that starts
    // a block at or past the end of the file needs no old contents, so the block is cleared
    // unread; for example offset 0, count 100 at position == size.
    if (direction == WRITE && count == i_block_size)
      search = Cache::noReadDoNotClearBlock;
    else if (direction == WRITE && offset == 0 && position >= i_data.i_size)
      search = Cache::noRead;
    bp = cache().getBlock(i_dev, b, search);
  } else if (direction == WRITE) {
    const int rc = newBlock(position, bp);
    if (rc != 1) return rc;
  } else {
    // A hole is read through a buffer without a device, which comes back cleared, so holes read as
    // cleared bytes.
    bp = cache().getBlock(nullptr, NO_BLOCK, Cache::normal);
  }
  if (direction == WRITE) {
    bp->b_dirt = 1;
    std::memcpy(bp->b_x_block_data + offset, buffer, count);
  } else {
    std::memcpy(buffer, bp->b_x_block_data + offset, count);
  }
  // Reaching the block's end marks it full (6), else partial (7); O_SYNC_WRITE adds the
  // write-at-once mark, so 6 becomes 70.
  int blkType = offset + count >= i_block_size ? FULL_DATA_BLOCK : PARTIAL_DATA_BLOCK;
  if (mode & O_SYNC_WRITE) blkType += BLK_WRITE_IMMED;
  return cache().putBlock2(bp, blkType);
}

// --- paths ---

const char* FInode::getFirstSubPath(const char* path, char* name) {
  const char* p = path;
  while (*p == '/') ++p;
  int length = 0;
  for (; *p != '\0' && *p != '/'; ++p)
    if (length < DIR_NAME_SIZE) name[length++] = *p;
  // At most DIR_NAME_SIZE characters are kept, so at least the last byte of name is a terminator.
  std::memset(name + length, 0, static_cast<std::size_t>(NAME_BUFFER_SIZE - length));
  while (*p == '/') ++p;
  // The limit is measured from this call's start, so it applies to each step of a walk rather than
  // to the whole path.
  return p - path >= PATH_LIMIT ? nullptr : p;
}

int FInode::lastDir(const char* path, char* name, FInode*& dir) {
  dir = nullptr;
  FInode* current = path[0] == '/' ? fp->fp_rootdir : fp->fp_workdir;
  // The start gets a reference of its own, because each step below gives back the directory it
  // leaves.
  current->duplicate();
  const char* rest = path;
  for (;;) {
    rest = getFirstSubPath(rest, name);
    if (rest == nullptr) {
      putWritable(current);
      return FS_FAILURE;
    }
    // Nothing after this component makes it the last: current is returned with a reference the
    // caller must give back, and name holds the component, empty for "" or a path of only slashes.
    if (*rest == '\0') {
      dir = current;
      return 1;
    }
    FInode* next = nullptr;
    const int rc = advance(current, name, next);
    putWritable(current);
    if (rc != 1) return rc;
    current = next;
  }
}

int FInode::advance(FInode* dir, char* name, FInode*& ip) {
  ip = nullptr;
  // An empty name stands for dir itself and yields a new reference through getInode.
  if (name[0] == '\0') return FInodeContainer_g.getInode(dir->i_dev, dir->i_num, ip);
  // ".." from the root of a mounted file system is looked up in the directory it is mounted on, so
  // the walk leaves the mounted file system.
  if (name[0] == '.' && name[1] == '.' && dir->i_mounted_on != NO_MOUNT) dir = dir->i_mounted_on;
  // This reference balances putWritable(dir) below, so the caller's reference on dir stays.
  dir->duplicate();
  inode_nr number = NO_INODE;
  int rc = dir->searchDir(name, &number, lookup);
  if (rc == 1) rc = FInodeContainer_g.getInode(dir->i_dev, number, ip);
  if (rc == 1) {
    // A directory with something mounted on it is replaced by the mounted root, repeatedly for
    // stacked mounts, moving the reference along each time.
    while (ip->i_mount != NO_MOUNT) {
      FInode* root = ip->i_mount;
      root->duplicate();
      putWritable(ip);
      ip = root;
    }
  }
  putWritable(dir);
  if (rc != 1) ip = nullptr;
  return rc;
}

int FInode::eatPath(const char* path, FInode*& ip) {
  ip = nullptr;
  char name[NAME_BUFFER_SIZE];
  FInode* dir = nullptr;
  const int rc = lastDir(path, name, dir);
  if (rc != 1) return rc;
  // An empty last component names the directory itself, which is returned with lastDir's
  // reference.
  if (name[0] == '\0') {
    ip = dir;
    return 1;
  }
  const int found = advance(dir, name, ip);
  putWritable(dir);
  return found;
}

int FInode::PathNotIdentical(const char* path1, const char* path2) {
  char name1[NAME_BUFFER_SIZE];
  char name2[NAME_BUFFER_SIZE];
  FInode* dir1 = nullptr;
  FInode* dir2 = nullptr;
  const int rc1 = lastDir(path1, name1, dir1);
  const int rc2 = lastDir(path2, name2, dir2);
  // Only the parent directories are resolved; the last components are compared as text. putInode
  // ignores null, so a failed lookup is given back safely as null.
  const bool same = rc1 == 1 && rc2 == 1 && dir1 == dir2 && std::strcmp(name1, name2) == 0;
  putWritable(dir1);
  putWritable(dir2);
  return same ? FS_ESAMEFILE : 1;
}

// Appends "/" and the name of number's entry in dir to the path of the
// given length: the new length, size when it does not fit, 0 without entry.
int FInode::findEntryName(FInode& dir, inode_nr number, char* path, int length, int size) {
  const long blockSize = static_cast<long>(dir.i_block_size);
  for (long pos = 0; pos < dir.i_data.i_size; pos += blockSize) {
    const block_nr b = dir.readMap(pos);
    if (b == NO_BLOCK) continue;
    t_buf* bp = cache().getBlock(dir.i_dev, b, Cache::normal);
    for (unsigned long i = 0; i < dir.directoryEntries(); ++i) {
      if (pos + static_cast<long>(i * sizeof(t_dir_struct)) >= dir.i_data.i_size) break;
      const t_dir_struct& entry = bp->b_x_dir[i];
      if (mediumToHost16(entry.d_inum) != number) continue;
      const int nameLength = static_cast<int>(strnlen(entry.d_name, DIR_NAME_SIZE));
      int result = size;
      // The "/", the name and a terminator must fit below size; otherwise path stays untouched.
      // Example: length 5, name 3, size 10 writes up to index 8 and answers 9.
      if (length + nameLength + 1 < size) {
        path[length] = '/';
        std::memcpy(path + length + 1, entry.d_name, static_cast<std::size_t>(nameLength));
        result = length + 1 + nameLength;
        path[result] = '\0';
      }
      cache().putBlock2(bp, DIRECTORY_TYPE);
      return result;
    }
    cache().putBlock2(bp, DIRECTORY_TYPE);
  }
  return 0;
}

int FInode::getPathFromInode(char* path, FInode* dir, int size) {
  char dotdot[NAME_BUFFER_SIZE] = "..";
  FInode* parentIp = nullptr;
  // The parent is found by looking up "..", which already leaves a mounted file system in advance.
  advance(dir, dotdot, parentIp);
  if (parentIp == nullptr) {
    rootPath(path, size);
    return 0;
  }
  // The parent is copied and its reference given back at once, so the recursion holds no inode
  // references while it runs.
  FInode parent = *parentIp;
  putWritable(parentIp);
  // The root is its own parent; there "/" is written and 0 answered. For /a/b the levels above
  // then append "/a" (length 2) and "/b" (length 4).
  if (parent.i_num == dir->i_num && parent.i_dev == dir->i_dev) {
    rootPath(path, size);
    return 0;
  }
  // A mounted root is named by the entry of the directory it is mounted on.
  const inode_nr number = dir->i_mounted_on != NO_MOUNT ? dir->i_mounted_on->i_num : dir->i_num;
  const int length = getPathFromInode(path, &parent, size);
  // When the deeper levels did not fit, length equals size, so this entry cannot fit either and
  // size is passed up.
  return findEntryName(parent, number, path, length, size);
}

int FInode::newNode(const char* path, int mode, block_nr first, FInode*& ip) {
  ip = nullptr;
  char name[NAME_BUFFER_SIZE];
  FInode* dir = nullptr;
  int rc = lastDir(path, name, dir);
  if (rc != 1) return rc;
  FInode* node = nullptr;
  rc = advance(dir, name, node);
  // Only a missing name creates an inode; any other failure of the lookup is returned as it is.
  if (node == nullptr && rc == FS_ENOENT) {
    rc = FInodeContainer_g.allocInode(dir->i_dev, mode, node);
    if (rc != 1) {
      putWritable(dir);
      return rc;
    }
    // The link is counted before the first write and taken back if no entry can be made, so the
    // final putWritable frees the inode through putInode's link check.
    ++node->i_data.i_nlinks;
    node->i_data.i_block[0] = first;
    node->i_dev->rw_inode(node, WRITE);
    inode_nr number = node->i_num;
    rc = dir->searchDir(name, &number, enter);
    if (rc != 1) {
      putWritable(dir);
      --node->i_data.i_nlinks;
      node->setDirty();
      putWritable(node);
      return rc;
    }
  } else if (node != nullptr) {
    // An existing name answers FS_EEXIST but still hands the found inode back in ip, with its
    // reference.
    rc = FS_EEXIST;
  }
  putWritable(dir);
  ip = node;
  return rc;
}

// --- the inode table ---

void FInodeContainer::init() {
  for (FInode& ip : inode_m) ip.init();
}

// A free slot for the inode: one reference, no mounts, clean.
FInode* FInodeContainer::takeSlot(BlkDev* dev, inode_nr number) {
  for (FInode& ip : inode_m) {
    // The first slot without a reference is reused; its i_data stays as it was until a read or
    // allocInode fills it.
    if (ip.i_count >= 1) continue;
    ip.i_dev = dev;
    ip.i_num = number;
    ip.i_count = 1;
    ip.i_mount = NO_MOUNT;
    ip.i_mounted_on = NO_MOUNT;
    ip.i_dirt = 0;
    return &ip;
  }
  UdroFsAssert("1==2", SOURCE, __LINE__);
}

int FInodeContainer::getInode(BlkDev* dev, inode_nr number, FInode*& ip) {
  ip = nullptr;
  for (FInode& slot : inode_m) {
    if (slot.i_count < 1) continue;
    UDRO_FS_ASSERT(slot.i_dev != nullptr, "dev", SOURCE);
    // Device and number identify an inode, so every user of a loaded inode shares the one slot.
    if (slot.i_dev == dev && slot.i_num == number) {
      slot.duplicate();
      ip = &slot;
      return 1;
    }
  }
  FInode* slot = takeSlot(dev, number);
  if (dev != nullptr) {
    const int rc = dev->rw_inode(slot, READ);
    if (rc != 1) {
      // A failed read frees the slot again.
      slot->i_count = 0;
      return rc;
    }
  }
  ip = slot;
  return 1;
}

int FInodeContainer::allocInode(BlkDev* dev, int mode, FInode*& ip) {
  ip = nullptr;
  UDRO_FS_ASSERT(dev != nullptr, "dev", SOURCE);
  inode_nr number = NO_INODE;
  const int rc = dev->new_inode(&number);
  if (rc != 1) return rc;
  FInode* slot = takeSlot(nullptr, number);
  slot->i_data.i_mode = static_cast<std::uint16_t>(mode);
  // The link count starts at 0; newNode counts the first link.
  slot->i_data.i_nlinks = 0;
  slot->i_data.i_uid = fp->fp_effuid;
  slot->i_data.i_gid = fp->fp_effgid;
  slot->i_pipe = 0;
  slot->i_dev = dev;
  slot->wipe();
  ip = slot;
  return 1;
}

void FInodeContainer::putInode(FInode* ip, WriteAccess access) {
  if (ip == nullptr) return;
  // The last reference may not go while a mount is attached in either direction.
  if (ip->i_count == 1) {
    UDRO_FS_ASSERT(ip->i_mount == NO_MOUNT, "ip->i_mount==NO_MOUNT", SOURCE);
    UDRO_FS_ASSERT(ip->i_mounted_on == NO_MOUNT, "ip->i_mounted_on==NO_MOUNT", SOURCE);
  }
  --ip->i_count;
  // The last reference on an unlinked inode frees its blocks and its number; clearing the dirty
  // mark keeps the freed inode from being written below.
  if (ip->i_count == 0 && ip->i_data.i_nlinks == 0) {
    ip->truncate();
    ip->i_pipe = 0;
    ip->i_dev->free_inode(ip->i_num);
    ip->clearDirty();
  }
  // With inodeNotWritable a dirty inode stays in memory until syncInodes or a later writable put.
  if (access == inodeWritable && ip->isDirty()) ip->i_dev->rw_inode(ip, WRITE);
}

int FInodeContainer::countInode(BlkDev* dev) const {
  int count = 0;
  for (const FInode& ip : inode_m)
    if (ip.i_count > 0 && ip.i_dev == dev) count += ip.i_count;
  return count;
}

int FInodeContainer::syncInodes() {
  int rc = 1;
  for (FInode& ip : inode_m)
    if (ip.i_count > 0 && ip.isDirty()) rc = ip.i_dev->rw_inode(&ip, WRITE);
  return rc;
}

int count_root_inode() { return FInodeContainer_g.countInode(BlkDevContainer::getRootDev()); }

// --- reports ---

namespace {

// One device's line of the usage report; none when it gives no statistics.
void dfLine(BlkDev* dev, int& headerBlockSize) {
  SuperBlock* super = nullptr;
  dev->readSuper(&super);
  t_statfs st{};
  if (dev->ctrl(BLKDEV_CTRL_STATFS, &st) != 1) return;
  // The header is printed before the first device and again each time the block size differs from
  // the previous line's.
  if (st.fs_bsize != headerBlockSize) {
    headerBlockSize = st.fs_bsize;
    PRINT("Filesystem         %4d-blocks  Used Available Capacity Mounted on\r\n", st.fs_bsize);
  }
  const int nameLength = static_cast<int>(std::strlen(dev->getName()));
  PRINT("%s", dev->getName());
  // Names of up to 18 characters are padded to column 20; longer ones get a line of their own.
  if (nameLength <= 18)
    PRINT("%*s", 20 - nameLength, "");
  else
    PRINT_FIX("\r\n");
  if (super != nullptr && super->isMounted()) {
    const int used = st.fs_blocks - st.fs_bfree;
    // Whole percent, rounded down: 750 of 1000 used gives 75; a device with no blocks shows 0.
    const int capacity = st.fs_blocks == 0 ? 0 : 100 * used / st.fs_blocks;
    PRINT("%8d %7d %8d    %2d%%    ", st.fs_blocks, used, st.fs_bfree, capacity);
    char path[DF_PATH_SIZE] = "";
    FInode::getPathFromInode(path, super->mountPoint(), DF_PATH_SIZE);
    PRINT_FIX(path[0] != '\0' ? path : "/");
  } else {
    // An unmounted device shows only its total.
    PRINT("%8d", st.fs_blocks);
  }
  PRINT_FIX("\r\n");
}

}  // namespace

void BlkDevContainer::fsDf() {
  // The report walks inodes and the cache, so it runs under the file layer's lock.
  fsLock(1);
  int headerBlockSize = 0;
  for (int i = 0; i < MAX_DEV_IN_CONTAINER; ++i) {
    BlkDev* dev = storedDevice(i);
    if (dev != nullptr) dfLine(dev, headerBlockSize);
  }
  fsUnlock(1);
}

int memAvail(int blocks, int inodes) {
  if (fp == nullptr || fp->fp_workdir == nullptr) return FS_FAILURE;
  t_statfs st{};
  const int rc = fp->fp_workdir->i_dev->ctrl(BLKDEV_CTRL_STATFS, &st);
  if (rc != 1) return rc;
  // Inodes are checked first, so running short of both answers FS_ENFILE.
  if (st.fs_ifree < inodes) return FS_ENFILE;
  if (st.fs_bfree < blocks) return FS_FAILURE;
  return 1;
}
