/*
 * Implements an in-memory block device and the per-test kernel world for the node file system's
 * tests. The device keeps its blocks in one byte vector and its inode records in another, plus one
 * used-flag vector for each. format rebuilds them, the allocators take the first free entry, and
 * rw_block and rw_inode copy between the medium and the caller while counting and optionally
 * failing. NodeFsWorld starts the file layer and routes console writes into a string. useRoot
 * lends the process a device's root inode, and dropRoot gives it back.
 */
#include "RamBlkDev.h"

#include <cstring>

#include "nodefs/Cache.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_host.h"

namespace nodefstest {

namespace {

constexpr std::uint16_t ROOT_MODE = I_DIRECTORY | 0777;

}  // namespace

RamBlkDev::RamBlkDev(const char* name, unsigned blockSize, unsigned blocks, unsigned inodes, const char* parentName,
                     bool major)
    : BlkDev(parentName, name, major),
      blockSize_m(blockSize),
      blocks_m(blocks),
      data_m(std::size_t{blockSize} * blocks, 0),
      blockUsed_m(blocks, false),
      inodes_m(inodes),
      inodeUsed_m(inodes, false) {
  // Formatting at construction means a new device already holds the root directory.
  format(false);
}

// Drops this device's blocks from the shared cache, so no cached buffer refers to a destroyed
// device.
RamBlkDev::~RamBlkDev() { fileSystemCache_g.invalidate(this); }

int RamBlkDev::format(bool) {
  // Every byte becomes 0xFF; only block 0 is rewritten below, with the root's two entries.
  std::fill(data_m.begin(), data_m.end(), 0xFF);
  std::fill(blockUsed_m.begin(), blockUsed_m.end(), false);
  std::fill(inodeUsed_m.begin(), inodeUsed_m.end(), false);
  for (t_hard_inode& ip : inodes_m) {
    std::memset(&ip, 0, sizeof(ip));
    for (block_nr& b : ip.i_block) b = NO_BLOCK;
  }
  // Inode 0 and block 0 are marked used, so new_inode never returns 0 and the root's directory
  // block is never handed out.
  inodeUsed_m[0] = true;
  inodeUsed_m[ROOT_INODE] = true;
  blockUsed_m[0] = true;
  t_hard_inode& root = inodes_m[ROOT_INODE];
  root.i_mode = ROOT_MODE;
  root.i_nlinks = 2;
  root.i_size = 2 * sizeof(t_dir_struct);
  root.i_block[0] = 0;
  auto* entries = reinterpret_cast<t_dir_struct*>(block(0));
  // With i = 0 the name is ".", with i = 1 it is ".."; zeroing the name first leaves the rest as
  // NUL. Both name ROOT_INODE, so the root is its own parent.
  for (int i = 0; i < 2; ++i) {
    hostToMedium16(entries[i].d_inum, ROOT_INODE);
    std::memset(entries[i].d_name, 0, sizeof(entries[i].d_name));
    std::memset(entries[i].d_name, '.', static_cast<std::size_t>(i + 1));
  }
  return 1;
}

unsigned RamBlkDev::freeBlocks() const {
  unsigned n = 0;
  for (bool used : blockUsed_m) n += used ? 0 : 1;
  return n;
}

unsigned RamBlkDev::freeInodes() const {
  unsigned n = 0;
  for (bool used : inodeUsed_m) n += used ? 0 : 1;
  return n;
}

int RamBlkDev::ctrl(int request, void* arg) {
  ctrlRequests_m.push_back(request);
  if (request == BLKDEV_CTRL_SYNC) ++syncs_m;
  // Only STATFS fills arg; every other request succeeds once recorded, and SYNC is also counted.
  if (request != BLKDEV_CTRL_STATFS) return 1;
  auto* st = static_cast<t_statfs*>(arg);
  std::memset(st, 0, sizeof(*st));
  st->fs_bsize = static_cast<std::uint16_t>(blockSize_m);
  st->fs_blocks = static_cast<std::uint16_t>(blocks_m);
  st->fs_bfree = static_cast<std::uint16_t>(freeBlocks());
  st->fs_bused = static_cast<std::uint16_t>(blocks_m - freeBlocks());
  st->fs_inodes = static_cast<std::uint16_t>(inodes_m.size());
  st->fs_ifree = static_cast<std::uint16_t>(freeInodes());
  st->fs_iused = static_cast<std::uint16_t>(inodes_m.size() - freeInodes());
  return 1;
}

int RamBlkDev::rw_block(t_buf* bp, int direction) {
  const block_nr number = bp->b_blocknr;
  // The range check comes before the counters, so reads_m and writes_m count only valid blocks. An
  // injected failure is still counted, and a failed write is still listed in writtenBlocks_m.
  if (number >= blocks_m) return FAILED;
  // Direction 0 reads; any other value writes.
  if (direction == 0) {
    ++reads_m;
    if (number == failRead_m) return FAILED;
    std::memcpy(bp->b_x_block_data, block(number), blockSize_m);
    return 1;
  }
  ++writes_m;
  writtenBlocks_m.push_back(number);
  if (number == failWrite_m) return FAILED;
  std::memcpy(block(number), bp->b_x_block_data, blockSize_m);
  return 1;
}

bool RamBlkDev::allocationFails() {
  // A negative count never fails. Otherwise it counts down: failAllocationAfter(2) lets two
  // allocations succeed, then every later one fails, because the count stays at 0.
  if (allocationsLeft_m < 0) return false;
  if (allocationsLeft_m == 0) return true;
  --allocationsLeft_m;
  return false;
}

int RamBlkDev::new_block(block_nr* number) {
  *number = NO_BLOCK;
  // number is already NO_BLOCK, so both failure paths leave it that way.
  if (allocationFails()) return NO_SPACE;
  // First fit: after format, block 0 is taken, so the first allocation returns 1.
  for (unsigned b = 0; b < blocks_m; ++b) {
    if (blockUsed_m[b]) continue;
    blockUsed_m[b] = true;
    ++allocations_m;
    *number = static_cast<block_nr>(b);
    return 1;
  }
  return NO_SPACE;
}

int RamBlkDev::free_block(block_nr number) {
  // Freeing NO_BLOCK succeeds without counting a free.
  if (number == NO_BLOCK) return 1;
  if (number >= blocks_m) return FAILED;
  blockUsed_m[number] = false;
  ++frees_m;
  return 1;
}

int RamBlkDev::rw_inode(FInode* ip, int direction) {
  if (ip->i_num >= inodes_m.size()) return FAILED;
  if (direction == 0) {
    // Only a read needs the inode in use; a write neither checks nor sets the flag.
    if (!inodeUsed_m[ip->i_num]) return -2;
    ip->i_data = inodes_m[ip->i_num];
  } else {
    inodes_m[ip->i_num] = ip->i_data;
  }
  ip->i_block_size = blockSize_m;
  return 1;
}

int RamBlkDev::new_inode(inode_nr* number) {
  // First fit from inode 0, so after format the first new inode is 2. Allocation failure injection
  // does not apply here.
  for (std::size_t i = 0; i < inodes_m.size(); ++i) {
    if (inodeUsed_m[i]) continue;
    inodeUsed_m[i] = true;
    *number = static_cast<inode_nr>(i);
    return 1;
  }
  return NO_INODES;
}

int RamBlkDev::free_inode(inode_nr number) {
  if (number >= inodes_m.size()) return FAILED;
  inodeUsed_m[number] = false;
  ++inodeFrees_m;
  return 1;
}

int RamBlkDev::readSuper(SuperBlock** super) {
  *super = &super_m;
  return 1;
}

int RamBlkDev::cmd(int argc, char** argv) {
  commands_m.emplace_back(argv, argv + argc);
  return 1;
}

int RamBlkDev::readPartition(PartTable& table) {
  table = partTable_m;
  return 1;
}

int RamBlkDev::writePartition(PartTable table) {
  partTable_m = table;
  return 1;
}

// --- NodeFsWorld ---

namespace {

// Shared capture that keepConsole appends to; it returns nbytes, so each write counts as complete.
std::string console_g;

int keepConsole(const char* buffer, int nbytes, std::uint32_t) {
  console_g.append(buffer, static_cast<std::size_t>(nbytes));
  return nbytes;
}

}  // namespace

NodeFsWorld::NodeFsWorld() {
  FSinit();
  FProcContainer::initFProc();
  static_cast<void>(FProcContainer::getFproc());  // only to take the process's slot
  t_fsProcessCbks callbacks{nullptr, keepConsole, 0, 0, nullptr};
  // The callbacks of a process the world made itself: their install has no failure to tell.
  static_cast<void>(FSprocessCbks(&callbacks));
  // Cleared after the callbacks are installed, so the capture starts empty.
  console_g.clear();
  BlkDevContainer::static_init();
  fileSystemCache_g.init();
  FInodeContainer_g.init();
}

NodeFsWorld::~NodeFsWorld() {
  // Only the pointers are cleared; returning the references is dropRoot's job.
  fp->fp_rootdir = nullptr;
  fp->fp_workdir = nullptr;
}

std::string NodeFsWorld::takeConsole() {
  std::string text;
  text.swap(console_g);
  return text;
}

void NodeFsWorld::useRoot(RamBlkDev& dev) {
  FInodeContainer_g.getInode(&dev, RamBlkDev::ROOT_INODE, root_m);
  // getInode gives one reference and duplicate adds a second, one each for rootdir and workdir,
  // matching dropRoot's two putInode calls.
  root_m->duplicate();
  fp->fp_rootdir = root_m;
  fp->fp_workdir = root_m;
}

void NodeFsWorld::dropRoot() {
  FInodeContainer_g.putInode(fp->fp_rootdir, FInodeContainer::inodeWritable);
  FInodeContainer_g.putInode(fp->fp_workdir, FInodeContainer::inodeWritable);
  fp->fp_rootdir = nullptr;
  fp->fp_workdir = nullptr;
  root_m = nullptr;
}

int makeDirectory(const char* path) {
  char name[NAME_BUFFER_SIZE];
  FInode* parent = nullptr;
  int rc = FInode::lastDir(path, name, parent);
  if (rc != 1) return rc;
  // The parent's number is saved because the parent is put back before newNode resolves the path
  // again.
  inode_nr parentNumber = parent->i_num;
  FInodeContainer_g.putInode(parent, FInodeContainer::inodeWritable);
  FInode* dir = nullptr;
  rc = FInode::newNode(path, DIRECTORY_MODE, NO_BLOCK, dir);
  if (rc == 1) {
    char dot[] = ".";
    char dotdot[] = "..";
    inode_nr self = dir->i_num;
    rc = dir->searchDir(dot, &self, FInode::enter);
    // ".." is entered only if "." was, so rc carries the first failure.
    if (rc == 1) rc = dir->searchDir(dotdot, &parentNumber, FInode::enter);
  }
  // The new directory is put back whatever rc is.
  FInodeContainer_g.putInode(dir, FInodeContainer::inodeWritable);
  return rc;
}

int makeFile(const char* path) {
  FInode* file = nullptr;
  const int rc = FInode::newNode(path, FILE_MODE, NO_BLOCK, file);
  // The file is returned to the inode table at once; only the code is kept.
  FInodeContainer_g.putInode(file, FInodeContainer::inodeWritable);
  return rc;
}

}  // namespace nodefstest
