// The file classes on host files (record 0). Every call goes through a
// counting access table in front of the real dispatcher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fsapi/File.h"
#include "platform/fshost/fs_assert.h"
#include "platform/fshost/fs_pid.h"
#include "platform/fshost/fs_target.h"
#include "platform/fshost/fs_walk.h"
#include "unit/platform/fshost/fs_test_dir.h"

namespace {

std::vector<int> ops;

void countingCall(int opcode, t_args* args) {
  ops.push_back(opcode);
  fsCall(opcode, args);
}

int countOf(int opcode) { return static_cast<int>(std::count(ops.begin(), ops.end(), opcode)); }

// A query's answer with the code of the look behind it (0 where the walk met
// no failure, 1 where the stat answered): "no" and a failed look differ.
template <typename Answer>
using Told = std::pair<Answer, int>;
Told<unsigned long> filesIn(const char* dir, bool recursive) {
  int error = 0;
  const unsigned long n = FsDirectory::getNbrOfFiles(dir, recursive, error);
  return {n, error};
}
Told<bool> holdsFiles(const char* dir, bool recursive) {
  int error = 0;
  const bool has = FsDirectory::hasFiles(dir, recursive, error);
  return {has, error};
}
Told<bool> emptyDir(const char* dir) {
  int error = 0;
  const bool empty = FsDirectory::isEmpty(dir, error);
  return {empty, error};
}
Told<bool> directoryAt(const char* path) {
  int error = 0;
  const bool directory = FsFile::isDirectory(path, error);
  return {directory, error};
}
Told<unsigned long> lengthOf(const char* path) {
  int error = 0;
  const unsigned long length = FsFile::getLength(path, error);
  return {length, error};
}

class FileClasses : public FsTestDir {
 protected:
  void SetUp() override {
    FsTestDir::SetUp();
    counting_ = local_fsAccess_table;
    counting_.call = countingCall;
    saved_ = fsAccess_table;
    fsAccess_table = &counting_;
    ops.clear();
  }
  void TearDown() override {
    fsAccess_table = saved_;
    FsTestDir::TearDown();
  }

  static std::vector<std::string> lines(TextFile& tf, unsigned max = 64) {
    std::vector<std::string> out;
    char line[64];
    while (tf.readLine(line, max)) out.push_back(line);
    return out;
  }
  static std::vector<std::string> readAll(FsDirectory& d) {
    std::vector<std::string> out;
    FsFileName name;
    while (d.read(name)) out.push_back(static_cast<const char*>(name));
    return out;
  }

