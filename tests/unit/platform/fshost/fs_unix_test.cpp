// The host's conventions as the node's: results, modes, open options and the
// file system's statistics.
#include "platform/fshost/fs_unix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cerrno>

namespace {

// A -1 result takes its code from errno, a 0 result becomes 1 and a positive one passes through,
// as the cases expect.
TEST(HostTranslation, Results) {
  struct Case {
    int retval;
    int hostErrno;
    int code;
  } cases[] = {
      {5, 0, 5},         {0, 0, 1},          {-1, ENOTEMPTY, -66}, {-1, EINTR, -4},
      {-1, ENOENT, -2},  {-1, EEXIST, -17},  {-1, EFBIG, -27},     {-1, ENAMETOOLONG, -36},
      {-1, EPERM, -1},   {-1, ENOSPC, -28},  {-1, EMFILE, -24},    {-1, EIO, -5},
  };
  for (const Case& c : cases) {
    // errno is set before each call because the translation reads it.
    errno = c.hostErrno;
    EXPECT_EQ(unix_to_orva_return(c.retval), c.code) << c.retval << " " << c.hostErrno;
  }
}

TEST(HostTranslation, Modes) {
  // 0100644 is exactly 0x81A4; 0104755 gives 0x81ED, the value of 0100755, so the setuid bit 04000
  // does not survive.
  EXPECT_EQ(unix_to_orva_mode_field(0100644), 0x81A4);
  EXPECT_EQ(unix_to_orva_mode_field(0104755), 0x81ED);
  EXPECT_EQ(unix_to_orva_mode_field(040755), 0x41ED);
}

TEST(HostTranslation, OpenOptions) {
  struct Case {
    unsigned options;
    int flags;
  } cases[] = {
      {4, O_RDONLY},
      {2, O_WRONLY},
      {6, O_RDWR},
      {0, O_RDONLY},
      {514, O_WRONLY | O_CREAT | O_TRUNC},
      {1538, O_WRONLY | O_CREAT | O_TRUNC | O_SYNC},
      {2562, O_WRONLY | O_CREAT | O_TRUNC},
      {0x1002, O_WRONLY | O_APPEND},
  };
  // Read from the table: 4 reads, 2 writes, 6 is both, 512 adds create and truncate, 1024 adds
  // O_SYNC, 2048 adds nothing and 0x1000 appends.
  for (const Case& c : cases) EXPECT_EQ(orva_to_unix_open_flags(c.options), c.flags) << c.options;
}

TEST(HostTranslation, StatisticsScaleIntoSixteenBits) {
  struct statvfs host{};
  host.f_frsize = 4096;
  host.f_blocks = 1000000;
  host.f_bavail = 500000;
  host.f_files = 200000;
  host.f_favail = 100000;
  t_statfs out{};
  statfs_unix2udro(host, &out);
  // 1000000 blocks of 4096 bytes are 62500 blocks of 65536, reported with a block size of 65535 to
  // fit sixteen bits; 500000 free become 31250.
  EXPECT_EQ(out.fs_blocks, 62500);
  EXPECT_EQ(out.fs_bsize, 65535);
  EXPECT_EQ(out.fs_bfree, 31250);
  // Inodes scale by four: 200000 to 50000 and 100000 to 25000; the used counts are total minus
  // free.
  EXPECT_EQ(out.fs_inodes, 50000);
  EXPECT_EQ(out.fs_ifree, 25000);
  EXPECT_EQ(out.fs_bused, 31250);
  EXPECT_EQ(out.fs_iused, 25000);
  EXPECT_EQ(out.fs_brecv, 0);
}

}  // namespace
