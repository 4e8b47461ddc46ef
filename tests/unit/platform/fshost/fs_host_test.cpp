// The host back-end on record 0, without executive or locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_extmem.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_path.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_nodefs.h"
#include "platform/fshost/fs_shellpaths.h"
#include "unit/platform/fshost/fs_test_dir.h"

namespace {

// Adds nothing to FsTestDir; the helpers the cases use (writeFile, readFile, exists, modeOf, dir_)
// come from it.
class FsHost : public FsTestDir {};

// The dispatcher on the real table.
TEST(FsDispatcher, OpcodesWithoutHandlerAnswerInvalidArgument) {
  // FSinit comes first so the real table is in place before fsCall. Each args is zeroed, so the
  // -22 (invalid argument) that every listed opcode must leave in rc cannot be left over from an
  // earlier call.
  FSinit();
  for (int opcode : {0, 10, 11, 12, 17, 18, 21, 22, 23, 24, 31}) {
    t_args args{};
    fsCall(opcode, &args);
    EXPECT_EQ(args.rc, -22) << opcode;
  }
}

TEST_F(FsHost, RoundTrip) {
  // Creating under a directory that does not yet exist answers -2 (no such entry). The second
  // mkdir of the same name answers -17 (already exists).
  EXPECT_EQ(FScreate("t/a", 0777), -2);
  EXPECT_EQ(FSmkdir("t", 0777), 1);
  EXPECT_EQ(FSmkdir("t", 0777), -17);
  int fd = FScreate("t/a", 0777);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FSwrite(fd, "0123456789", 10), 10);
  // Seeking from the end (whence 2) gives the size written, 10. Seeking past it to 100 succeeds
  // but does not grow the file: the stat below still reads 10.
  EXPECT_EQ(FSlseek(fd, 0, 2), 10);
  EXPECT_EQ(FSlseek(fd, 100, 0), 100);
  EXPECT_EQ(FSclose(fd), 1);
  // A second close answers -9 (bad descriptor), and so does any later call on that number.
  EXPECT_EQ(FSclose(fd), -9);
  EXPECT_EQ(FSlseek(fd, 0, 0), -9);
  // A directory that still holds a file is refused with -66.
  EXPECT_EQ(FSrmdir("t"), -66);
  t_stat st{};
  EXPECT_EQ(FSstat("t/a", &st), 1);
  EXPECT_EQ(st.st_mode & FS_S_IFMT, FS_S_IFREG);
  EXPECT_EQ(st.st_size, 10);
  // A 4096-character name answers -36 (name too long).
  EXPECT_EQ(FSopen(std::string(4096, 'x').c_str(), 4, 0), -36);
}

// Positions and sizes past 2 GiB do not fit the node's 32-bit fields.
TEST_F(FsHost, LargeFilesAnswerFileTooLarge) {
  int fd = FScreate("big", 0666);
  ASSERT_GE(fd, 0);
  // 0x7FFFFFFF is the largest position a signed 32-bit field holds. One byte further from the
  // current place (whence 1) answers -27 (file too large).
  EXPECT_EQ(FSlseek(fd, 0x7FFFFFFF, 0), 0x7FFFFFFF);
  EXPECT_EQ(FSlseek(fd, 1, 1), -27);
  EXPECT_EQ(1, FSclose(fd));
  // truncate makes a sparse 2 GiB file without writing it. Where the host cannot, the rest is
  // skipped rather than failed.
  if (truncate("big", 0x80000000LL) != 0) GTEST_SKIP() << "no sparse files here";
  t_stat st{};
  EXPECT_EQ(FSstat("big", &st), -27);
  EXPECT_EQ(FSlseek(0, 0x80000000L, 0), -27);
}