  FSACCESS_TABLE counting_{};
  FSACCESS_TABLE* saved_ = nullptr;
};

TEST_F(FileClasses, TextLineEnds) {
  writeFile("t", std::string("a\r\nb\n\rc"));
  TextFile tf;
  ASSERT_TRUE(tf.open("t", FS_O_RDONLY));
  EXPECT_EQ(lines(tf), (std::vector<std::string>{"a", "b", "c"}));
  char line[8];
  EXPECT_FALSE(tf.readLine(line, sizeof line));
  EXPECT_STREQ(line, "");
}

TEST_F(FileClasses, LongLineIsCutAndTheRestDropped) {
  writeFile("t", "abcdefghij\nnext\n");
  TextFile tf;
  ASSERT_TRUE(tf.open("t", FS_O_RDONLY));
  EXPECT_EQ(lines(tf, 4), (std::vector<std::string>{"abc", "nex"}));
}

TEST_F(FileClasses, SmallRingGivesEveryLineWhole) {
  std::string text;
  std::vector<std::string> want;
  for (int i = 0; i < 100; ++i) {
    char l[8];
    std::snprintf(l, sizeof l, "l%02d", i);
    want.push_back(l);
    text += std::string(l) + "\r\n";
  }
  writeFile("t", text);
  TextFile tf(16);
  ASSERT_TRUE(tf.open("t", FS_O_RDONLY));
  EXPECT_EQ(lines(tf), want);
}

TEST_F(FileClasses, CallerBufferAndReopen) {
  writeFile("t1", "one\ntwo\n");
  writeFile("t2", "three\n");
  char ring[32];
  TextFile tf(sizeof ring, ring);
  ASSERT_TRUE(tf.open("t1", FS_O_RDONLY));
  char line[16];
  ASSERT_TRUE(tf.readLine(line, sizeof line));
  EXPECT_STREQ(line, "one");
  tf.close();
  ASSERT_TRUE(tf.open("t2", FS_O_RDONLY));
  EXPECT_EQ(lines(tf), (std::vector<std::string>{"three"}));
}

TEST_F(FileClasses, DirectoryNameIsNotOpened) {
  TextFile tf;
  int error = 0;
  EXPECT_FALSE(tf.open("dir/", FS_O_RDONLY, error));
  EXPECT_EQ(error, -1);
  EXPECT_FALSE(tf.open("dir/", FS_O_RDONLY));
  EXPECT_EQ(countOf(FS_OP_OPEN), 0);
}

TEST_F(FileClasses, WriteLine) {
  {
    TextFile tf;
    ASSERT_TRUE(tf.open("w", FS_O_RDWR | FS_O_CREAT));
    tf.writeLine("x");
  }
  EXPECT_EQ(readFile("w"), "x\r\n");
}

TEST_F(FileClasses, OpenCreatesWithoutExecuteBits) {
  FsFile f;
  ASSERT_TRUE(f.open("n", 518));
  EXPECT_EQ(modeOf("n"), 0644u);
  EXPECT_STREQ(f.getFilePath(), "n");
}

TEST_F(FileClasses, FailedOpenKeepsTheCode) {
  FsFile f;
  int error = 0;
  EXPECT_FALSE(f.open("missing", FS_O_RDONLY, error));
  EXPECT_EQ(error, -2);
  f.close();
  EXPECT_FALSE(f.open(nullptr, FS_O_RDONLY, error));
  EXPECT_EQ(error, -22);
  EXPECT_FALSE(f.open(std::string(4097, 'x').c_str(), FS_O_RDONLY, error));
  EXPECT_EQ(error, -22);
}

TEST_F(FileClasses, SeekLengthAndStaticQueries) {
  writeFile("f", "12345");
  ASSERT_EQ(mkdir("d", 0777), 0);
  FsFile f;
  ASSERT_TRUE(f.open("f", FS_O_RDWR));
  int told = 0;
  EXPECT_EQ(f.getLength(told), 5u);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(f.seekToEnd(), 5);
  EXPECT_EQ(f.seek(2, FsFile::begin), 2);
  EXPECT_EQ(f.seek(1, FsFile::current), 3);
  EXPECT_EQ(f.seekToBegin(), 0);
  EXPECT_EQ(lengthOf("f"), Told<unsigned long>(5u, 1));
  EXPECT_EQ(lengthOf("missing"), Told<unsigned long>(0u, FS_ENOENT));
  int error = 0;
  EXPECT_TRUE(FsFile::exist("f", error));
  EXPECT_FALSE(FsFile::exist("missing", error));
  EXPECT_EQ(error, -2);
  EXPECT_EQ(directoryAt("d"), Told<bool>(true, 1));
  EXPECT_EQ(directoryAt("f"), Told<bool>(false, 1));
  EXPECT_TRUE(FsFile::isDirectory(static_cast<unsigned short>(0x41ED)));
  EXPECT_TRUE(FsDirectory::exist("d", error));
}

TEST_F(FileClasses, RenameOntoAnExistingNameFails) {
  writeFile("a", "A");
  writeFile("b", "B");
  EXPECT_FALSE(FsFile::rename("a", "b"));
  EXPECT_EQ(readFile("a"), "A");
  EXPECT_EQ(readFile("b"), "B");
  EXPECT_TRUE(FsFile::rename("a", "c"));
  EXPECT_FALSE(exists("a"));
  EXPECT_EQ(readFile("c"), "A");
}

TEST_F(FileClasses, CopyIsByteEqual) {
  std::string big;
  for (int i = 0; i < 3000; ++i) big += static_cast<char>(i * 7);
  writeFile("empty", "");
  writeFile("big", big);
  EXPECT_TRUE(FsFile::copy("empty", "empty2"));
  EXPECT_TRUE(exists("empty2"));
  EXPECT_EQ(readFile("empty2"), "");
  EXPECT_TRUE(FsFile::copy("big", "big2"));
  EXPECT_EQ(readFile("big2"), big);
  int srcError = 0;
  int dstError = 0;
  EXPECT_FALSE(FsFile::copy("missing", "x", srcError, dstError));
  EXPECT_EQ(srcError, -2);
  EXPECT_EQ(dstError, 1);
  EXPECT_FALSE(exists("x"));
}

TEST_F(FileClasses, FileNames) {
  FsFileName a("dir");
  FsFileName b = a + "/" + FsFileName("x");
  EXPECT_STREQ(b, "dir/x");
  EXPECT_STREQ("top/" + b, "top/dir/x");
  EXPECT_EQ(b.getLength(), 5);
  EXPECT_STREQ(b.left(3), "dir");
  EXPECT_STREQ(b.right(1), "x");
  EXPECT_STREQ(b.right(99), "dir/x");
  b[0] = 'D';
  EXPECT_STREQ(b, "Dir/x");
  char path[16];
  FsFileName("/dm/TBL").getPath(path);
  EXPECT_STREQ(path, "/dm/");
  FsFileName full(std::string(4096, 'n').c_str());
  EXPECT_EQ(full.getLength(), 4096);
}

TEST_F(FileClasses, MakeDirMakesTheMissingParents) {
  ASSERT_EQ(mkdir("a", 0777), 0);
  EXPECT_TRUE(FsDirectory::makeDir("a/b/c"));
  EXPECT_EQ(directoryAt("a/b"), Told<bool>(true, 1));
  EXPECT_EQ(directoryAt("a/b/c"), Told<bool>(true, 1));
  EXPECT_EQ(countOf(FS_OP_MKDIR), 2);
  EXPECT_EQ(countOf(FS_OP_SYNC), 2);
  // A path that is there costs its parent's look and its own, however deep.
  ops.clear();
  EXPECT_TRUE(FsDirectory::makeDir("a/b/c"));
  EXPECT_EQ(countOf(FS_OP_STAT), 2);
  writeFile("f", "");
  int error = 0;
  EXPECT_FALSE(FsDirectory::makeDir("f", error));
  EXPECT_EQ(error, -17);
  // A parent that cannot be made gives its reason.
  error = 0;
  EXPECT_FALSE(FsDirectory::makeDir("f/g/h", error));
  EXPECT_EQ(error, -17);
}

// A name whose look the host refuses is not known to be free: nothing is
// made there, and the look's reason is the answer, at the top and below a
// parent that is there.
TEST_F(FileClasses, MakeDirMakesNothingWhereTheLookAtTheNameIsRefused) {
  ASSERT_EQ(mkdir("a", 0777), 0);
  int (*const own)(const FsAt&) = fsHostLookFault;
  fsHostLookFault = [](const FsAt& at) { return at.name == "n" || at.path().ends_with("/n") ? -EIO : 0; };
  for (const char* name : {"n", "a/n"}) {
    SCOPED_TRACE(name);
    ops.clear();
    int error = 0;
    EXPECT_FALSE(FsDirectory::makeDir(name, error));
    EXPECT_EQ(error, -EIO);
    EXPECT_EQ(countOf(FS_OP_MKDIR), 0);
  }
  fsHostLookFault = own;
  EXPECT_FALSE(exists("n"));
  EXPECT_FALSE(exists("a/n"));
}

// x/{f1, d/{g}, f2}
class FileTree : public FileClasses {
 protected:
  void SetUp() override {
    FileClasses::SetUp();
    ASSERT_EQ(mkdir("x", 0777), 0);
    ASSERT_EQ(mkdir("x/d", 0777), 0);
    writeFile("x/f1", "1");
    writeFile("x/d/g", "g");
    writeFile("x/f2", "22");
  }
};

TEST_F(FileTree, ReadFlat) {
  FsDirectory d;
  ASSERT_TRUE(d.open("x", false));
  EXPECT_EQ(readAll(d), (std::vector<std::string>{"d", "f1", "f2"}));
  EXPECT_EQ(emptyDir("x"), Told<bool>(false, 0));
  EXPECT_EQ(emptyDir("x/d/g"), Told<bool>(true, 0));
}

TEST_F(FileTree, ReadRecursiveGoesOnAfterANestedDirectory) {
  FsDirectory d;
  ASSERT_TRUE(d.open("x", true));
  EXPECT_EQ(readAll(d), (std::vector<std::string>{"d", "d/g", "f1", "f2"}));
  ASSERT_TRUE(d.open("x/", true));
  EXPECT_EQ(readAll(d), (std::vector<std::string>{"d", "d/g", "f1", "f2"}));
}

TEST_F(FileTree, ReadRecursiveStopsNineLevelsDown) {
  std::string p = "x/d";
  for (int i = 0; i < 10; ++i) {
    p += "/n";
    ASSERT_EQ(mkdir(p.c_str(), 0777), 0);
  }
  FsDirectory d;
  ASSERT_TRUE(d.open("x", true));
  std::vector<std::string> names = readAll(d);
  // Levels 1 to 9 are entered; the tenth directory comes back as a name only.
  EXPECT_NE(std::find(names.begin(), names.end(), "d/n/n/n/n/n/n/n/n/n"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "d/n/n/n/n/n/n/n/n/n/n"), names.end());
}

// Each directory's entries come before its leave event; a skipped directory
// is neither entered nor left; a link is reported, never entered.
TEST_F(FileTree, WalkWithoutRecursion) {
  ASSERT_EQ(symlink("d", "x/l"), 0);
  std::vector<std::string> seen;
  FsTreeWalk walk("x");
  while (walk.next()) {
    const char* kinds = "mfcdlo";  // FsKind in order
    seen.push_back((walk.event() == FsTreeWalk::Event::leave ? "leave " : std::string("entry ") +
                                                                              kinds[static_cast<int>(walk.kind())] + " ") +
                   walk.relative());
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"entry d d", "entry f d/g", "entry f f1", "entry f f2", "entry l l",
                                            "leave d"}));
  EXPECT_EQ(walk.error(), 0);
  FsTreeWalk skipping("x");
  int entries = 0;
  while (skipping.next()) {
    ++entries;
    if (skipping.kind() == FsKind::directory) skipping.skip();
  }
  EXPECT_EQ(entries, 4);
  FsTreeWalk missing("missing");
  EXPECT_FALSE(missing.next());
  EXPECT_LT(missing.error(), 0);
}

