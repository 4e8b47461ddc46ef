// "fs_sst" and the restart check: scripted checks of the flat file API. Every
// expectation is an assertion that ends the process; every check is framed
// by consistency steps. Where the host back-end answers unlike a node, a
// check accepts both answers.
#include <cstdio>

#include "nodefs/FsSstScript.h"

namespace {

// The file name handed to the assertion reporter when the tree check fails.
const char* const SRC = "src/FSTEST/sst";
// The block size that FSwrite_test2 writes and FSwrite_test3 reads back; the two must agree.
constexpr int BufSize2 = 1000;
constexpr int CACHE_TEST_NBR_BUFSIZE = 512;

// __LINE__ names the line inside this function, not the caller's, so every consistency failure
// reports the same place.
void fscheck() {
  if (consistent()) return;
  fsPlatformAssertFail("1==2", SRC, __LINE__);
}

// Only the low byte of value is stored; size must not exceed BufSize, the length of buffer.
void fill(int value, int size) { std::memset(buffer, value & 0xFF, static_cast<std::size_t>(size)); }

// Block i must hold byte i, or byte i+1 for any nonzero offsetValue. That matches writeBlocks only
// when offsetValue is 1, the one nonzero value passed.
void readBlocksBack(int fd, int blocks, int offsetValue) {
  fsDiagUnexamined(FSlseek(fd, 0, 0));
  for (int i = 0; i < blocks; ++i) {
    // Clearing before each read keeps the previous block's bytes from reaching the compare.
    std::memset(buffer, 0, sizeof buffer);
    if (offsetValue == 0) {
      CHECK(FSread(fd, reinterpret_cast<char*>(buffer), BufSize) == BufSize, "FSread(fd,(char*)buffer,BufSize)==BufSize");
      // The expected byte wraps with the block number: block 256 must hold 0 and block 299 must
      // hold 43.
      for (int j = 0; j < BufSize; ++j) CHECK(buffer[j] == static_cast<unsigned char>(i), "buffer[j]==(unsigned char)i");
    } else {
      // Differs from the other branch only in the assertion text, which names fd2.
      CHECK(FSread(fd, reinterpret_cast<char*>(buffer), BufSize) == BufSize,
            "FSread(fd2,(char*)buffer,BufSize)==BufSize");
      for (int j = 0; j < BufSize; ++j)
        CHECK(buffer[j] == static_cast<unsigned char>(i + 1), "buffer[j]==(unsigned char)(i+1)");
    }
  }
}

// Block i is filled with (i + offsetValue) & 0xFF, so with offset 0 block 257 holds byte 1.
// Writing starts at the descriptor's current position.
void writeBlocks(int fd, int blocks, int offsetValue) {
  for (int i = 0; i < blocks; ++i) {
    fill(i + offsetValue, BufSize);
    if (offsetValue == 0)
      CHECK(FSwrite(fd, reinterpret_cast<char*>(buffer), BufSize) == BufSize,
            "FSwrite(fd,(char*)buffer,BufSize)==BufSize");
    else
      CHECK(FSwrite(fd, reinterpret_cast<char*>(buffer), BufSize) == BufSize,
            "FSwrite(fd2,(char*)buffer,BufSize)==BufSize");
  }
}

// Used for checks with no body: the heading is printed between two consistency checks.
void headingOnly(const char* heading) {
  fscheck();
  dbg_printf("%s", heading);
  fscheck();
}

void createTest() {
  fscheck();
  dbg_printf("FScreate_test\r\n");
  // Appended to testDir "/", this gives a 13-letter name at the root. The next case uses 14
  // letters.
  std::string fileName = name(std::string(13, 'a').c_str());
  int fd = FScreate(fileName.c_str(), 0777);
  CHECK(fd > FS_FAILURE, "fd>FS_FAILURE");
  fsDiagUnexamined(FSclose(fd));
  CHECK(FSunlink(fileName.c_str()) == FS_OK, "FSunlink(fileName)==FS_SUCCESS");
  fileName = name(std::string(14, 'b').c_str());
  fd = FScreate(fileName.c_str(), 0777);
  CHECK(fd > FS_FAILURE, "fd>FS_FAILURE");
  fsDiagUnexamined(FSclose(fd));
  std::string fileName2 = fileName;
  // A path that passes through a regular file must fail with FS_ENOTDIR.
  fd = FScreate((fileName + "/create").c_str(), 0777);
  CHECK(fd == FS_ENOTDIR, "fd==FSENOTDIR");
  CHECK(FSunlink(fileName2.c_str()) == FS_OK, "FSunlink(fileName2)==FS_SUCCESS");
  fileName = name("/create/nonexisting/");
  // Any leftover is removed first, and the result is ignored because usually nothing is there.
  fsDiagUnexamined(FSunlink(fileName.c_str()));
  // The parent "create" does not exist at this point, so the call must give FS_ENOENT.
  fd = FScreate(fileName.c_str(), 0777);
  CHECK(fd == FS_ENOENT, "fd==FSENOENT");
  fileName = name("/create");
  CHECK(FSmkdir(fileName.c_str(), 0755) == FS_OK, "FSmkdir (fileName,0755)==FS_SUCCESS");
  // Creating a file at the name of an existing directory must fail with FS_EISDIR.
  fd = FScreate(fileName.c_str(), 0777);
  CHECK(fd == FS_EISDIR, "fd==FSEISDIR");
  CHECK(FSrmdir(fileName.c_str()) == FS_OK, "FSrmdir(fileName)==FS_SUCCESS");
  fileName = name("createDir");
  CHECK(FSmkdir(fileName.c_str(), 0755) == FS_OK, "FSmkdir (fileName,0755)==FS_SUCCESS");
  // Gives "/createDir/o0", a file one level down.
  std::string fileName3 = numbered("createDir", "/o", 0);
  fd = FScreate(fileName3.c_str(), 0777);
  CHECK(fd > FS_FAILURE, "fd>FS_FAILURE");
  fsDiagUnexamined(FSclose(fd));
  CHECK(FSunlink(fileName3.c_str()) == FS_OK, "FSunlink(fileName3)==FS_SUCCESS");
  CHECK(FSrmdir(fileName.c_str()) == FS_OK, "FSrmdir(fileName)==FS_SUCCESS");
  fscheck();
}

void openTest() {
  fscheck();
  dbg_printf("FSopen_test \r\n");
  // Clears leftovers of earlier runs; most of these names do not exist, so the results are
  // ignored.
  for (int i = 0; i < MAX_OPEN; ++i) fsDiagUnexamined(FSunlink(numbered("", "f", i).c_str()));
  fscheck();
  int fds[MAX_OPEN];
  int open = 0;
  while (open < MAX_OPEN) {
    std::string fileName = numbered("", "f", open);
    fsDiagUnexamined(FSunlink(fileName.c_str()));
    int fd = FSopen(fileName.c_str(), 0x206, 0777);
    // The first refused open ends the loop, so open counts the descriptors granted, up to
    // MAX_OPEN.
    if (fd < 0) break;
    fds[open++] = fd;
  }
  dbg_printf("Max open files = 0x%x", open);
  // Closes in reverse order, and each file must then unlink with FS_OK.
  for (int i = open - 1; i >= 0; --i) {
    fsDiagUnexamined(FSclose(fds[i]));
    CHECK(FSunlink(numbered("", "f", i).c_str()) == FS_OK, "FSunlink(fileName)==FS_SUCCESS");
  }
  fscheck();
  int fd = FSopen(name("oef/nonexisting/").c_str(), 0x206, 0777);
  CHECK(fd == FS_ENOENT, "fd==FSENOENT");
  std::string fileName = name("oef");
  CHECK(FSmkdir(fileName.c_str(), 0755) == FS_OK, "FSmkdir (fileName,0755)==FS_SUCCESS");
  fd = FSopen(fileName.c_str(), 0x206, 0777);
  CHECK(fd == FS_EISDIR, "fd==FSEISDIR");
  // Unlike the other rmdir checks here, this one passes on any nonzero result rather than only
  // FS_OK.
  CHECK(FSrmdir(fileName.c_str()), "FSrmdir(fileName)");
  fscheck();
}

void writeTest() {
  fscheck();
  dbg_printf("FSwrite_test\r\n");
  // Removes a leftover of an earlier run; the result is ignored.
  fsDiagUnexamined(FSunlink(name("writeTest2").c_str()));
  std::string fileName = name("writeTest");
  int fd = FSopen(fileName.c_str(), 0x206, 0777);
  CHECK(fd > FS_FAILURE, "fd>FS_FAILURE");
  writeBlocks(fd, 300, 0);
  fsDiagUnexamined(FSsync());
  // Reads back through the same descriptor after the sync; readBlocksBack first seeks to the
  // start.
  readBlocksBack(fd, 300, 0);
  fsDiagUnexamined(FSclose(fd));
  CHECK(FSunlink(fileName.c_str()) == FS_OK, "FSunlink(fileName)==FS_SUCCESS");
  fscheck();
}

// The first 100 blocks written through the reopened descriptor hold the same bytes as before.
// Because of that, the final read-back passes whether or not the second open kept the old
// contents.
void write4Test() {
  fscheck();
  dbg_printf("FSwrite_test4\r\n");
  std::string fileName = name("writeTest");
  std::string fileName2 = name("writeTest2");
  int fd = FSopen(fileName.c_str(), 0x206, 0777);
  CHECK(fd > FS_FAILURE, "fd>FS_FAILURE");
  writeBlocks(fd, 300, 0);
  readBlocksBack(fd, 300, 0);
  fsDiagUnexamined(FSclose(fd));
  fd = FSopen(fileName.c_str(), 0x206, 0777);
  CHECK(fd > FS_FAILURE, "fd>FS_FAILURE");
  int fd2 = FSopen(fileName2.c_str(), 0x206, 0777);
  CHECK(fd2 > FS_FAILURE, "fd2>FS_FAILURE");
  writeBlocks(fd2, 300, 1);
  readBlocksBack(fd2, 300, 1);
  // The second file is complete and closed before more data goes through the first descriptor.
  fsDiagUnexamined(FSclose(fd2));
  writeBlocks(fd, 100, 0);
  readBlocksBack(fd, 100, 0);
  fsDiagUnexamined(FSclose(fd));
  CHECK(FSunlink(fileName.c_str()) == FS_OK, "FSunlink(fileName)==FS_SUCCESS");
  CHECK(FSunlink(fileName2.c_str()) == FS_OK, "FSunlink(fileName2)==FS_SUCCESS");
  fscheck();
}

void readTest() {
  fscheck();
  dbg_printf("FSread_test \r\n");
  std::string fileName = name("wcreateTest");
  int fd = FScreate(fileName.c_str(), 0777);
  CHECK(fd > FS_FAILURE, "fd>FS_FAILURE");
  // A descriptor returned by FScreate must refuse reads with FS_FAILURE.
  CHECK(FSread(fd, reinterpret_cast<char*>(buffer), BufSize) == FS_FAILURE, "FSread(fd,buffer,BufSize)==FS_FAILURE");
  fsDiagUnexamined(FSclose(fd));
  CHECK(FSunlink(fileName.c_str()) == FS_OK, "FSunlink(fileName)==FS_SUCCESS");
  fscheck();
}

void mkdirTest() {
  fscheck();
  dbg_printf("FSmkdir_test \r\n");
  std::string path = name("mkdir");
  // A file inside the directory is removed before the directory itself, since a non-empty
  // directory would not go.
  fsDiagUnexamined(FSunlink(name("mkdir/somefile").c_str()));
  fsDiagUnexamined(FSrmdir(path.c_str()));
  CHECK(FSmkdir(path.c_str(), 0755) == FS_OK, "FSmkdir(path,0755)==FS_SUCCESS");
  CHECK(FSrmdir(path.c_str()) == FS_OK, "FSrmdir(path)==FS_SUCCESS");
  path = name("mkdir1");
  fsDiagUnexamined(FSrmdir(path.c_str()));
  CHECK(FSmkdir(path.c_str(), 0755) == FS_OK, "FSmkdir(path,0755)==FS_SUCCESS");
  // Clears up to 126 leftover subdirectories, named "/mkdir1/o0" to "/mkdir1/o125".
  for (int i = 0; i < 126; ++i) fsDiagUnexamined(FSrmdir(numbered("mkdir1", "/o", i).c_str()));
  fscheck();
  // Every one of 126 subdirectories in one directory must be created, and then each must be
  // removed before the parent.
  for (int i = 0; i < 126; ++i)
    CHECK(FSmkdir(numbered("mkdir1", "/o", i).c_str(), 0755) == FS_OK, "FSmkdir(path,0755)==FS_SUCCESS");
  fscheck();
  for (int i = 0; i < 126; ++i)
    CHECK(FSrmdir(numbered("mkdir1", "/o", i).c_str()) == FS_OK, "FSrmdir(path)==FS_SUCCESS");
  CHECK(FSrmdir(path.c_str()) == FS_OK, "FSrmdir(path)==FS_SUCCESS");
  fsDiagUnexamined(FSrmdir(name("oef2/oef3").c_str()));
  fsDiagUnexamined(FSrmdir(name("oef2").c_str()));
  // Both lines above remove the parent, so creating a child under it must give FS_ENOENT.
  CHECK(FSmkdir(name("oef2/oef3").c_str(), 0755) == FS_ENOENT, "FSmkdir(path,0755)==FSENOENT");
  fsDiagUnexamined(FSrmdir(name("oef2/oef3").c_str()));
  fsDiagUnexamined(FSrmdir(name("oef2").c_str()));
  path = name("somefile");
  fsDiagUnexamined(FSunlink(path.c_str()));
  int fd = FScreate(path.c_str(), 0777);
  CHECK(fd > FS_FAILURE, "fd>FS_FAILURE");
  // FSmkdir at the name of a file that is still open must give FS_EEXIST.
  CHECK(FSmkdir(path.c_str(), 0755) == FS_EEXIST, "FSmkdir(path,0755)==FSEEXIST");
  fsDiagUnexamined(FSclose(fd));
  CHECK(FSunlink(path.c_str()) == FS_OK, "FSunlink(path)==FS_SUCCESS");
  fscheck();
}

void rmdirTest() {
  fscheck();
  dbg_printf("FSrmdir_test \r\n");
  std::string path = name("rmdir");
  fsDiagUnexamined(FSrmdir(path.c_str()));
  CHECK(FSrmdir(path.c_str()) == FS_ENOENT, "FSrmdir(path)==FSENOENT");
  int fd = FSopen(path.c_str(), 0x206, 0777);
  // The FS_ENOTDIR case runs only when the open made a file at the name; otherwise it is skipped.
  if (fd > FS_FAILURE) {
    CHECK(FSrmdir(path.c_str()) == FS_ENOTDIR, "FSrmdir(path)==FSENOTDIR");
    fsDiagUnexamined(FSclose(fd));
    fsDiagUnexamined(FSunlink(path.c_str()));
  }
  path = name("rmdir2");
  std::string path2 = path + "/somefile";
  fsDiagUnexamined(FSunlink(path2.c_str()));
  fsDiagUnexamined(FSrmdir(path.c_str()));
  CHECK(FSmkdir(path.c_str(), 0755) == FS_OK, "FSmkdir(path,0755)==FS_SUCCESS");
  fd = FScreate(path2.c_str(), 0777);
  CHECK(fd > FS_FAILURE, "fd>FS_FAILURE");
  int r = FSrmdir(path.c_str());
  // Either code passes, though the message names only the first.
  CHECK(r == FS_EEXIST || r == FS_ENOTEMPTY, "FSrmdir(path)==FSEEXIST");
  fsDiagUnexamined(FSclose(fd));
  CHECK(FSunlink(path2.c_str()) == FS_OK, "FSunlink(path2)==FS_SUCCESS");
  CHECK(FSrmdir(path.c_str()) == FS_OK, "FSrmdir(path)==FS_SUCCESS");
  fscheck();
}

void chdirTest() {
  fscheck();
  dbg_printf("FSchdir_test \r\n");
  std::string path = name("chdir");
  fsDiagUnexamined(FSrmdir(path.c_str()));
  // The second round shows that a directory can be made again after being entered, left and
  // removed.
  for (int round = 0; round < 2; ++round) {
    CHECK(FSmkdir(path.c_str(), 0755) == FS_OK, "FSmkdir(path,0755)==FS_SUCCESS");
    CHECK(FSchdir(path.c_str()) == FS_OK, "FSchdir(path)==FS_SUCCESS");
    // Leaves the directory before the rmdir, so the directory being removed is not the current
    // one.
    CHECK(FSchdir("/") == FS_OK, "FSchdir(\"/\")==FS_SUCCESS");
    CHECK(FSrmdir(path.c_str()) == FS_OK, "FSrmdir(path)==FS_SUCCESS");
  }
  fscheck();
}

void opendirTest() {
  fscheck();
  dbg_printf("FSopendir_test \r\n");
  std::string path = name("opendir");
  fsDiagUnexamined(FSrmdir(path.c_str()));
  CHECK(FSmkdir(path.c_str(), 0755) == FS_OK, "FSmkdir(path,0755)==FS_SUCCESS");
  t_dirfd dirfd = 0;
  CHECK(FSopendir(path.c_str(), &dirfd) == FS_OK, "FSopendir(path,&dirfd)==FS_SUCCESS");
  fsDiagUnexamined(FSclosedir(dirfd));
  CHECK(FSrmdir(path.c_str()) == FS_OK, "FSrmdir(path)==FS_SUCCESS");
  // A literal path, not one built with name(); with testDir "/" it is the directory just removed,
  // and the check requires FS_ENOTDIR.
  int r = FSopendir("/opendir", &dirfd);
  CHECK(r == FS_ENOTDIR, "FSopendir(path,&dirfd)==FSENOTDIR");
  fscheck();
}

// A listing must give ".", then "..", then the 20 file names when withFiles is set, and then
// FS_ENOENT at its end. dir is not used.
void readEntries(t_dirfd dirfd, const std::string& dir, bool withFiles) {
  char fileName2[256];
  CHECK(FSreaddir(dirfd, fileName2) == FS_OK, "FSreaddir(dirfd,fileName2) == FS_SUCCESS");
  CHECK(std::strcmp(fileName2, ".") == 0, "strcmp(fileName2,\".\")==0");
  CHECK(FSreaddir(dirfd, fileName2) == FS_OK, "FSreaddir(dirfd,fileName2) == FS_SUCCESS");
  CHECK(std::strcmp(fileName2, "..") == 0, "strcmp(fileName2,\"..\")==0");
  if (withFiles) {
    std::string names[20];
    for (int i = 0; i < 20; ++i) {
      CHECK(FSreaddir(dirfd, fileName2) == FS_OK, "FSreaddir(dirfd,fileName2) == FS_SUCCESS");
      names[i] = fileName2;
    }
    // Creation order and byte-sorted order both pass.
    CHECK(listedInOrder(names), "strcmp(fileName,fileName2)==0");
  }
  CHECK(FSreaddir(dirfd, fileName2) == FS_ENOENT, "FSreaddir(dirfd,fileName2) == FSENOENT");
  (void)dir;
}

// Runs twice in main_fs_sst. Each run's first mkdir must succeed, so an earlier run must have
// removed the directory at its end.
void readdirTest() {
  fscheck();
  dbg_printf("FSreaddir_test \r\n");
  std::string path = name("readdir");
  CHECK(FSmkdir(path.c_str(), 0755) == FS_OK, "FSmkdir(path,0755)==FS_SUCCESS");
  for (int i = 0; i < 20; ++i) {
    std::string fileName = numbered("readdir", "/f", i);
    fsDiagUnexamined(FSunlink(fileName.c_str()));
    int fd = FSopen(fileName.c_str(), 0x206, 0777);
    CHECK(fd > FS_FAILURE, "fd > FS_FAILURE");
    fsDiagUnexamined(FSclose(fd));
  }
  t_dirfd dirfd = 0;
  CHECK(FSopendir(path.c_str(), &dirfd) == FS_OK, "FSopendir(path,&dirfd)==FS_SUCCESS");
  readEntries(dirfd, path, true);
  fsDiagUnexamined(FSclosedir(dirfd));
  for (int i = 0; i < 20; ++i)
    CHECK(FSunlink(numbered("readdir", "/f", i).c_str()) == FS_OK, "FSunlink(fileName)==FS_SUCCESS");
  // The directory is made again empty so that a listing with only "." and ".." is checked as well.
  CHECK(FSrmdir(path.c_str()) == FS_OK, "FSrmdir(path)==FS_SUCCESS");
  CHECK(FSmkdir(path.c_str(), 0755) == FS_OK, "FSmkdir(path,0755)==FS_SUCCESS");
  CHECK(FSopendir(path.c_str(), &dirfd) == FS_OK, "FSopendir(path,&dirfd)==FS_SUCCESS");
  readEntries(dirfd, path, false);
  fsDiagUnexamined(FSclosedir(dirfd));
  CHECK(FSrmdir(path.c_str()) == FS_OK, "FSrmdir(path)==FS_SUCCESS");
  fscheck();
}

// Prints the heading only; FSgc is not called here.
void gcTest() { headingOnly("FSgc_test \r\n"); }

}  // namespace

