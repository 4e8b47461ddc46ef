// The first bytes of a file kept for a reader that reads the same unchanged
// file again: every name and directory of the file finds them, anything
// written through the file layer since does not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/fsapi/File.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_replace.h"
#include "platform/fshost/fs_heads.h"
#include "platform/fshost/fs_links.h"
#include "platform/fshost/fs_safetree.h"
#include "platform/fshost/fs_shellpaths.h"
#include "platform/fsapi/fsapi.h"
#include "unit/platform/fshost/fs_test_dir.h"

namespace {

class FsHeads : public FsTestDir {
 protected:
  // A file written through the file layer.
  static void make(const char* name, const char* text) {
    const int fd = FSopen(name, FS_O_WRONLY | FS_O_CREAT | FS_O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<int>(std::strlen(text)), FSwrite(fd, text, static_cast<int>(std::strlen(text))));
    EXPECT_EQ(1, FSclose(fd));
  }
  // Reads the start of name as a reader that keeps it does.
  static void readAndKeep(const char* name) {
    const unsigned long changes = fsChangeCount();
    const int fd = FSopen(name, FS_O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    char bytes[64];
    const int got = FSread(fd, bytes, sizeof bytes);
    ASSERT_GT(got, 0);
    fsKeepHead(fd, changes, bytes, sizeof bytes, static_cast<unsigned>(got));
    EXPECT_EQ(1, FSclose(fd));
  }
  // The kept bytes of name, "<none>" when none serve.
  static std::string kept(const char* name) {
    char bytes[64];
    const int n = fsKeptHead(name, bytes, sizeof bytes);
    return n < 0 ? "<none>" : std::string(bytes, static_cast<std::size_t>(n));
  }
  // A file the safe tree creates in dir, as an archive's extraction does,
  // and dir held open.
  static bool createdBySafeTree(C_fsSafeTree& tree, const char* dir, const char* name, FsDirRef& held,
                                FsSafeFile& file) {
    return tree.open("./") == 0 && tree.openDir(dir, held) == 0 && C_fsSafeTree::createFile(held, name, file) == 0;
  }
  static bool sameFile(const char* a, const char* b) {
    struct stat sa;
    struct stat sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_ino == sb.st_ino && sa.st_dev == sb.st_dev;
  }
};

TEST_F(FsHeads, AnotherNameOrDirectoryOfTheSameFileFindsTheBytes) {
  ASSERT_EQ(1, FSmkdir("d", 0777));
  make("d/t", "header one");
  readAndKeep("d/t");
  EXPECT_EQ("header one", kept("d/t"));
  ASSERT_EQ(1, fsLinkCopy("d/t", "copy"));
  // A clone is a file of its own: it reads again.
  EXPECT_EQ(sameFile("d/t", "copy") ? "header one" : "<none>", kept("copy"));
  ASSERT_EQ(1, fsRenameName("d", "e"));
  EXPECT_EQ("header one", kept("e/t"));
  EXPECT_EQ("<none>", kept("d/t"));
}

struct ChangeCase {
  const char* what;
  void (*change)(const char* name);
  const char* after;  // the file's bytes then
};

int writeThrough(const char* name, unsigned options, const char* text) {
  const int fd = FSopen(name, options, 0666);
  const int n = FSwrite(fd, text, static_cast<int>(std::strlen(text)));
  EXPECT_EQ(1, FSclose(fd));
  return n;
}

const ChangeCase changes[] = {
    {"write in place", [](const char* n) { writeThrough(n, FS_O_RDWR, "HEADER"); }, "HEADER one"},
    {"append", [](const char* n) { writeThrough(n, FS_O_WRONLY | FS_O_APPEND, "+"); }, "header one+"},
    {"truncating open", [](const char* n) { EXPECT_EQ(1, FSclose(FSopen(n, FS_O_WRONLY | FS_O_TRUNC, 0))); }, ""},
    {"truncated and written alike", [](const char* n) { writeThrough(n, FS_O_WRONLY | FS_O_TRUNC, "HEADER ONE"); },
     "HEADER ONE"},
    {"replaced", [](const char* n) { EXPECT_EQ(FsReplaceResult::done, fsHostReplaceText(n, "header two", FsReplaceSync::ordered)); }, "header two"},
    {"another file of the name",
     [](const char* n) {
       EXPECT_EQ(1, FSunlink(n));
       writeThrough(n, FS_O_WRONLY | FS_O_CREAT, "header six");
     },
     "header six"},
    {"file copy over it",
     [](const char* n) {
       writeThrough("src", FS_O_WRONLY | FS_O_CREAT, "header ten");
       EXPECT_TRUE(FsFile::copy("src", n));
     },
     "header ten"},
};

TEST_F(FsHeads, AFileWrittenSinceIsReadAgain) {
  for (const ChangeCase& c : changes) {
    SCOPED_TRACE(c.what);
    make("t", "header one");
    readAndKeep("t");
    ASSERT_EQ("header one", kept("t"));
    c.change("t");
    ASSERT_EQ(c.after, readFile("t"));
    EXPECT_EQ("<none>", kept("t"));
  }
}

TEST_F(FsHeads, AWriteThroughOneNameOfALinkedFileKeepsTheOtherNamesBytes) {
  make("a", "header one");
  ASSERT_EQ(1, fsLinkCopy("a", "b"));
  readAndKeep("a");
  writeThrough("b", FS_O_RDWR, "HEADER");
  EXPECT_EQ("<none>", kept("b"));
  EXPECT_EQ("header one", kept("a"));
}

TEST_F(FsHeads, AReadThatAChangeCrossedIsNotKept) {
  make("t", "header one");
  const unsigned long before = fsChangeCount();
  const int fd = FSopen("t", FS_O_RDONLY, 0);
  char bytes[64];
  const int got = FSread(fd, bytes, sizeof bytes);
  make("u", "other");
  fsKeepHead(fd, before, bytes, sizeof bytes, static_cast<unsigned>(got));
  EXPECT_EQ(1, FSclose(fd));
  EXPECT_EQ("<none>", kept("t"));
}

TEST_F(FsHeads, AFileTheSafeTreeWritesIsKeptAsWritten) {
  C_fsSafeTree tree;
  FsDirRef dir;
  FsSafeFile file;
  ASSERT_TRUE(createdBySafeTree(tree, "x", "t", dir, file));
  ASSERT_EQ(7, file.write("header ", 7));
  EXPECT_EQ("header ", kept("x/t"));  // what a read would give now
  ASSERT_EQ(3, file.write("one", 3));
  ASSERT_EQ(0, file.finish());
  EXPECT_EQ("header one", kept("x/t"));
  // Written again through the safe tree, by a descriptor it did not create.
  int fd = -1;
  ASSERT_EQ(0, C_fsSafeTree::openFile(dir, "t", fd));
  EXPECT_EQ(0, fsCloseHost(fd));
  fd = ::open("x/t", O_WRONLY);
  ASSERT_EQ(3, fsWriteAllHost(fd, "HEA", 3));
  ::close(fd);
  EXPECT_EQ("<none>", kept("x/t"));
}

// An empty file the safe tree made (an archive's empty table file) is kept
// empty: a reader of its start gets no bytes, and nothing is copied.
TEST_F(FsHeads, AnEmptyFileTheSafeTreeMadeIsKeptEmpty) {
  C_fsSafeTree tree;
  FsDirRef dir;
  FsSafeFile file;
  ASSERT_TRUE(createdBySafeTree(tree, "dm", "EMPTY", dir, file));
  ASSERT_EQ(0, file.finish());
  EXPECT_EQ("", kept("dm/EMPTY"));
}

// A new temporary file (an archive being packed) changes no other file:
// what was kept stays, and the temporary's own first bytes are kept too.
TEST_F(FsHeads, WritingANewTemporaryKeepsWhatWasKept) {
  make("t", "header one");
  readAndKeep("t");
  FsReplacement archive;
  FsTarget out;
  ASSERT_EQ(0, fsResolveTarget("./out.tar", FsLinks::follow, out));
  ASSERT_GE(archive.begin(out, ".tmp_"), 0);
  ASSERT_EQ(6, archive.write("packed", 6));
  EXPECT_EQ("header one", kept("t"));
  EXPECT_EQ("packed", kept(archive.tempPath().c_str()));
}

}  // namespace