// What the walk reports from here on, as "entry NAME" or "leave NAME", in the
// order of the names.
std::vector<std::string> restOf(FsTreeWalk& walk) {
  std::vector<std::string> seen;
  while (walk.next())
    seen.push_back((walk.event() == FsTreeWalk::Event::leave ? "leave " : "entry ") + walk.relative());
  std::sort(seen.begin(), seen.end());
  return seen;
}

// Walks on to the entry named relative; the entries reported before it are
// added to seen.
bool walkTo(FsTreeWalk& walk, const std::string& relative, std::vector<std::string>& seen) {
  while (walk.next()) {
    if (walk.relative() == relative) return true;
    seen.push_back("entry " + walk.relative());
  }
  return false;
}

// Moves the directory at path to path + ".real" and puts a link to
// up + "outside" at its name.
void turnIntoALink(const std::string& path, const std::string& up) {
  ASSERT_EQ(rename(path.c_str(), (path + ".real").c_str()), 0);
  ASSERT_EQ(symlink((up + "outside").c_str(), path.c_str()), 0);
}

// A directory listed as one and turned into a link before the walk enters it
// is opened beneath its parent without following the link: the open fails,
// and the walk reports it left at once, as the link that stands there now,
// which a removal then removes as a link; nothing the link leads to is
// reported.
TEST_F(FileTree, ADirectoryTurnedIntoALinkBeforeItIsEnteredIsNotEntered) {
  ASSERT_EQ(mkdir("outside", 0777), 0);
  writeFile("outside/keep", "k");
  FsTreeWalk walk("x");
  std::vector<std::string> seen;
  ASSERT_TRUE(walkTo(walk, "d", seen));
  turnIntoALink("x/d", "../");
  ASSERT_TRUE(walk.next());
  EXPECT_EQ(walk.event(), FsTreeWalk::Event::leave);
  EXPECT_EQ(walk.relative(), "d");
  EXPECT_EQ(walk.kind(), FsKind::symlink);
  EXPECT_EQ(walk.removeLeft(), 0);
  for (const std::string& rest : restOf(walk)) seen.push_back(rest);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"entry f1", "entry f2"}));
  EXPECT_EQ(walk.error(), 0);
  EXPECT_FALSE(exists("x/d"));
  EXPECT_EQ(readFile("outside/keep"), "k");
  EXPECT_EQ(readFile("x/d.real/g"), "g");
}