void main_fs_sst(char*, int*) {
  // Every name() path becomes a root-level path for the whole run.
  std::strcpy(testDir, "/");
  write_pid();
  fscheck();
  gcTest();
  readdirTest();
  createTest();
  openTest();
  writeTest();
  gcTest();
  write4Test();
  gcTest();
  readTest();
  headingOnly("FSclose_test \r\n");
  headingOnly("FSunlink_test \r\n");
  headingOnly("FSlink_test \r\n");
  mkdirTest();
  rmdirTest();
  chdirTest();
  headingOnly("FSgetcwd_test \r\n");
  opendirTest();
  readdirTest();
  // Headings for checks that have no body, each printed between consistency checks.
  static const char* const dummies[] = {
      "FSclosedir_test dummy\r\n",    "FSlseek_test dummy\r\n",        "FSstat_test dummy \r\n",
      "FSfstat_test dummy \r\n",      "FSstatfs_test dummy \r\n",      "FSfsstatfs_test dummy \r\n",
      "FSexist_test dummy \r\n",      "FSprocessCbks_test dummy \r\n", "FSioctl_test dummy \r\n",
      "FSmout_test  - dummy\r\n",     "FSumout_test dummy \r\n",       "FSprotect_test dummy\r\n",
      "FSchroot_test dummy\r\n",      "FSgc_test \r\n",                "FSreset_test dummy\r\n",
      "FSsync_test dummy\r\n",        "FSexit_test dummy\r\n",         "FSinit_test dummy\r\n"};
  for (const char* heading : dummies) headingOnly(heading);
  dbg_printf("FS SST done\r\n");
}

