// The inode layer on the test device with 1024-byte blocks; the process's
// root and working directory are the device's root inode.
#include "nodefs/FInode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "NodeFsAsserts.h"
#include "RamBlkDev.h"
#include "platform/fshost/fs_codes.h"

namespace {

// Source name that this file's FS assertions report, matched by EXPECT_FS_ASSERT.
constexpr const char* SOURCE = "src/FSHOST/FSKRNL/FInode";
// Equals dev_m's block size, so a file offset of n * KB falls at the start of file block n.
constexpr long KB = 1024;
// 1024-byte blocks hold 16-bit entries, as rawEntry reads them, which gives 1024 / 2 = 512.
constexpr long N = 512;  // block numbers in an indirect block

using nodefstest::makeDirectory;
using nodefstest::makeFile;
using nodefstest::NodeFsWorld;
using nodefstest::RamBlkDev;

// Shorthand for the global inode table that all these tests share.
FInodeContainer& table() { return FInodeContainer_g; }

class FInodeTest : public testing::Test {
 protected:
  NodeFsWorld world_m;
  RamBlkDev dev_m{"/dev/ram0", 1024, 1000, 64};
  // Every helper that hands out an inode raises this count, and put lowers it, so TearDown can
  // check the table.
  int held_m = 0;  // references the case keeps beyond the root's two

  // dev_m's root inode becomes the process's root and working directory.
  void SetUp() override { world_m.useRoot(dev_m); }

  // Every walk gives back what it took; no buffer stays in use.
  void TearDown() override {
    // The table must hold exactly the root's two references plus those still held. A leaked or
    // doubled put fails here, as does a cache buffer left in use.
    EXPECT_EQ(2 + held_m, table().countInode(&dev_m));
    EXPECT_FALSE(fileSystemCache_g.inUse());
    world_m.dropRoot();
  }

  FInode* root() { return world_m.root(); }

  // A new file, held by the case.
  FInode* newFile(const char* path) {
    FInode* ip = nullptr;
    // NO_BLOCK as the last argument creates the file with no preset first block.
    EXPECT_EQ(1, FInode::newNode(path, nodefstest::FILE_MODE, NO_BLOCK, ip));
    ++held_m;
    return ip;
  }

  void put(FInode* ip) {
    table().putInode(ip, FInodeContainer::inodeWritable);
    --held_m;
  }

  // Checks the code that eatPath returns. Only a non-null result counts as a held reference.
  FInode* walk(const char* path, int expected = 1) {
    FInode* ip = nullptr;
    EXPECT_EQ(expected, FInode::eatPath(path, ip)) << path;
    if (ip != nullptr) ++held_m;
    return ip;
  }

  // Syncs first so the device block shows what the cache still holds dirty.
  const unsigned char* raw(block_nr b) {
    fileSystemCache_g.syncBuffers();
    return dev_m.block(b);
  }