// While the walk reports a directory's entries it holds that directory: a
// call by the walk's path reaches the entry in the directory held, even once
// its name leads through a link to another directory of the same names.
TEST_F(FileTree, TheDirectoryWhoseEntriesTheWalkReportsIsHeld) {
  ASSERT_EQ(mkdir("outside", 0777), 0);
  writeFile("outside/g", "outside g");
  writeFile("outside/h", "outside h");
  writeFile("x/d/h", "h");
  FsTreeWalk walk("x");
  std::vector<std::string> seen;
  ASSERT_TRUE(walkTo(walk, "d", seen));
  ASSERT_TRUE(walk.next());
  const std::string first(walk.name());
  const std::string other = first == "g" ? "h" : "g";
  ASSERT_EQ(walk.path(), "x/d/" + first);
  turnIntoALink("x/d", "../");
  EXPECT_EQ(FSunlink(walk.path().c_str()), 1);  // removed
  EXPECT_FALSE(exists("x/d.real/" + first));
  EXPECT_EQ(readFile("outside/" + first), "outside " + first);
  // The rest of the directory held, then its leave event; nothing beneath the link.
  for (const std::string& rest : restOf(walk)) seen.push_back(rest);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"entry d/" + other, "entry f1", "entry f2", "leave d"}));
  EXPECT_EQ(readFile("x/d.real/" + other), other);
  EXPECT_EQ(readFile("outside/" + other), "outside " + other);
  EXPECT_EQ(walk.error(), 0);
}