// Each entry point resets this to "/" before building any path.
char fssst::testDir[128] = "/";
unsigned char fssst::buffer[BufSize];

// Plain concatenation with no separator added: with testDir "/", name("create") is "/create" but
// name("/create") is "//create".
std::string fssst::name(const char* text) { return std::string(testDir) + text; }
// For example, numbered("mkdir1", "/o", 7) gives "/mkdir1/o7".
std::string fssst::numbered(const char* dir, const char* part, int n) { return name(dir) + part + std::to_string(n); }

// On failure, removes the pid file and prints a notice before returning false; fscheck then raises
// the assertion.
bool fssst::consistent() {
  if (FScheck(3) == 1) return true;
  unlink_pid();
  dbg_printf("FScheck error after \r\n");
  return false;
}

bool fssst::listedInOrder(const std::string (&names)[LISTED]) {
  // The order of "f0".."f19" when sorted as strings: f0, f1, f10..f19, then f2..f9.
  static const int byteOrder[LISTED] = {0, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 2, 3, 4, 5, 6, 7, 8, 9};
  bool creation = true;
  bool sorted = true;
  for (int i = 0; i < LISTED; ++i) {
    // Each flag stays false after its first mismatch, so the result is true only when one whole
    // order matches all 20 names.
    creation = creation && names[i] == "f" + std::to_string(i);
    sorted = sorted && names[i] == "f" + std::to_string(byteOrder[i]);
  }
  return creation || sorted;
}

