// "fs_sstpp": the scripted checks on the class interface (FsFile,
// FsDirectory, FsFileName). Where the host back-end answers unlike a node, a
// check accepts both answers.
#include <memory>

#include "nodefs/FsSstScript.h"
#include "platform/fsapi/File.h"

namespace {

// Source name given to every CHECK in this file and to the forced failure in fscheck, so reports
// from this script carry it.
const char* const SRC = "src/FSTEST/sstpp";
// Flag value given to FsFile::open by the checks whose texts say O_CREAT.
constexpr unsigned O_CREAT_ = 0x200;
// Flag value given to FsFile::open by the checks whose texts say O_RDWR | O_CREAT.
constexpr unsigned O_RDWR_CREAT = 0x206;

// Brackets every test: it enters testDir, asks consistent() about the file system, and ends in the
// root directory. main_fs_sstpp sets testDir to "/", so both chdir calls reach the same directory,
// and each test starts and ends in root.
void fscheck() {
  CHECK(FsDirectory::chdir(testDir), "FsDirectory::chdir(testDir)");
  if (!consistent()) {
    CHECK(FsDirectory::chdir("/"), "FsDirectory::chdir(\"/\")");
    // Root is restored before the forced failure, which reports the text "1==2" under SRC with the
    // line of this call, not a line of the test that was running.
    fsPlatformAssertFail("1==2", SRC, __LINE__);
  }
  CHECK(FsDirectory::chdir("/"), "FsDirectory::chdir(\"/\")");
}

// Prints a test's heading with a consistency check on each side and does nothing else.
void headingOnly(const char* heading) {
  fscheck();
  dbg_printf("%s", heading);
  fscheck();
}

// Writes blocks buffers of BufSize bytes, block i filled with (i + add) & 0xFF. With add 1, block
// 255 holds 0, so the pattern wraps every 256 blocks, and in the 300-block callers blocks 256 to
// 299 repeat the patterns of blocks 0 to 43.
void writeBlocks(FsFile& file, int blocks, int add, const char* text) {
  for (int i = 0; i < blocks; ++i) {
    std::memset(buffer, (i + add) & 0xFF, BufSize);
    CHECK(file.write(reinterpret_cast<char*>(buffer), BufSize) == BufSize, text);
  }
}

// Checks the pattern writeBlocks left. It rewinds first, without checking the seek result, then
// reads each block and compares every byte with i + add cast to unsigned char, which equals the
// written (i + add) & 0xFF.
void readBlocks(FsFile& file, int blocks, int add, const char* text, const char* compare) {
  fsDiagUnexamined(file.seekToBegin());
  for (int i = 0; i < blocks; ++i) {
    // Cleared first, so bytes left from the previous block or from the write cannot pass the
    // comparison.
    std::memset(buffer, 0, BufSize);
    CHECK(file.read(reinterpret_cast<char*>(buffer), BufSize) == BufSize, text);
    for (int j = 0; j < BufSize; ++j) CHECK(buffer[j] == static_cast<unsigned char>(i + add), compare);
  }
}

// Creation rules on the class interface: plain create and remove, a path under a regular file
// (FS_ENOTDIR), a path under missing directories (FS_ENOENT), an existing directory (FS_EISDIR),
// and a file inside a fresh directory.
void createTest() {
  fscheck();
  dbg_printf("FScreate_test \r\n");
  FsFile file;
  FsDirectory dir;
  int error = 0;
  // This name has 13 characters and the next one 14; each file is created, closed and removed.
  std::string fileName = name(std::string(13, 'a').c_str());
  CHECK(file.open(fileName.c_str(), O_CREAT_), "file.open(fileName,O_CREAT)");
  file.close();
  CHECK(FsFile::remove(fileName.c_str()), "FsFile::remove(fileName)");
  std::string fileName2 = name(std::string(14, 'b').c_str());
  CHECK(file.open(fileName2.c_str(), O_CREAT_), "file.open(fileName,O_CREAT)");
  file.close();
  // The three-argument open reports its failure code through error. This open must fail because
  // the parent component is the regular file just created.
  CHECK(!file.open((fileName2 + "/oef").c_str(), O_CREAT_, error), "!file.open(fileName,O_CREAT,error)");
  CHECK(error == FS_ENOTDIR, "error==FSENOTDIR");
  CHECK(FsFile::remove(fileName2.c_str()), "FsFile::remove(fileName2)");
  // oef is only made further down, so the directories in this path are missing and creation must
  // fail with FS_ENOENT.
  CHECK(!file.open(name("oef/nonexisting/").c_str(), O_CREAT_, error), "!file.open(fileName,O_CREAT,error)");
  CHECK(error == FS_ENOENT, "error==FSENOENT");
  fileName = name("oef");
  CHECK(dir.makeDir(fileName.c_str()), "dir.makeDir(fileName)");
  // Creating over an existing directory must fail with FS_EISDIR instead of opening it.
  CHECK(!file.open(fileName.c_str(), O_CREAT_, error), "!file.open(fileName,O_CREAT,error)");
  CHECK(error == FS_EISDIR, "error==FSEISDIR");
  CHECK(dir.remove(fileName.c_str()), "dir.remove(fileName)");
  fileName = name("createDir");
  CHECK(dir.makeDir(fileName.c_str()), "dir.makeDir(fileName)");
  // A path inside createDir, built by numbered from the directory, the "/o" stem and 0.
  std::string fileName3 = numbered("createDir", "/o", 0);
  CHECK(file.open(fileName3.c_str(), O_CREAT_), "file.open(fileName3,O_CREAT)");
  file.close();
  // The file goes before its directory, so the directory is empty when the next line removes it.
  CHECK(FsFile::remove(fileName3.c_str()), "FsFile::remove(fileName3)");
  CHECK(dir.remove(fileName.c_str()), "dir.remove(fileName)");
  fscheck();
}

// Opens files until MAX_OPEN are held or an open fails, then closes and removes them. It then
// repeats the FS_ENOENT and FS_EISDIR open errors with the read-write create flags.
void openTest() {
  fscheck();
  dbg_printf("FSopen_test \r\n");
  // Leftovers f0 to f(MAX_OPEN-1) are removed first; a missing file is not an error.
  for (int i = 0; i < MAX_OPEN; ++i) fsDiagUnexamined(FsFile::remove(numbered("", "f", i).c_str()));
  fscheck();
  std::unique_ptr<FsFile> files[MAX_OPEN];
  int open = 0;
  while (open < MAX_OPEN) {
    std::string fileName = numbered("", "f", open);
    fsDiagUnexamined(FsFile::remove(fileName.c_str()));
    files[open] = std::make_unique<FsFile>();
    // A failed open is not a check failure: the loop stops and keeps the files opened so far, so
    // fewer than MAX_OPEN open files still pass.
    if (!files[open]->open(fileName.c_str(), O_RDWR_CREAT)) {
      // The failed object is dropped, so only indexes below open hold files.
      files[open].reset();
      break;
    }
    ++open;
  }
  fscheck();
  // Closes in the reverse order of opening, and every removal of a file that was opened must
  // succeed.
  for (int i = open - 1; i >= 0; --i) {
    files[i]->close();
    files[i].reset();
    CHECK(FsFile::remove(numbered("", "f", i).c_str()), "FsFile::remove(fileName)");
  }
  fscheck();
  FsFile file2;
  int error = 0;
  CHECK(!file2.open(name("oef/nonexisting/").c_str(), O_RDWR_CREAT, error),
        "!file2.open(fileName,O_RDWR | O_CREAT, error)");
  CHECK(error == FS_ENOENT, "error==FSENOENT");
  std::string fileName = name("oef");
  CHECK(FsDirectory::makeDir(fileName.c_str()), "FsDirectory::makeDir(fileName)");
  CHECK(!file2.open(fileName.c_str(), O_RDWR_CREAT, error), "!file2.open(fileName,O_RDWR | O_CREAT, error)");
  CHECK(error == FS_EISDIR, "error==FSEISDIR");
  CHECK(FsDirectory::remove(fileName.c_str()), "FsDirectory::remove(fileName)");
  fscheck();
}

// Writes 300 patterned blocks, syncs without checking the result, and reads the blocks back
// through the same handle. writeTest2, which write4Test also uses, is removed first without
// checking the result.
void writeTest() {
  fscheck();
  dbg_printf("FSwrite_test \r\n");
  fsDiagUnexamined(FsFile::remove(name("writeTest2").c_str()));
  std::string fileName = name("writeTest");
  FsFile file;
  CHECK(file.open(fileName.c_str(), O_RDWR_CREAT), "file.open(fileName,O_RDWR | O_CREAT)");
  writeBlocks(file, 300, 0, "file.write((char*)buffer,BufSize)==BufSize");
  fsDiagUnexamined(FSsync());
  readBlocks(file, 300, 0, "file.read((char*)buffer,BufSize)==BufSize", "buffer[j]==(unsigned char)i");
  file.close();
  CHECK(FsFile::remove(fileName.c_str()), "FsFile::remove(fileName)");
  fscheck();
}

// Keeps two files open at once. writeTest is written, verified, closed and reopened. While it is
// open, writeTest2 is written with the pattern shifted by one and verified, so the blocks of the
// two files differ. Then 100 blocks are written through the reopened writeTest and the first 100
// are checked.
void write4Test() {
  fscheck();
  dbg_printf("FSwrite_test4 \r\n");
  std::string fileName = name("writeTest");
  std::string fileName2 = name("writeTest2");
  FsFile file;
  FsFile file2;
  CHECK(file.open(fileName.c_str(), O_RDWR_CREAT), "file.open(fileName,O_RDWR | O_CREAT)");
  writeBlocks(file, 300, 0, "file.write((char*)buffer,BufSize)==BufSize");
  readBlocks(file, 300, 0, "file.read((char*)buffer,BufSize)==BufSize", "buffer[j]==(unsigned char)i");
  file.close();
  CHECK(file.open(fileName.c_str(), O_RDWR_CREAT), "file.open(fileName,O_RDWR | O_CREAT)");
  CHECK(file2.open(fileName2.c_str(), O_RDWR_CREAT), "file2.open(fileName2,O_RDWR | O_CREAT)");
  writeBlocks(file2, 300, 1, "file2.write((char*)buffer,BufSize)==BufSize");
  readBlocks(file2, 300, 1, "file2.read((char*)buffer,BufSize)==BufSize", "buffer[j]==(unsigned char)(i+1)");
  file2.close();
  writeBlocks(file, 100, 0, "file.write((char*)buffer,BufSize)==BufSize");
  readBlocks(file, 100, 0, "file.read((char*)buffer,BufSize)==BufSize", "buffer[j]==(unsigned char)i");
  file.close();
  CHECK(FsFile::remove(fileName.c_str()), "FsFile::remove(fileName)");
  CHECK(FsFile::remove(fileName2.c_str()), "FsFile::remove(fileName2)");
  fscheck();
}

// The file is opened with the create flag alone. The read then passes the check with any result
// except FS_EBADF, whether a byte count or another error.
void readTest() {
  fscheck();
  dbg_printf("FSread_test \r\n");
  std::string fileName = name("wcreateTest");
  FsFile file;
  CHECK(file.open(fileName.c_str(), O_CREAT_), "file.open(fileName,O_CREAT)");
  CHECK(!(file.read(reinterpret_cast<char*>(buffer), BufSize) == FS_EBADF), "!(file.read(buffer,BufSize)==FSEBADF)");
  file.close();
  CHECK(FsFile::remove(fileName.c_str()), "FsFile::remove(fileName)");
  fscheck();
}

// Directory creation: a single directory, 126 subdirectories of mkdir1 made and then removed, a
// nested path, and a name already held by an open file.
void mkdirTest() {
  fscheck();
  dbg_printf("FSmkdir_test \r\n");
  // Possible leftovers of oef1 and its file are removed, file before directory, without checking
  // the results.
  fsDiagUnexamined(FsFile::remove(name("oef1/somefile").c_str()));
  fsDiagUnexamined(FsDirectory::remove(name("oef1").c_str()));
  std::string path = name("oef1");
  CHECK(FsDirectory::makeDir(path.c_str()), "FsDirectory::makeDir(path)");
  CHECK(FsDirectory::remove(path.c_str()), "FsDirectory::remove(path)");
  path = name("mkdir1");
  CHECK(FsDirectory::makeDir(path.c_str()), "FsDirectory::makeDir(path)");
  // Subdirectories o0 to o125 are cleared before the creation loop, without checking the results.
  for (int i = 0; i < 126; ++i) fsDiagUnexamined(FsDirectory::remove(numbered("mkdir1", "/o", i).c_str()));
  fscheck();
  for (int i = 0; i < 126; ++i)
    CHECK(FsDirectory::makeDir(numbered("mkdir1", "/o", i).c_str()), "FsDirectory::makeDir(path)");
  for (int i = 0; i < 126; ++i)
    CHECK(FsDirectory::remove(numbered("mkdir1", "/o", i).c_str()), "FsDirectory::remove(path)");
  CHECK(FsDirectory::remove(path.c_str()), "FsDirectory::remove(path)");
  // oef2/oef3 and then oef2 are each removed both as a file and as a directory, inner first,
  // without checking the results.
  for (const char* p : {"oef2/oef3", "oef2"}) {
    fsDiagUnexamined(FsFile::remove(name(p).c_str()));
    fsDiagUnexamined(FsDirectory::remove(name(p).c_str()));
  }
  // This creation must succeed right after that cleanup; its own removal below is not checked
  // either.
  CHECK(FsDirectory::makeDir(name("oef2/oef3").c_str()), "FsDirectory::makeDir(path)");
  fsDiagUnexamined(FsDirectory::remove(name("oef2/oef3").c_str()));
  fsDiagUnexamined(FsDirectory::remove(name("oef2").c_str()));
  std::string fileName = name("somefile");
  fsDiagUnexamined(FsFile::remove(fileName.c_str()));
  FsFile file;
  CHECK(file.open(fileName.c_str(), O_CREAT_), "file.open(fileName,O_CREAT)");
  int error = 0;
  // A directory may not be made on the name of an existing file, here still open: the call fails
  // with FS_EEXIST.
  CHECK(!FsDirectory::makeDir(fileName.c_str(), error), "!FsDirectory::makeDir(path,error)");
  CHECK(error == FS_EEXIST, "error==FSEEXIST");
  file.close();
  CHECK(FsFile::remove(fileName.c_str()), "FsFile::remove(fileName)");
  fscheck();
}

// Directory removal errors, then removal of a directory that holds an open file, where node and
// host may answer differently.
void rmdirTest() {
  fscheck();
  dbg_printf("FSrmdir_test \r\n");
  int error = 0;
  std::string path = name("oef");
  // A missing directory: FS_ENOENT.
  CHECK(!FsDirectory::remove(path.c_str(), error), "!FsDirectory::remove(path,error)");
  CHECK(error == FS_ENOENT, "error==FSENOENT");
  FsFile file;
  CHECK(file.open(path.c_str(), O_CREAT_), "file.open(path,O_CREAT)");
  // A regular file named as a directory: FS_ENOTDIR.
  CHECK(!FsDirectory::remove(path.c_str(), error), "!FsDirectory::remove(path,error)");
  CHECK(error == FS_ENOTDIR, "error==FSENOTDIR");
  file.close();
  fsDiagUnexamined(FsFile::remove(path.c_str()));
  path = name("oef1");
  std::string path2 = path + "/somefile";
  CHECK(FsDirectory::makeDir(path.c_str()), "FsDirectory::makeDir(path)");
  CHECK(file.open(path2.c_str(), O_CREAT_), "file.open(path2,O_CREAT)");
  // A host file can be removed while open: the directory then goes at once.
  bool removedAtOnce = FsDirectory::remove(path.c_str());
  file.close();
  // After the close, removing the file must fail.
  CHECK(!FsFile::remove(path2.c_str()), "!FsFile::remove(path2)");
  bool removed = FsDirectory::remove(path.c_str(), error);
  // Passes when this removal succeeds, or when the directory already went above and this attempt
  // reports FS_ENOENT.
  CHECK(removed || (removedAtOnce && error == FS_ENOENT), "FsDirectory::remove(path,error)");
  fscheck();
}

// A directory can be entered, left, removed and recreated. It is then removed while it is the
// current directory, and that removal must succeed.
void chdirTest() {
  fscheck();
  dbg_printf("FSchdir_test \r\n");
  std::string path = name("oef1");
  CHECK(FsDirectory::makeDir(path.c_str()), "FsDirectory::makeDir(path)");
  CHECK(FsDirectory::chdir(path.c_str()), "FsDirectory::chdir(path)");
  CHECK(FsDirectory::chdir("/"), "FsDirectory::chdir(\"/\")");
  CHECK(FsDirectory::remove(path.c_str()), "FsDirectory::remove(path)");
  CHECK(FsDirectory::makeDir(path.c_str()), "FsDirectory::makeDir(path)");
  CHECK(FsDirectory::chdir(path.c_str()), "FsDirectory::chdir(path)");
  CHECK(FsDirectory::remove(path.c_str()), "FsDirectory::remove(path)");
  // The return to root is not checked, since the current directory was just removed.
  fsDiagUnexamined(FsDirectory::chdir("/"));
  fscheck();
}

// Opening a directory succeeds while it exists and fails after its removal; the second argument is
// false in both calls.
void opendirTest() {
  fscheck();
  dbg_printf("FSopendir_test \r\n");
  std::string path = name("oef1");
  FsDirectory dir;
  CHECK(FsDirectory::makeDir(path.c_str()), "FsDirectory::makeDir(path)");
  CHECK(dir.open(path.c_str(), false), "dir.open(path)");
  dir.close();
  CHECK(FsDirectory::remove(path.c_str()), "FsDirectory::remove(path)");
  CHECK(!dir.open(path.c_str(), false), "!dir.open(path)");
  fscheck();
}

// Lists a directory of 20 files: exactly 20 reads must succeed and a 21st must fail. The emptied
// and recreated directory then gives no entry at all.
void readdirTest() {
  fscheck();
  dbg_printf("FSreaddir_test \r\n");
  std::string path = name("readdir");
  // The directory may remain from an earlier run, so making it is not checked; each file inside is
  // removed before it is created.
  fsDiagUnexamined(FsDirectory::makeDir(path.c_str()));
  FsFile file;
  for (int i = 0; i < 20; ++i) {
    std::string fileName = numbered("readdir", "/f", i);
    fsDiagUnexamined(FsFile::remove(fileName.c_str()));
    CHECK(file.open(fileName.c_str(), O_RDWR_CREAT), "file.open(fileName,O_RDWR | O_CREAT)");
    file.close();
  }
  FsDirectory dir;
  CHECK(dir.open(path.c_str(), false), "dir.open(path)");
  std::string names[20];
  for (int i = 0; i < 20; ++i) {
    FsFileName fileName2;
    CHECK(dir.read(fileName2), "dir.read(fileName2)");
    // The name is copied out of fileName2 before fileName2 goes out of scope at the end of the
    // pass.
    names[i] = static_cast<const char*>(fileName2);
  }
  // All 20 names are judged at once by listedInOrder.
  CHECK(listedInOrder(names), "strcmp(fileName,fileName2)==0");
  FsFileName extra;
  CHECK(!dir.read(extra), "!dir.read(fileName2)");
  dir.close();
  for (int i = 0; i < 20; ++i) CHECK(FsFile::remove(numbered("readdir", "/f", i).c_str()), "FsFile::remove(fileName)");
  CHECK(FsDirectory::remove(path.c_str()), "FsDirectory::remove(path)");
  fscheck();
  CHECK(FsDirectory::makeDir(path.c_str()), "FsDirectory::makeDir(path)");
  CHECK(dir.open(path.c_str(), false), "dir.open(path)");
  CHECK(!dir.read(extra), "!dir.read(fileName2)");
  dir.close();
  CHECK(FsDirectory::remove(path.c_str()), "FsDirectory::remove(path)");
  fscheck();
}

}  // namespace