// The listing's type spares the stat; a link is still followed, as
// FsFile::isDirectory follows it.
TEST_F(FileTree, ReadNamesWhetherTheEntryIsADirectory) {
  ASSERT_EQ(symlink("d", "x/l"), 0);
  ASSERT_EQ(symlink("f1", "x/m"), 0);
  std::vector<std::string> seen;
  FsDirectory dir;
  ASSERT_TRUE(dir.open("x", false));
  FsFileName entry;
  while (dir.read(entry)) {
    const std::string name = static_cast<const char*>(entry);
    int looked = 0;
    seen.push_back(name + (dir.lastIsDirectory(("x/" + name).c_str(), looked) ? "/" : ""));
    EXPECT_EQ(looked, 1) << name;
  }
  dir.close();
  EXPECT_EQ(seen, (std::vector<std::string>{"d/", "f1", "f2", "l/", "m"}));
}

TEST_F(FileTree, DeepTreesAreCleaned) {
  std::string p = "x/d";
  for (int i = 0; i < 600; ++i) {
    p += "/n";
    ASSERT_EQ(mkdir(p.c_str(), 0777), 0);
  }
  writeFile(p + "/f", "f");
  EXPECT_EQ(filesIn("x", true), Told<unsigned long>(4u, 0));
  EXPECT_TRUE(FsDirectory::copy("x", "y", true));
  EXPECT_EQ(readFile("y" + p.substr(1) + "/f"), "f");
  EXPECT_TRUE(FsDirectory::remove("x"));
  EXPECT_FALSE(exists("x"));
}