TEST_F(FsHost, ReadBackAndEndOfFile) {
  writeFile("f", "hello");
  int fd = FSopen("f", FS_O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  char buf[16] = {};
  EXPECT_EQ(FSread(fd, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "hello");
  // At the end of the file a read answers 0, not an error.
  EXPECT_EQ(FSread(fd, buf, sizeof buf), 0);
  t_stat st{};
  EXPECT_EQ(FSfstat(fd, &st), 1);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(FSclose(fd), 1);
  EXPECT_EQ(FSread(fd, buf, 1), -1);  // the host's own answer on a host descriptor
}

TEST_F(FsHost, OpenOptionsOnHostFiles) {
  writeFile("f", "abcdef");
  int fd = FSopen("f", 2562, 0777);  // write, created and truncated
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FSwrite(fd, "xy", 2), 2);
  EXPECT_EQ(1, FSclose(fd));
  EXPECT_EQ(readFile("f"), "xy");
  // Append places the new byte after the "xy" left by the truncating open, giving "xyz".
  fd = FSopen("f", FS_O_WRONLY | FS_O_APPEND, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FSwrite(fd, "z", 1), 1);
  EXPECT_EQ(1, FSclose(fd));
  EXPECT_EQ(readFile("f"), "xyz");
  EXPECT_EQ(FSopen("missing", FS_O_RDONLY, 0), -2);
}

// A reader that asks for a regular file gets one, through a link too, and it
// blocks as any other; a FIFO without a writer, a device or a directory is
// refused at once and leaves no descriptor open.
TEST_F(FsHost, RegularOnlyOpenJudgesTheOpenedFile) {
  writeFile("f", "abc");
  ASSERT_EQ(symlink("f", "link"), 0);
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  ASSERT_EQ(FSmkdir("d", 0777), 1);
  for (const char* name : {"f", "link"}) {
    const int fd = FSopen(name, FS_O_RDONLY | FS_O_REGULAR, 0);
    ASSERT_GE(fd, 0) << name;
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << name;
    char buffer[4] = {};
    EXPECT_EQ(FSread(fd, buffer, 4), 3) << name;
    EXPECT_EQ(FSclose(fd), FS_OK);
  }
  // Probes the lowest free descriptor number before and after the refused opens. If a refused open
  // had left a descriptor behind, the second probe would get a different number.
  const int lowestFree = open("/dev/null", O_RDONLY);
  close(lowestFree);
  for (const char* name : {"fifo", "/dev/zero", "d"})
    EXPECT_EQ(FSopen(name, FS_O_RDONLY | FS_O_REGULAR, 0), FS_ENOTREG) << name;
  const int stillFree = open("/dev/null", O_RDONLY);
  close(stillFree);
  EXPECT_EQ(stillFree, lowestFree);
  // A missing file keeps the plain no-such-entry code (-2) rather than FS_ENOTREG.
  EXPECT_EQ(FSopen("missing", FS_O_RDONLY | FS_O_REGULAR, 0), -2);
  EXPECT_EQ(fsErrorText(FS_ENOTREG), "not a regular file");
}

TEST_F(FsHost, LinkUnlinkAndMissingPaths) {
  writeFile("a", "1");
  // A hard link: b reads the same bytes, and b survives unlinking a.
  EXPECT_EQ(FSlink("a", "b"), 1);
  EXPECT_EQ(readFile("b"), "1");
  EXPECT_EQ(FSlink("a", "b"), -17);
  EXPECT_EQ(FSunlink("a"), 1);
  EXPECT_EQ(FSunlink("a"), -2);
  // rmdir on a regular file answers -20 (not a directory).
  EXPECT_EQ(FSrmdir("b"), -20);
  t_stat st{};
  EXPECT_EQ(FSstat("a", &st), -2);
  EXPECT_EQ(FSchroot("x"), -1);
}

// A path spelt with a final '/' names a directory, as the host reads it: no
// file is written, emptied or made by such a spelling, and a link spelt so is
// never removed or renamed through, nor is what it names.
TEST_F(FsHost, AFinalSlashNamesADirectory) {
  writeFile("f", "kept");
  ASSERT_EQ(::mkdir("d", 0777), 0);
  ASSERT_EQ(::symlink("f", "lf"), 0);
  ASSERT_EQ(::symlink("d", "ld"), 0);
  EXPECT_EQ(FSopen("f/", FS_O_WRONLY | FS_O_TRUNC, 0), -20);
  // A name to be created, spelt with a final slash, answers -21 (is a directory), and the lstat
  // below shows nothing was made.
  EXPECT_EQ(FScreate("new/", 0666), -21);
  EXPECT_EQ(FSunlink("f/"), -20);
  EXPECT_EQ(FSunlink("lf/"), -20);
  EXPECT_EQ(FSrmdir("ld/"), -20);
  EXPECT_EQ(fsRenameName("ld/", "moved"), -20);
  EXPECT_EQ(readFile("f"), "kept");
  struct stat st;
  EXPECT_EQ(::lstat("new", &st), -1);
  EXPECT_EQ(::lstat("lf", &st), 0);
  EXPECT_EQ(::lstat("ld", &st), 0);
  EXPECT_EQ(::lstat("d", &st), 0);
  // A real directory spelt with a final slash is still made and removed.
  EXPECT_EQ(FSmkdir("e/", 0777), 1);
  EXPECT_EQ(FSrmdir("e/"), 1);
}

TEST_F(FsHost, Listing) {
  writeFile("t_a", "");
  t_dirfd dirfd = 0;
  // On a non-directory the error is also written into dirfd, so the caller's handle never holds a
  // usable number.
  EXPECT_EQ(FSopendir("t_a", &dirfd), -20);
  EXPECT_EQ(dirfd, -20);

  ASSERT_EQ(FSmkdir("d", 0777), 1);
  for (const char* n : {"d/b", "d/a", "d/C"}) writeFile(n, "");
  ASSERT_EQ(FSopendir("d", &dirfd), 1);
  EXPECT_GT(dirfd, 0);
  std::vector<std::string> names;
  char name[256];
  int rc;
  while ((rc = FSreaddir(dirfd, name)) == 1) names.push_back(name);
  // The end of the listing answers -2 and leaves the name empty.
  EXPECT_EQ(rc, -2);
  EXPECT_STREQ(name, "");
  // Names come in byte order with "." and ".." first. "C" (0x43) sorts before "a" (0x61).
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "C", "a", "b"}));
  EXPECT_EQ(FSclosedir(dirfd), 1);
  EXPECT_EQ(FSreaddir(dirfd, name), -9);
  EXPECT_EQ(FSclosedir(dirfd), -9);
  std::strcpy(name, "junk");
  // Descriptor 0 is never a listing, and the name is still cleared.
  EXPECT_EQ(FSreaddir(0, name), -9);
  EXPECT_STREQ(name, "");
}