  // Reads entry index as a big-endian 16-bit number from bytes 2*index and 2*index+1; for example
  // the bytes 0x01 and 0x02 give 0x0102.
  static block_nr rawEntry(const unsigned char* block, long index) {
    return static_cast<block_nr>((block[2 * index] << 8) | block[2 * index + 1]);
  }
};

TEST_F(FInodeTest, SingleIndirectEntriesAreBigEndian) {
  FInode* ip = newFile("/f");
  // File block 7 is the first one past the seven direct slots, so writing it creates the
  // single-indirect block and stores the number in that block's entry 0.
  EXPECT_EQ(1, ip->writeMap(7 * KB, 0x0102));
  const block_nr single = ip->i_data.i_block[SINGLE_INDIRECT];
  ASSERT_NE(NO_BLOCK, single);
  const unsigned char* b = raw(single);
  EXPECT_EQ(0x01, b[0]);
  EXPECT_EQ(0x02, b[1]);
  // Entry 1 of the new indirect block is still all 0xFF bytes, and readMap of block 8 gives
  // NO_BLOCK from it.
  EXPECT_EQ(0xFF, b[2]);
  // Any offset inside block 7 maps to the same block number.
  EXPECT_EQ(0x0102, ip->readMap(7 * KB + 5));
  EXPECT_EQ(NO_BLOCK, ip->readMap(8 * KB));
  // Block 3 is direct, so its number goes straight into i_block[3].
  EXPECT_EQ(1, ip->writeMap(3 * KB, 0x0304));
  EXPECT_EQ(0x0304, ip->i_data.i_block[3]);
  EXPECT_EQ(0x0304, ip->readMap(3 * KB));
  put(ip);
}

TEST_F(FInodeTest, DoubleIndirectRange) {
  FInode* ip = newFile("/f");
  // With N = 512, first is file block 519, the first past the direct and single-indirect range.
  // last is block 519 + 262144 - 1 = 262662, the final block the double-indirect block reaches.
  const long first = (7 + N) * KB;
  const long last = (7 + N + N * N - 1) * KB;
  EXPECT_EQ(1, ip->writeMap(first, 0x0A0B));
  EXPECT_EQ(1, ip->writeMap(last, 0x0C0D));
  // Writes only into the double-indirect range leave the single-indirect slot unallocated.
  EXPECT_EQ(NO_BLOCK, ip->i_data.i_block[SINGLE_INDIRECT]);
  const block_nr dbl = ip->i_data.i_block[DOUBLE_INDIRECT];
  ASSERT_NE(NO_BLOCK, dbl);
  // Entry 0 of the double-indirect block points to the single-indirect block that covers first,
  // and entry N-1 to the one that covers last. Entry 1 stays unset.
  const block_nr firstSingle = rawEntry(raw(dbl), 0);
  const block_nr lastSingle = rawEntry(raw(dbl), N - 1);
  EXPECT_EQ(NO_BLOCK, rawEntry(raw(dbl), 1));
  EXPECT_EQ(0x0A0B, rawEntry(raw(firstSingle), 0));
  EXPECT_EQ(0x0C0D, rawEntry(raw(lastSingle), N - 1));
  EXPECT_EQ(0x0A0B, ip->readMap(first));
  EXPECT_EQ(0x0C0D, ip->readMap(last));
  // first + N * KB lies under the unset entry 1.
  EXPECT_EQ(NO_BLOCK, ip->readMap(first + N * KB));

  // Past the last reachable block, writeMap gives FS_EFBIG, and readMap gives NO_BLOCK without
  // reading the device at all.
  const int reads = dev_m.reads_m;
  EXPECT_EQ(FS_EFBIG, ip->writeMap(last + KB, 1));
  EXPECT_EQ(NO_BLOCK, ip->readMap(last + KB));
  EXPECT_EQ(NO_BLOCK, ip->readMap(100 * last));
  EXPECT_EQ(reads, dev_m.reads_m);
  put(ip);
}

TEST_F(FInodeTest, FailedSingleIndirectAllocationUndoesTheDoubleIndirectBlock) {
  FInode* ip = newFile("/f");
  const unsigned freeBefore = dev_m.freeBlocks();
  // One allocation succeeds and the next fails. The double-indirect block is taken, the
  // single-indirect one below it fails, and the taken block is freed again.
  dev_m.failAllocationAfter(1);
  EXPECT_EQ(FS_FAILURE, ip->writeMap((7 + N) * KB, 0x0102));
  EXPECT_EQ(NO_BLOCK, ip->i_data.i_block[DOUBLE_INDIRECT]);
  EXPECT_EQ(freeBefore, dev_m.freeBlocks());
  EXPECT_EQ(1, dev_m.frees_m);
  // No block at all: the allocation's code.
  EXPECT_EQ(RamBlkDev::NO_SPACE, ip->writeMap((7 + N) * KB, 0x0102));
  // With every allocation now failing, a write that needs the single-indirect block gives
  // FS_FAILURE and leaves that slot unset.
  EXPECT_EQ(FS_FAILURE, ip->writeMap(7 * KB, 0x0102));
  EXPECT_EQ(NO_BLOCK, ip->i_data.i_block[SINGLE_INDIRECT]);
  // -1 turns the injected failures off so the put and TearDown work normally.
  dev_m.failAllocationAfter(-1);
  put(ip);
}

TEST_F(FInodeTest, ChunksReadBackAndHolesReadFF) {
  FInode* ip = newFile("/f");
  const int writes = dev_m.writes_m;
  char text[] = "hello, node";
  // The arguments are buffer, file position, offset in the block, count, flags, and 1 to write.
  // This puts the 12 bytes of text, terminator included, at byte 100 of file block 2.
  EXPECT_EQ(1, ip->rw_chunk(text, 2 * KB + 100, 100, sizeof(text), 0, 1));
  // The size is raised so the bytes to read back lie inside the file.
  ip->i_data.i_size = 2 * KB + 100 + sizeof(text);
  char back[sizeof(text)] = {};
  EXPECT_EQ(1, ip->rw_chunk(back, 2 * KB + 100, 100, sizeof(back), 0, 0));
  EXPECT_STREQ(text, back);
  char hole[8];
  // Block 1 was never written, and reading it gives 0xFF bytes.
  EXPECT_EQ(1, ip->rw_chunk(hole, KB, 0, sizeof(hole), 0, 0));
  EXPECT_EQ(std::string(8, '\xFF'), std::string(hole, 8));
  // The write stayed in the cache; the device sees it only after syncBuffers.
  EXPECT_EQ(writes, dev_m.writes_m);
  fileSystemCache_g.syncBuffers();
  EXPECT_EQ(0, std::memcmp(text, dev_m.block(ip->i_data.i_block[2]) + 100, sizeof(text)));
  // A whole block over the old one is not read first.
  const int reads = dev_m.reads_m;
  std::vector<char> whole(KB, 'w');
  // A write of KB bytes at block offset 0 replaces the whole block.
  EXPECT_EQ(1, ip->rw_chunk(whole.data(), 2 * KB, 0, KB, 0, 1));
  EXPECT_EQ(reads, dev_m.reads_m);
  put(ip);
}

TEST_F(FInodeTest, SynchronousModeWritesTheChunkAtOnce) {
  FInode* ip = newFile("/f");
  char text[] = "sync";
  const int writes = dev_m.writes_m;
  // With O_SYNC_WRITE the block reaches the device within the same call, as exactly one device
  // write.
  EXPECT_EQ(1, ip->rw_chunk(text, 0, 0, sizeof(text), O_SYNC_WRITE, 1));
  EXPECT_EQ(writes + 1, dev_m.writes_m);
  EXPECT_EQ(0, std::memcmp(text, dev_m.block(ip->i_data.i_block[0]), sizeof(text)));
  // When the device fails that block's write, rw_chunk returns the device's FAILED code.
  // failWriteOf(NO_BLOCK) turns the failure off again.
  dev_m.failWriteOf(ip->i_data.i_block[0]);
  EXPECT_EQ(RamBlkDev::FAILED, ip->rw_chunk(text, 0, 0, sizeof(text), O_SYNC_WRITE, 1));
  dev_m.failWriteOf(NO_BLOCK);
  put(ip);
}

TEST_F(FInodeTest, TruncateFreesEveryBlock) {
  FInode* ip = newFile("/f");
  const unsigned freeBefore = dev_m.freeBlocks();
  std::vector<char> data(KB, 'd');
  // 600 blocks split as 7 direct, 512 under the single-indirect block and 81 under the
  // double-indirect block. The last part needs one more single-indirect block under the double
  // one, which makes 603 blocks in all.
  for (long i = 0; i < 600; ++i) {
    ASSERT_EQ(1, ip->rw_chunk(data.data(), i * KB, 0, KB, 0, 1));
    ip->i_data.i_size = static_cast<std::int32_t>((i + 1) * KB);
  }
  EXPECT_EQ(freeBefore - 603, dev_m.freeBlocks());  // 600, two single- and one double-indirect
  // truncate frees all 603 blocks, sets the size to 0 and leaves every slot of the device's inode
  // record at NO_BLOCK.
  EXPECT_EQ(1, ip->truncate());
  EXPECT_EQ(freeBefore, dev_m.freeBlocks());
  EXPECT_EQ(0, ip->i_data.i_size);
  for (block_nr b : dev_m.inodeRecord(ip->i_num).i_block) EXPECT_EQ(NO_BLOCK, b);
  put(ip);
}

TEST_F(FInodeTest, DirectoryEntries) {
  char abc[] = "abc";
  inode_nr number = 0x0203;
  // The root grows from 32 to 48 bytes, so entries are 16 bytes and the new one sits at byte 32.
  // It holds the big-endian inode number followed by the zero-terminated name.
  EXPECT_EQ(1, root()->searchDir(abc, &number, FInode::enter));
  EXPECT_EQ(48, root()->i_data.i_size);
  const unsigned char* entry = raw(0) + 32;
  const unsigned char expected[] = {0x02, 0x03, 'a', 'b', 'c', 0};
  EXPECT_EQ(0, std::memcmp(expected, entry, sizeof(expected)));
  inode_nr found = 0;
  EXPECT_EQ(1, root()->searchDir(abc, &found, FInode::lookup));
  EXPECT_EQ(0x0203, found);

  // Removal overwrites all 16 bytes of the entry with 0xFF. A later lookup or removal of the same
  // name then gives FS_ENOENT.
  EXPECT_EQ(1, root()->searchDir(abc, &found, FInode::remove));
  entry = raw(0) + 32;
  EXPECT_EQ(std::string(16, '\xFF'), std::string(reinterpret_cast<const char*>(entry), 16));
  EXPECT_EQ(FS_ENOENT, root()->searchDir(abc, &found, FInode::lookup));
  EXPECT_EQ(FS_ENOENT, root()->searchDir(abc, &found, FInode::remove));

  char xyz[] = "xyz";
  number = 0x0405;
  // The freed slot is reused: the size stays 48, and byte 32 now holds the high byte of 0x0405.
  EXPECT_EQ(1, root()->searchDir(xyz, &number, FInode::enter));
  EXPECT_EQ(48, root()->i_data.i_size);
  EXPECT_EQ(0x04, raw(0)[32]);
}

TEST_F(FInodeTest, FullBlockGetsANewBlock) {
  char name[NAME_BUFFER_SIZE];
  // e2 to e63 are 62 entries. Together with the root's two existing entries they make 64 × 16 =
  // 1024 bytes, exactly one full block.
  for (int i = 2; i < 64; ++i) {
    std::snprintf(name, sizeof(name), "e%d", i);
    inode_nr number = static_cast<inode_nr>(i);
    ASSERT_EQ(1, root()->searchDir(name, &number, FInode::enter));
  }
  EXPECT_EQ(KB, root()->i_data.i_size);
  EXPECT_EQ(NO_BLOCK, root()->i_data.i_block[1]);
  std::strcpy(name, "last");
  inode_nr number = 99;
  // The 65th entry allocates block 1 and sits at its start as 0x00, 0x63 (99) followed by "last".
  // The size becomes KB + 16.
  EXPECT_EQ(1, root()->searchDir(name, &number, FInode::enter));
  EXPECT_EQ(KB + 16, root()->i_data.i_size);
  ASSERT_NE(NO_BLOCK, root()->i_data.i_block[1]);
  EXPECT_EQ(0, std::memcmp("\x00\x63last", raw(root()->i_data.i_block[1]), 7));
  inode_nr found = 0;
  EXPECT_EQ(1, root()->searchDir(name, &found, FInode::lookup));
  EXPECT_EQ(99, found);
}

TEST_F(FInodeTest, LongNamesAreCutTo13Characters) {
  EXPECT_EQ(1, makeFile("/abcdefghijklmnopqrst"));
  // The stored name is the first 13 characters and a zero, in the 14 bytes after the entry's
  // 2-byte number.
  EXPECT_EQ(0, std::memcmp("abcdefghijklm\0", raw(0) + 32 + 2, 14));
  FInode* ip = walk("/abcdefghijklmnopqrst");
  // Any name that shares the first 13 characters resolves to the same inode.
  FInode* same = walk("/abcdefghijklmXYZ");
  EXPECT_EQ(ip, same);
  char name[] = "abcdefghijklmnopqrst";
  inode_nr found = 0;
  EXPECT_EQ(1, root()->searchDir(name, &found, FInode::lookup));
  // searchDir also cuts the caller's own buffer to 13 characters in place.
  EXPECT_STREQ("abcdefghijklm", name);
  put(ip);
  put(same);
}

TEST_F(FInodeTest, PathWalks) {
  ASSERT_EQ(1, makeDirectory("/a"));
  ASSERT_EQ(1, makeFile("/a/b"));
  FInode* b = walk("/a/b");
  ASSERT_NE(nullptr, b);
  // The working directory is the root, so a relative path, repeated or trailing slashes, "." and
  // ".." all reach the same inode.
  for (const char* path : {"a/b", "//a///b/", "/a/./b", "/a/../a/b"}) {
    FInode* again = walk(path);
    EXPECT_EQ(b, again) << path;
    put(again);
  }
  // A missing last or middle component gives FS_ENOENT, and a path that continues through a file
  // gives FS_ENOTDIR. None of these hands back an inode.
  EXPECT_EQ(nullptr, walk("/a/x", FS_ENOENT));
  EXPECT_EQ(nullptr, walk("/x/b", FS_ENOENT));
  EXPECT_EQ(nullptr, walk("/a/b/c", FS_ENOTDIR));
  FInode* top = walk("/");
  EXPECT_EQ(root(), top);
  put(top);
  // A 4100-character component fails with FS_FAILURE, whether it is the last component or sits in
  // the middle.
  const std::string longName = "/a/" + std::string(4100, 'n');
  EXPECT_EQ(nullptr, walk(longName.c_str(), FS_FAILURE));
  EXPECT_EQ(nullptr, walk(("/" + std::string(4100, 'n') + "/b").c_str(), FS_FAILURE));
  put(b);
}

TEST_F(FInodeTest, MountedFileSystem) {
  RamBlkDev second("/dev/ram1", 1024, 100, 16);
  ASSERT_EQ(1, makeDirectory("/mnt"));
  ASSERT_EQ(1, makeDirectory("/a"));
  ASSERT_EQ(1, makeDirectory("/a/b"));
  FInode* mnt = walk("/mnt");
  FInode* mountedRoot = nullptr;
  // Mounts by hand: /mnt's i_mount points to the second device's root, and that root's
  // i_mounted_on points back.
  ASSERT_EQ(1, table().getInode(&second, RamBlkDev::ROOT_INODE, mountedRoot));
  mnt->i_mount = mountedRoot;
  mountedRoot->i_mounted_on = mnt;

  // Creating under /mnt crosses the mount, so the file lands on the second device.
  ASSERT_EQ(1, makeFile("/mnt/f"));
  FInode* f = walk("/mnt/f");
  EXPECT_EQ(&second, f->i_dev);
  // This walk takes a second reference to f, which is why f is put twice below.
  EXPECT_EQ(f, walk("/mnt//f/"));
  // ".." from the mounted root crosses back to the first device and reaches its root.
  FInode* up = walk("/mnt/..");
  EXPECT_EQ(root(), up);

  char path[64];
  // Returns the length of the path it writes, with 0 for the root's "/".
  EXPECT_EQ(0, FInode::getPathFromInode(path, root(), sizeof(path)));
  EXPECT_STREQ("/", path);
  FInode* ab = walk("/a/b");
  EXPECT_EQ(4, FInode::getPathFromInode(path, ab, sizeof(path)));
  EXPECT_STREQ("/a/b", path);
  // The mounted root's path is found through its i_mounted_on link as "/mnt".
  EXPECT_EQ(4, FInode::getPathFromInode(path, mountedRoot, sizeof(path)));
  EXPECT_STREQ("/mnt", path);
  // A 4-byte buffer cannot hold "/a/b" and its terminator, yet the returned length is still 4.
  EXPECT_EQ(4, FInode::getPathFromInode(path, ab, 4));  // does not fit

  // The second device holds three references: the mounted root and f twice.
  EXPECT_EQ(3, table().countInode(&second));
  put(f);
  put(f);
  put(up);
  put(ab);
  // The mount links are cleared before the mounted root is put; the death test below shows that
  // putting an inode with i_mount still set asserts.
  mnt->i_mount = NO_MOUNT;
  mountedRoot->i_mounted_on = NO_MOUNT;
  table().putInode(mountedRoot, FInodeContainer::inodeWritable);
  EXPECT_EQ(0, table().countInode(&second));
  put(mnt);
}

TEST_F(FInodeTest, SameEntry) {
  ASSERT_EQ(1, makeDirectory("/a"));
  // FS_ESAMEFILE is returned when two spellings name the same entry, even though /a/b does not
  // exist.
  EXPECT_EQ(FS_ESAMEFILE, FInode::PathNotIdentical("/a/b", "a/b"));
  EXPECT_EQ(FS_ESAMEFILE, FInode::PathNotIdentical("/a/b", "/a/./b"));
  EXPECT_EQ(1, FInode::PathNotIdentical("/a/b", "/a/c"));
  // Two identical paths inside a missing directory give 1, not FS_ESAMEFILE.
  EXPECT_EQ(1, FInode::PathNotIdentical("/x/b", "/x/b"));
}

TEST_F(FInodeTest, NewNode) {
  FInode* ip = nullptr;
  // The last argument becomes the first block of the new inode's device record. The new file
  // starts with one link.
  EXPECT_EQ(1, FInode::newNode("/f", nodefstest::FILE_MODE, 0x0042, ip));
  ++held_m;
  ASSERT_NE(nullptr, ip);
  EXPECT_EQ(1, ip->i_data.i_nlinks);
  EXPECT_EQ(0x0042, dev_m.inodeRecord(ip->i_num).i_block[0]);
  EXPECT_EQ(1024u, ip->i_block_size);
  FInode* existing = nullptr;
  // An existing name gives FS_EEXIST and still hands back that inode with one more reference, so
  // i_count is 2 and both references must be put.
  EXPECT_EQ(FS_EEXIST, FInode::newNode("/f", nodefstest::FILE_MODE, NO_BLOCK, existing));
  ++held_m;
  EXPECT_EQ(ip, existing);
  EXPECT_EQ(2, ip->i_count);
  put(existing);
  put(ip);
  FInode* missing = nullptr;
  // A missing parent gives FS_ENOENT, hands back no inode, and takes no reference.
  EXPECT_EQ(FS_ENOENT, FInode::newNode("/x/f", nodefstest::FILE_MODE, NO_BLOCK, missing));
  EXPECT_EQ(nullptr, missing);
}

TEST_F(FInodeTest, NewNodeThatCannotBeEnteredIsFreed) {
  const unsigned freeInodes = dev_m.freeInodes();
  dev_m.failAllocationAfter(0);  // the directory needs no block, the entry does not fit
  char name[NAME_BUFFER_SIZE];
  // These 62 entries fill the root's first block without any allocation. newNode then gets an
  // inode but cannot get the block its entry needs, so it gives that inode back.
  for (int i = 2; i < 64; ++i) {
    std::snprintf(name, sizeof(name), "e%d", i);
    inode_nr number = static_cast<inode_nr>(i);
    ASSERT_EQ(1, root()->searchDir(name, &number, FInode::enter));
  }
  FInode* ip = nullptr;
  EXPECT_EQ(RamBlkDev::NO_SPACE, FInode::newNode("/f", nodefstest::FILE_MODE, NO_BLOCK, ip));
  EXPECT_EQ(nullptr, ip);
  EXPECT_EQ(freeInodes, dev_m.freeInodes());
  EXPECT_EQ(1, dev_m.inodeFrees_m);
}

TEST_F(FInodeTest, LastReferenceOfAnUnlinkedInodeFreesIt) {
  FInode* ip = newFile("/f");
  const unsigned freeBlocks = dev_m.freeBlocks();
  char text[] = "data";
  ip->rw_chunk(text, 0, 0, sizeof(text), 0, 1);
  ip->i_data.i_size = sizeof(text);
  EXPECT_EQ(freeBlocks - 1, dev_m.freeBlocks());
  // With no links left, putting the last reference frees the data block and the inode on the
  // device. The slot's i_dirt is read after the put and must be 0.
  ip->i_data.i_nlinks = 0;
  const inode_nr number = ip->i_num;
  put(ip);
  EXPECT_EQ(freeBlocks, dev_m.freeBlocks());
  EXPECT_EQ(1, dev_m.inodeFrees_m);
  EXPECT_FALSE(dev_m.inodeUsed(number));
  EXPECT_EQ(0, ip->i_dirt);
}

TEST_F(FInodeTest, PermissionsAsUserZeroOfGroupZero) {
  struct Case {
    std::int32_t uid;
    std::uint8_t gid;
    std::uint16_t mode;
    int access;
    int expected;
  };
  // Only the class matching uid 0 and gid 0 is used, with no override for uid 0. Owner bits apply
  // when uid is 0, and group bits when only gid is 0, even where another class would allow the
  // access; for example 0070 with uid 0 refuses access 1. Otherwise the other bits apply.
  const Case cases[] = {
      {0, 5, 0700, 7, 1},    {0, 5, 0500, 3, FS_EACCES}, {0, 0, 0070, 1, FS_EACCES},
      {3, 0, 0050, 1, 1},    {3, 0, 0705, 4, FS_EACCES}, {3, 0, 0020, 2, 1},
      {3, 4, 0001, 1, 1},    {3, 4, 0770, 1, FS_EACCES}, {3, 4, 0006, 6, 1},
      {3, 4, 0004, 0x0C, 1},  // only the low three bits are asked for
  };
  for (const Case& c : cases) {
    FInode ip{};
    ip.i_data.i_uid = c.uid;
    ip.i_data.i_gid = c.gid;
    // I_DIRECTORY is set with the permission bits, making each case a directory.
    ip.i_data.i_mode = static_cast<std::uint16_t>(I_DIRECTORY | c.mode);
    EXPECT_EQ(c.expected, ip.forbidden(c.access)) << std::oct << c.mode << " uid " << c.uid;
  }
  root()->i_data.i_mode = I_DIRECTORY | 0500;
  char name[] = "x";
  inode_nr number = 5;
  // With the owner's write bit gone, entering a name fails with FS_EACCES, while a lookup still
  // runs and finds nothing.
  EXPECT_EQ(FS_EACCES, root()->searchDir(name, &number, FInode::enter));
  EXPECT_EQ(FS_ENOENT, root()->searchDir(name, &number, FInode::lookup));
  // The root is opened up again so newFile can enter /f.
  root()->i_data.i_mode = I_DIRECTORY | 0777;
  FInode* file = newFile("/f");
  // searchDir on a plain file gives FS_ENOTDIR.
  EXPECT_EQ(FS_ENOTDIR, file->searchDir(name, &number, FInode::lookup));
  put(file);
}

TEST_F(FInodeTest, InodeTableSynchronisation) {
  FInode* ip = newFile("/f");
  ip->i_data.i_size = 77;
  ip->setDirty();
  // syncInodes writes the dirty inode's size into the device record.
  EXPECT_EQ(1, table().syncInodes());
  EXPECT_EQ(77, dev_m.inodeRecord(ip->i_num).i_size);
  BlkDevContainer::setRootDev("/dev/ram0");
  // With /dev/ram0 as root device, count_root_inode reports 3: the root's two references and the
  // file held here.
  EXPECT_EQ(3, count_root_inode());
  put(ip);
}

using FInodeDeathTest = FInodeTest;

TEST_F(FInodeDeathTest, FullInodeTable) {
  // The threadsafe style runs each statement in a fresh process, so the broken table and root
  // never reach TearDown.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_FS_ASSERT("1==2", SOURCE, {
    for (int i = 0; i < NR_INODES; ++i) {
      FInode* ip = nullptr;
      table().allocInode(&dev_m, nodefstest::FILE_MODE, ip);
    }
  });
  EXPECT_FS_ASSERT("ip->i_mount==NO_MOUNT", SOURCE, {
    root()->i_mount = root();
    table().putInode(root(), FInodeContainer::inodeWritable);
    table().putInode(root(), FInodeContainer::inodeWritable);
  });
}

}  // namespace