TEST_F(FileTree, CountFiles) {
  EXPECT_EQ(filesIn("x", true), Told<unsigned long>(3u, 0));
  EXPECT_EQ(filesIn("x", false), Told<unsigned long>(2u, 0));
  EXPECT_EQ(filesIn("missing", true), Told<unsigned long>(0u, FS_ENOENT));
  EXPECT_EQ(holdsFiles("x", false), Told<bool>(true, 0));
  EXPECT_EQ(holdsFiles("missing", true), Told<bool>(false, FS_ENOENT));
  ASSERT_EQ(mkdir("only", 0777), 0);
  ASSERT_EQ(mkdir("only/sub", 0777), 0);
  writeFile("only/sub/f", "f");
  EXPECT_EQ(holdsFiles("only", false), Told<bool>(false, 0));
  EXPECT_EQ(holdsFiles("only", true), Told<bool>(true, 0));
  // A link, even to a directory, is an entry of its own kind.
  ASSERT_EQ(symlink("sub", "only/link"), 0);
  EXPECT_EQ(holdsFiles("only", false), Told<bool>(true, 0));
  EXPECT_EQ(filesIn("only", false), Told<unsigned long>(1u, 0));
}

TEST_F(FileTree, CopyTree) {
  EXPECT_TRUE(FsDirectory::copy("x", "y", true));
  EXPECT_EQ(readFile("y/f2"), "22");
  EXPECT_EQ(readFile("y/d/g"), "g");
  EXPECT_TRUE(FsDirectory::copy("x", "z", false));
  EXPECT_TRUE(exists("z/f1"));
  EXPECT_FALSE(exists("z/d"));
  EXPECT_FALSE(FsDirectory::copy("x/f1", "w", true));
}

TEST_F(FileTree, CopyOntoADirectoryNamedLikeAFileFails) {
  ASSERT_EQ(mkdir("y", 0777), 0);
  ASSERT_EQ(mkdir("y/f1", 0777), 0);
  EXPECT_FALSE(FsDirectory::copy("x", "y", true));
  EXPECT_EQ(readFile("y/f2"), "22");
}

TEST_F(FileTree, CleanAndRemove) {
  EXPECT_TRUE(FsDirectory::clean("x", false));
  EXPECT_FALSE(exists("x/f1"));
  EXPECT_TRUE(exists("x/d/g"));
  EXPECT_TRUE(FsDirectory::makeEmpty("x"));
  EXPECT_FALSE(exists("x/d"));
  EXPECT_EQ(emptyDir("x"), Told<bool>(true, 0));
  int error = 0;
  EXPECT_TRUE(FsDirectory::remove("x", error));
  EXPECT_EQ(error, 1);
  EXPECT_FALSE(exists("x"));
  EXPECT_FALSE(FsDirectory::remove("x", error));
  EXPECT_EQ(error, -2);
}

TEST_F(FileTree, RemoveTree) {
  EXPECT_TRUE(FsDirectory::remove("x"));
  EXPECT_FALSE(exists("x"));
}

// A tree holding links to an outside directory and file.
class LinkTree : public FileTree {
 protected:
  void SetUp() override {
    FileTree::SetUp();
    ASSERT_EQ(mkdir("outside", 0777), 0);
    writeFile("outside/keep", "k");
    ASSERT_EQ(symlink("../../outside", "x/d/dirlink"), 0);
    ASSERT_EQ(symlink("../outside/keep", "x/filelink"), 0);
  }
  void expectOutsideIntact() {
    EXPECT_EQ(readFile("outside/keep"), "k");
  }
};