// The listing is taken when the directory is opened. The file added afterwards is not seen, so
// only "." and ".." count: n is 2.
TEST_F(FsHost, ListingTakenAtOpen) {
  ASSERT_EQ(FSmkdir("d", 0777), 1);
  t_dirfd dirfd = 0;
  ASSERT_EQ(FSopendir("d", &dirfd), 1);
  writeFile("d/late", "");
  char name[256];
  int n = 0;
  while (FSreaddir(dirfd, name) == 1) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(1, FSclosedir(dirfd));
}

// A 255-character name plus its terminator fills exactly 256 bytes. The '#' guard bytes at
// 256..263 must come back untouched, showing readdir writes no further.
TEST_F(FsHost, LongestNameArrivesWholeGuardUntouched) {
  ASSERT_EQ(FSmkdir("d", 0777), 1);
  std::string longName(255, 'n');
  writeFile("d/" + longName, "");
  t_dirfd dirfd = 0;
  ASSERT_EQ(FSopendir("d", &dirfd), 1);
  char buf[256 + 8];
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(FSreaddir(dirfd, buf), 1);  // "."
  ASSERT_EQ(FSreaddir(dirfd, buf), 1);  // ".."
  ASSERT_EQ(FSreaddir(dirfd, buf), 1);
  EXPECT_EQ(std::string(buf), longName);
  for (std::size_t i = 256; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#') << i;
  EXPECT_EQ(1, FSclosedir(dirfd));
}

TEST_F(FsHost, WorkingDirectory) {
  for (const char* d : {"a", "a/b", "a/c"}) ASSERT_EQ(FSmkdir(d, 0777), 1);
  writeFile("a/c/file", "");
  EXPECT_EQ(FSchdir("a/b"), 1);
  EXPECT_EQ(FSchdir(".."), 1);
  EXPECT_EQ(FSchdir("c"), 1);
  char buf[64];
  EXPECT_EQ(FSgetcwd(buf, 64), 1);
  // The working directory is spelt from the test directory as root, with a final slash.
  EXPECT_STREQ(buf, "/a/c/");
  // A 3-byte buffer gets the cut-down "/a" and still succeeds. A 1-byte buffer, with room only for
  // the terminator, answers -22.
  EXPECT_EQ(FSgetcwd(buf, 3), 1);
  EXPECT_STREQ(buf, "/a");
  EXPECT_EQ(FSgetcwd(buf, 1), -22);

  int fd = FScreate("new", 0666);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(1, FSclose(fd));
  EXPECT_TRUE(exists("a/c/new"));

  EXPECT_EQ(FSchdir("file"), -20);
  EXPECT_EQ(FSchdir("missing"), -2);
  // A failed chdir leaves the working directory as it was.
  EXPECT_EQ(FSgetcwd(buf, 64), 1);
  EXPECT_STREQ(buf, "/a/c/");

  // After returning to "/", a relative path resolves from the test directory again.
  EXPECT_EQ(FSchdir("/"), 1);
  EXPECT_EQ(FSgetcwd(buf, 64), 1);
  EXPECT_STREQ(buf, "/");
  t_stat st{};
  EXPECT_EQ(FSstat("a/c/new", &st), 1);
}

TEST_F(FsHost, ChdirWalksDotsAndSlashes) {
  for (const char* d : {"a", "a/b", ".x", "..."}) ASSERT_EQ(FSmkdir(d, 0777), 1);
  struct Case {
    const char* path;
    const char* cwd;
  } cases[] = {
      {"a//./b/", "/a/b/"}, {"../..", "/"}, {"..", "/"}, {".x", "/.x/"}, {"../...", "/.../"},
  };
  char buf[64];
  // Each case starts where the previous one left off. "a//./b/" collapses to /a/b/; "../.." from
  // there reaches /; ".." at / stays at /; ".x" and "..." are plain names, not dots.
  for (const Case& c : cases) {
    EXPECT_EQ(FSchdir(c.path), 1) << c.path;
    EXPECT_EQ(FSgetcwd(buf, 64), 1);
    EXPECT_STREQ(buf, c.cwd) << c.path;
  }
}

// With an empty prefix, an absolute host path is used as it stands, so the file lands in the test
// directory.
TEST_F(FsHost, AbsolutePathsWithEmptyPrefix) {
  std::string abs = dir_ + "/f";
  int fd = FScreate(abs.c_str(), 0666);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(1, FSclose(fd));
  EXPECT_TRUE(exists("f"));
}

// A prefix may not grow past 4095 characters: nested directories whose path
// has exactly 4095 characters, entered in one step, would need 4096.
TEST_F(FsHost, PrefixBeyondTheLimitIsRefused) {
  std::string path;
  // Names of up to 255 'd's joined by '/'. After k full names the length is 256k-1, so sixteen
  // names end at exactly 4095.
  while (path.size() < 4095) {
    std::size_t room = 4095 - path.size() - (path.empty() ? 0 : 1);
    std::string name(room < 255 ? room : 255, 'd');
    if (!path.empty()) path += '/';
    path += name;
    ASSERT_EQ(FSmkdir(path.c_str(), 0777), 1) << path.size();
  }
  ASSERT_EQ(path.size(), 4095u);
  EXPECT_EQ(FSchdir(path.c_str()), -1);
  char buf[8];
  // The refused chdir leaves the working directory at "/".
  EXPECT_EQ(FSgetcwd(buf, 8), 1);
  EXPECT_STREQ(buf, "/");
  // With the final slash the spelling itself is 4096 characters and is refused as too long (-36).
  EXPECT_EQ(FSchdir(std::string(path + "/").c_str()), -36);
}

TEST_F(FsHost, Statistics) {
  t_statfs sfs{};
  EXPECT_EQ(FSstatfs("/proc", &sfs), 1);
  EXPECT_GT(sfs.fs_blocks, 0);
  EXPECT_EQ(FSstatfs(".", &sfs), 1);
  EXPECT_GT(sfs.fs_blocks, 0);
  EXPECT_EQ(FSstatfs("missing", &sfs), -2);
}

TEST_F(FsHost, CreationModesUnderUmask022) {
  int fd = FScreate("c", 0777);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(1, FSclose(fd));
  fd = FSopen("o", FS_O_RDWR | FS_O_CREAT, 0777);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(1, FSclose(fd));
  ASSERT_EQ(FSmkdir("d", 0777), 1);
  // Both files asked for 0777 but come out 0644, dropping the execute bits as well as what umask
  // 022 removes. The directory gets 0777 & ~022 = 0755.
  EXPECT_EQ(modeOf("c"), 0644u);
  EXPECT_EQ(modeOf("o"), 0644u);
  EXPECT_EQ(modeOf("d"), 0755u);
}

// Character callbacks of record 0.
struct CbkLog {
  int rcvTimeout = 0;
  std::string sent;
};
CbkLog cbkLog;

// Fills what is asked with 'r' and returns its registered parameter, so the parameter (3 below)
// decides how many bytes a read reports.
int testRcv(char* buffer, int timeout, int nbytes, std::uint32_t par) {
  cbkLog.rcvTimeout = timeout;
  std::memset(buffer, 'r', static_cast<std::size_t>(nbytes));
  return static_cast<int>(par);
}
int testSend(const char* buffer, int nbytes, std::uint32_t) {
  cbkLog.sent.append(buffer, static_cast<std::size_t>(nbytes));
  return nbytes;
}
// A distinct send pointer, so a later registration can be told apart from testSend.
int otherSend(const char*, int, std::uint32_t) { return 0; }

TEST_F(FsHost, VirtualDescriptors) {
  cbkLog = CbkLog{};  // what an earlier test's callbacks left
  EXPECT_EQ(STDIN, 253);
  EXPECT_EQ(STDOUT, 254);
  ASSERT_EQ(FSmkdir("keep", 0777), 1);
  ASSERT_EQ(FSchdir("keep"), 1);
  // Running FSinit again keeps the working directory, and STDIN keeps its number.
  FSinit();
  EXPECT_EQ(STDIN, 253);
  char cwd[16];
  EXPECT_EQ(1, FSgetcwd(cwd, 16));
  EXPECT_STREQ(cwd, "/keep/");

  // Before any callbacks are registered, output is counted as written and input gives no bytes.
  EXPECT_EQ(FSwrite(STDOUT, "discarded", 9), 9);
  char buf[4];
  EXPECT_EQ(FSread(STDIN, buf, 4), 0);

  t_fsProcessCbks cbks{testRcv, testSend, 3, 0, nullptr};
  // Registration swaps: the record comes back holding the callbacks it replaced, which are none on
  // this first registration.
  EXPECT_EQ(FSprocessCbks(&cbks), 1);
  EXPECT_EQ(cbks.fsRcvChar, nullptr);
  EXPECT_EQ(cbks.fsSendChar, nullptr);
  // The value given with 0x300 on STDIN is the timeout the receive callback then receives (7).
  EXPECT_EQ(FSioctl(STDIN, 0x300, 7), 1);
  EXPECT_EQ(FSread(STDIN, buf, 4), 3);
  EXPECT_EQ(cbkLog.rcvTimeout, 7);
  EXPECT_EQ(FSwrite(STDOUT, "seen", 4), 4);
  EXPECT_EQ(cbkLog.sent, "seen");

  t_fsProcessCbks other{nullptr, otherSend, 0, 0, nullptr};
  EXPECT_EQ(FSprocessCbks(&other), 1);
  // The second registration hands back the previous set, including the receive parameter 3.
  EXPECT_EQ(other.fsRcvChar, testRcv);
  EXPECT_EQ(other.fsSendChar, testSend);
  EXPECT_EQ(other.fsRcvPar, 3u);

  // Descriptor 5 is not a virtual one (-9). 0x400 is accepted on STDOUT only, and 0x500 answers
  // -22.
  EXPECT_EQ(FSioctl(5, 0x300, 7), -9);
  EXPECT_EQ(FSioctl(STDIN, 0x400), -9);
  EXPECT_EQ(FSioctl(STDOUT, 0x400), 1);
  EXPECT_EQ(FSioctl(STDOUT, 0x500), -22);

  // Static so the lambda needs no capture and fits the callback's function-pointer member.
  static int drained = 0;
  t_fsProcessCbks waiting{nullptr, otherSend, 0, 0, [] { ++drained; }};
  EXPECT_EQ(FSprocessCbks(&waiting), 1);
  EXPECT_EQ(waiting.fsWaitSendEnd, nullptr);
  // With a wait callback registered, 0x400 on STDOUT calls it exactly once.
  EXPECT_EQ(FSioctl(STDOUT, 0x400), 1);
  EXPECT_EQ(drained, 1);
}

TEST_F(FsHost, ShellEntriesAnswerCommandNotFound) {
  t_fsProcessCbks cbks{nullptr, testSend, 0, 0, nullptr};
  EXPECT_EQ(1, FSprocessCbks(&cbks));
  cbkLog.sent.clear();
  char name[] = "prog";
  // Both program entries print the same not-found line through the send callback, one line per
  // call.
  EXPECT_EQ(local_fsAccess_table.loadexec_call(name), nullptr);
  EXPECT_EQ(local_fsAccess_table.runexec_call(name, name), -1);
  EXPECT_EQ(cbkLog.sent, "Command not found. Type 'help' to see supported commands.\r\n"
                         "Command not found. Type 'help' to see supported commands.\r\n");
  EXPECT_EQ(local_fsAccess_table.inst_dev(name, 1, nullptr), 1);
  EXPECT_EQ(local_fsAccess_table.uninst_dev(1), 1);
  EXPECT_EQ(local_fsAccess_table.decomp(0, 1), 0);
}

TEST_F(FsHost, StandardNumbersAreNeverHandedOut) {
  struct rlimit lim;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
  // Raises the descriptor limit toward 300 where allowed, and skips if fewer than 260 remain
  // available.
  if (lim.rlim_cur < 300) {
    lim.rlim_cur = lim.rlim_max < 300 ? lim.rlim_max : 300;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  if (lim.rlim_cur < 260) GTEST_SKIP() << "descriptor limit too low";
  writeFile("f", "x");
  std::vector<int> fillers;
  // Occupies every free number below 253, so the next open would get 253 if the file layer allowed
  // it.
  for (;;) {
    int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    if (fd >= 253) {
      close(fd);
      break;
    }
    fillers.push_back(fd);
  }
  int fd = FSopen("f", FS_O_RDONLY, 0);
  // The file layer's descriptors land above 254, while 253 and 254 stay open as the virtual
  // numbers.
  EXPECT_GT(fd, 254);
  EXPECT_EQ(1, FSclose(fd));
  EXPECT_NE(fcntl(253, F_GETFD), -1);
  EXPECT_NE(fcntl(254, F_GETFD), -1);
  fd = FSopen("f", FS_O_RDONLY, 0);
  EXPECT_GT(fd, 254);
  EXPECT_EQ(1, FSclose(fd));
  // The node's exit answers the code of the host's last error, whatever call
  // left it: none, as set here.
  errno = 0;
  EXPECT_EQ(0, FSexit());
  // FSexit closes the two reserved numbers.
  EXPECT_EQ(fcntl(253, F_GETFD), -1);
  EXPECT_EQ(fcntl(254, F_GETFD), -1);
  for (int f : fillers) close(f);
}

TEST_F(FsHost, UcfHeader) {
  std::string h(115, '\0');
  h[0] = 'U';
  h[1] = 'P';
  // Length field at offsets 2..5, read big-endian as 0x01020304. Bytes FF FE at 6..7 are read as
  // the signed value -2.
  h[2] = 0x01; h[3] = 0x02; h[4] = 0x03; h[5] = 0x04;
  h[6] = static_cast<char>(0xFF); h[7] = static_cast<char>(0xFE);
  h.replace(8, 25, std::string(25, 'I'));
  h.replace(33, 60, std::string(60, 'L'));
  h.replace(93, 8, "20240101");
  h.replace(101, 6, "NOMST1");
  h[107] = 'o';
  h[108] = 'n';
  // The two-byte fields at 109, 111 and 113 are read big-endian. 0x80 0x01 yields 0x8001, not a
  // negative number.
  h[109] = 0x12; h[110] = 0x34;
  h[111] = 0x00; h[112] = 0x05;
  h[113] = static_cast<char>(0x80); h[114] = 0x01;
  writeFile("x.ucf", h + "tail");
  t_what w{};
  char name[] = "x.ucf";
  ASSERT_EQ(fswhat(name, &w), 1);
  const t_uli_data_cdc& d = w.uli_data_cdc;
  EXPECT_EQ(d.tu, 'U');
  EXPECT_EQ(d.tp, 'P');
  EXPECT_EQ(d.lguli, 0x01020304u);
  EXPECT_EQ(d.chki, -2);
  EXPECT_EQ(std::string(d.ident), std::string(25, 'I'));
  EXPECT_EQ(std::string(d.libel), std::string(60, 'L'));
  EXPECT_STREQ(d.datcr, "20240101");
  EXPECT_STREQ(d.nomst, "NOMST1");
  EXPECT_EQ(d.org, 'o');
  EXPECT_EQ(d.nat, 'n');
  EXPECT_EQ(d.lge, 0x1234);
  EXPECT_EQ(d.lga, 5);
  EXPECT_EQ(d.nbe, 0x8001);

  // One byte short of the 115-byte header answers -69. So do "x.txt" and "uc" though they hold a
  // full header: only a .ucf name is read.
  writeFile("s.ucf", h.substr(0, 114));
  char shortName[] = "s.ucf";
  EXPECT_EQ(fswhat(shortName, &w), -69);
  writeFile("x.txt", h);
  char other[] = "x.txt";
  EXPECT_EQ(fswhat(other, &w), -69);
  char missing[] = "m.ucf";
  EXPECT_EQ(fswhat(missing, &w), -2);
  char tiny[] = "uc";
  writeFile("uc", h);
  EXPECT_EQ(fswhat(tiny, &w), -69);

  int fd = FSopen("x.ucf", FS_O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fsfwhat(fd, &w), 1);
  EXPECT_EQ(fsfwhat(fd, &w), -69);  // only the tail is left
  EXPECT_EQ(1, FSclose(fd));
}

TEST_F(FsHost, StackAllocator) {
  t_fsProcessCbks cbks{nullptr, testSend, 0, 0, nullptr};
  EXPECT_EQ(1, FSprocessCbks(&cbks));
  cbkLog.sent.clear();
  int before = extra_memory_size;
  void* a = fs_alloc(10);
  void* b = fs_alloc(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % alignof(std::max_align_t), 0u);
  EXPECT_LT(extra_memory_size, before);
  std::memset(a, 0xAA, 10);

  // Blocks must be freed newest first. Freeing a while b is still out prints the order message and
  // frees nothing, so a is freed again after b.
  fs_free(a);  // not the last one
  EXPECT_EQ(cbkLog.sent, "src/FSHOST/FSKRNL/ext_mem:167: memory is freed in wrong order at 0x00000000\r\n");
  fs_free(b);
  fs_free(a);
  EXPECT_EQ(extra_memory_size, before);

  cbkLog.sent.clear();
  // A request larger than all free memory fails with a message and leaves the free count
  // unchanged.
  EXPECT_EQ(fs_alloc(before + 1), nullptr);
  EXPECT_EQ(cbkLog.sent.rfind("Too less extra memory (", 0), 0u);
  EXPECT_EQ(extra_memory_size, before);

  cbkLog.sent.clear();
  fsExtraMemPrint();
  EXPECT_EQ(cbkLog.sent.rfind("total extra memory : 52953 \r\nfree extra memory : ", 0), 0u);
}

TEST_F(FsHost, AllocatorStartsWithTheNodeFigures) {
  EXPECT_EQ(extra_memory_size, 52941);
  // Blocks and heads come in 16-byte steps: 52912 + 16 is the most that fits.
  void* all = fs_alloc(52912);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(extra_memory_size, 13);
  // The low-water mark follows the free count down to 13.
  EXPECT_EQ(extra_memory_size_min, 13);
  std::memset(all, 1, 52912);
  EXPECT_EQ(fs_alloc(1), nullptr);
  fs_free(all);
  EXPECT_EQ(extra_memory_size, 52941);
}

TEST_F(FsHost, FlashErrorHandlerGetsAClearedRecord) {
  static s_cf_error got;
  static int calls = 0;
  // Filling the record with 0x55 first proves the zeros seen come from the registration, which
  // calls the handler once at once.
  std::memset(&got, 0x55, sizeof got);
  fsRegisterErrorHandler([](s_cf_error* state) {
    got = *state;
    ++calls;
    return 0;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got.fatalError, 0u);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(local_fsAccess_table.fsAccess_table_version, 3u);
  EXPECT_STREQ(local_fsAccess_table.fscfg->version_str, "HOST SIMULATION");
}

}  // namespace

namespace {

// Paths below a node root: "/" is the root whatever the working directory,
// relative paths start at root plus the prefix, nothing climbs above it.
class FsNodeRoot : public FsTestDir {
 protected:
  // root/d lies inside the node root and "outside" beside it. The root is given as an absolute
  // host path.
  void SetUp() override {
    FsTestDir::SetUp();
    std::filesystem::create_directories("root/d");
    writeFile("outside", "x");
    EXPECT_EQ(0, fsSetNodeRoot((dir_ + "/root").c_str()));
  }
  void TearDown() override {
    // Turns the root off so later tests see plain host paths.
    EXPECT_EQ(0, fsSetNodeRoot(nullptr));
    FsTestDir::TearDown();
  }
  static std::string cwd() {
    char buf[256];
    // Answers "?" when FSgetcwd fails, so the comparison fails visibly.
    return FSgetcwd(buf, sizeof buf) == 1 ? buf : "?";
  }
};

TEST_F(FsNodeRoot, ResolvesBelowTheRoot) {
  EXPECT_EQ(cwd(), "/");
  // "/" here is the node root: /e lands at root/e on the host.
  EXPECT_EQ(FSmkdir("/e", 0777), 1);
  EXPECT_TRUE(std::filesystem::is_directory("root/e"));
  EXPECT_EQ(FSchdir("d"), 1);
  EXPECT_EQ(cwd(), "/d/");
  int fd = FScreate("f", 0666);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(1, FSclose(fd));
  EXPECT_TRUE(std::filesystem::exists("root/d/f"));
  t_stat st{};
  EXPECT_EQ(FSstat("/d/f", &st), 1);
  EXPECT_EQ(FSstat("../e", &st), 1);
  EXPECT_EQ(FSchdir("/e"), 1);
  EXPECT_EQ(cwd(), "/e/");
  EXPECT_EQ(FSchdir("/"), 1);
  EXPECT_EQ(cwd(), "/");
  EXPECT_EQ(FSstat("d/f", &st), 1);
}

TEST_F(FsNodeRoot, ClimbingAboveTheRootIsRefused) {
  t_stat st{};
  // Every path that would climb above the root answers -13 (permission denied). From /d a single
  // ".." is allowed, but "../.." is not.
  EXPECT_EQ(FSstat("../outside", &st), -13);
  EXPECT_EQ(FSstat("/d/../../outside", &st), -13);
  EXPECT_EQ(FSchdir(".."), -13);
  EXPECT_EQ(FSopen("/../outside", FS_O_RDONLY, 0), -13);
  EXPECT_EQ(FSchdir("d"), 1);
  EXPECT_EQ(FSstat("../../outside", &st), -13);
  EXPECT_EQ(FSstat("..", &st), 1);
  EXPECT_EQ(cwd(), "/d/");
}

TEST_F(FsNodeRoot, NullTurnsItOff) {
  EXPECT_EQ(0, fsSetNodeRoot(nullptr));
  t_stat st{};
  EXPECT_EQ(FSstat("outside", &st), 1);
  // With the root off, "/d" is a host absolute path, which the test expects not to exist.
  EXPECT_EQ(FSstat("/d", &st), -2);
}

}  // namespace