// Writes ten 1000-byte blocks, block i holding byte i, and leaves writeTest in place for
// FSwrite_test3 and FScache_test.
void FSwrite_test2(char*, int*) {
  std::strcpy(testDir, "/");
  fscheck();
  dbg_printf("FSwrite_test2\r\n");
  int fd = FSopen(name("writeTest").c_str(), 0x206, 0777);
  CHECK(fd > FS_FAILURE, "fd>FS_FAILURE");
  for (int i = 0; i < 10; ++i) {
    fill(i, BufSize2);
    CHECK(FSwrite(fd, reinterpret_cast<char*>(buffer), BufSize2) == BufSize2,
          "FSwrite(fd,(char*)buffer,BufSize2)==BufSize2");
  }
  CHECK(FSclose(fd) == FS_OK, "FSclose(fd)==FS_SUCCESS");
  fscheck();
}

void FSwrite_test3(char*, int*) {
  std::strcpy(testDir, "/");
  fscheck();
  int fd = FSopen(name("writeTest").c_str(), FS_O_RDWR, 0777);
  // When writeTest is absent, the read-back is skipped and only the consistency checks run.
  if (fd > FS_FAILURE) {
    fsDiagUnexamined(FSlseek(fd, 0, 0));
    for (int i = 0; i < 10; ++i) {
      std::memset(buffer, 0, sizeof buffer);
      CHECK(FSread(fd, reinterpret_cast<char*>(buffer), BufSize2) == BufSize2,
            "FSread(fd,(char*)buffer,BufSize2)==BufSize2");
      // The descriptor was rewound to offset 0, so block i must hold byte i, as FSwrite_test2
      // wrote it.
      for (int j = 0; j < BufSize2; ++j) CHECK(buffer[j] == static_cast<unsigned char>(i), "buffer[j]==(unsigned char)i");
    }
    CHECK(FSclose(fd) == FS_OK, "FSclose(fd)==FS_SUCCESS");
  }
  fscheck();
}