TEST_F(LinkTree, LinksAreNeverFollowed) {
  EXPECT_EQ(filesIn("x", true), Told<unsigned long>(5u, 0));
  FsDirectory d;
  ASSERT_TRUE(d.open("x", true));
  std::vector<std::string> names = readAll(d);
  EXPECT_NE(std::find(names.begin(), names.end(), "d/dirlink"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "d/dirlink/keep"), names.end());

  EXPECT_FALSE(FsDirectory::copy("x", "y", true));
  EXPECT_FALSE(exists("y/d/dirlink"));
  EXPECT_FALSE(exists("y/filelink"));
  EXPECT_EQ(readFile("y/d/g"), "g");
  expectOutsideIntact();

  // An emptying removes the links themselves, never what they name.
  EXPECT_TRUE(FsDirectory::clean("x", true));
  EXPECT_FALSE(exists("x/f1"));
  EXPECT_FALSE(exists("x/d/dirlink"));
  EXPECT_FALSE(exists("x/filelink"));
  EXPECT_TRUE(exists("x/d"));
  expectOutsideIntact();

  ASSERT_EQ(symlink("../../outside", "x/d/dirlink"), 0);
  EXPECT_TRUE(FsDirectory::remove("x"));
  EXPECT_FALSE(exists("x"));
  expectOutsideIntact();
}

TEST_F(FileClasses, OverlongEntryIsAFailedEntry) {
  // A name that fits on the disk, under a directory name that leaves no room.
  std::string dir = "dd";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  writeFile(dir + "/" + std::string(200, 'e'), "");
  std::string longDir;  // the same directory, spelt long
  while (longDir.size() < MAX_PATH - 100) longDir += "./";
  longDir += dir;
  EXPECT_EQ(filesIn(longDir.c_str(), false), Told<unsigned long>(0u, FS_ENAMETOOLONG));
  EXPECT_EQ(holdsFiles(longDir.c_str(), false), Told<bool>(false, FS_ENAMETOOLONG));
  EXPECT_EQ(FsDirectory::cleanAndRemove(longDir.c_str(), false, false), 0);
  FsDirectory d;
  ASSERT_TRUE(d.open(longDir.c_str(), false));
  FsFileName name;
  EXPECT_TRUE(d.read(name));
}

// Assertions of the file layers, each in a forked child whose debug output
// goes to standard error.
class FileAsserts : public FileClasses {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    FileClasses::SetUp();
  }
};

void toStderr() { dup2(2, 1); }

const char* assertText(const char* expr) {
  static std::string s;
  s = std::string("assert error: ") + expr + " in file: src/FSAPIPP/File, line: [0-9]+ \r\n";
  return s.c_str();
}

// The assertion removes the "pid" the process wrote, and nothing else there.
TEST_F(FileAsserts, ClosedFileRemovesThePidFileItWroteAndAborts) {
  FsFile f;
  char buf[4];
  writeFile("pid", "123\n");
  EXPECT_DEATH((toStderr(), static_cast<void>(f.read(buf, 4))), assertText("fd_m >= 0"));
  EXPECT_EQ(readFile("pid"), "123\n");
  write_pid();
  EXPECT_DEATH((toStderr(), static_cast<void>(f.read(buf, 4))), assertText("fd_m >= 0"));
  EXPECT_FALSE(exists("pid"));
}

TEST_F(FileAsserts, NameBeyondTheLimit) {
  FsFileName full(std::string(4096, 'n').c_str());
  EXPECT_DEATH((toStderr(), full += "y"),
               assertText("\\(strlen\\(fileNameAndPath_m\\)\\+strlen\\(other\\)\\)<=MAX_PATH"));
  EXPECT_DEATH((toStderr(), FsFileName(std::string(4097, 'n').c_str())),
               assertText("strlen\\(name\\)<=MAX_PATH"));
}

TEST_F(FileAsserts, PathWithoutSlash) {
  char path[8];
  EXPECT_DEATH((toStderr(), FsFileName("TBL").getPath(path)), assertText("cp!=NULL"));
}

TEST_F(FileAsserts, PlatformAssertionEndsTheUdroAssert) {
  EXPECT_DEATH((toStderr(), UdroFsAssert("e", "f", 1)),
               "assert error: e in file: f, line: 1 \r\n.*src/FSHOST/FSKRNL/fs_assert:11: Assertion `1==2' failed");
}

}  // namespace