// Runs every test in a fixed order, each bracketed by fscheck, and prints the headings of tests
// with no body through headingOnly. testDir is set to root before anything else, and the process
// id is written before the first check.
void main_fs_sstpp(char*, int*) {
  std::strcpy(testDir, "/");
  write_pid();
  fscheck();
  createTest();
  openTest();
  headingOnly("FSgc_test \r\n");
  writeTest();
  headingOnly("FSgc_test \r\n");
  write4Test();
  headingOnly("FSgc_test \r\n");
  readTest();
  headingOnly("FSclose_test \r\n");
  headingOnly("FSremove_test \r\n");
  headingOnly("FSrename_test \r\n");
  mkdirTest();
  rmdirTest();
  chdirTest();
  headingOnly("FSgetcwd_test \r\n");
  opendirTest();
  readdirTest();
  // Printed in order, each with fscheck before and after; nothing else runs for them.
  static const char* const dummies[] = {
      "FSclosedir_test - dummy\r\n",     "FSlseek_test  - dummy\r\n",    "FSstat_test  - dummy\r\n",
      "FSfstat_test  - dummy\r\n",       "FSstatfs_test  - dummy\r\n",   "FSfsstatfs_test  - dummy\r\n",
      "FSexist_test  - dummy\r\n",       "FSprocessCbks_test  - dummy\r\n", "FSioctl_test  - dummy\r\n",
      "FSmout_test  - dummy\r\n",        "FSumout_test  - dummy\r\n",    "FSprotect_test  - dummy\r\n",
      "FSchroot_test - dummy\r\n",       "FSgc_test \r\n",               "FSreset_test  - dummy\r\n",
      "FSsync_test  - dummy\r\n",        "FSexit_test  - dummy\r\n",     "FSinit_test  - dummy\r\n"};
  for (const char* heading : dummies) headingOnly(heading);
  headingOnly("FSgc_test \r\n");
  dbg_printf("FS SST CPP done\r\n");
}