int FScache_test() {
  std::strcpy(testDir, "/");
  dbg_printf("FScache_test \r\n");
  fsDiagUnexamined(FSsync());
  int fd = FSopen(name("writeTest").c_str(), FS_O_RDWR, 0777);
  CHECK(fd > FS_FAILURE, "fd>FS_FAILURE");
  int fd2 = FSopen(name("writeTest2").c_str(), 0x206, 0777);
  CHECK(fd2 > FS_FAILURE, "fd2>FS_FAILURE");
  // Every 20 read-and-write pairs are followed by a sync. In all, 50 × 20 × 512 = 512000 bytes are
  // read, so writeTest must hold at least that many for every read check to pass.
  for (int i = 0; i < 50; ++i) {
    for (int k = 0; k < 20; ++k) {
      CHECK(FSread(fd, reinterpret_cast<char*>(buffer), CACHE_TEST_NBR_BUFSIZE) == CACHE_TEST_NBR_BUFSIZE,
            "FSread(fd,(char*)buffer,CACHE_TEST_NBR_BUFSIZE)==CACHE_TEST_NBR_BUFSIZE");
      // Each chunk written to writeTest2 holds byte k, the chunk's place within its group of 20.
      fill(k, CACHE_TEST_NBR_BUFSIZE);
      CHECK(FSwrite(fd2, reinterpret_cast<char*>(buffer), CACHE_TEST_NBR_BUFSIZE) == CACHE_TEST_NBR_BUFSIZE,
            "FSwrite(fd2,(char*)buffer,CACHE_TEST_NBR_BUFSIZE)==CACHE_TEST_NBR_BUFSIZE");
    }
    fsDiagUnexamined(FSsync());
  }
  fsDiagUnexamined(FSsync());
  CHECK(FSclose(fd2) == FS_OK, "FSclose(fd2)==FS_SUCCESS");
  CHECK(FSclose(fd) == FS_OK, "FSclose(fd)==FS_SUCCESS");
  // Every path that reaches this line returns 1.
  return 1;
}
