#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fs_test_dir.h"
#include "platform/fshost/fs_deltree.h"
#include "unprivileged.h"

namespace {

class FsDelTree : public FsTestDir {
 protected:
  // levels directories named name below dir, made through descriptors (the
  // path soon outgrows the host's limit); a file at the bottom.
  static void deepTree(const std::string& dir, int levels, const std::string& name) {
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels; ++i) {
      ASSERT_EQ(0, ::mkdirat(fd, name.c_str(), 0777));
      const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    const int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0666);
    ::close(file);
    ::close(fd);
  }
};

// Deeper than the host's path limit and than the descriptors the removal
// keeps open, with directories beside the deep one at every step down.
TEST_F(FsDelTree, RemovesATreeAtAnyDepth) {
  deepTree("tree", 60, std::string(200, 'd'));
  for (const char* side : {"tree/a", "tree/a/b", "tree/c"}) ASSERT_EQ(0, ::mkdir(side, 0777));
  writeFile("tree/a/b/x", "x");
  T_fsTreeFailure failure;
  EXPECT_EQ(0, fsDeleteTree("tree", failure));
  EXPECT_FALSE(exists("tree"));
  EXPECT_EQ(0, failure.code);
}

// A link is removed as a link: neither what it names nor the directory
// above the tree changes.
TEST_F(FsDelTree, NeverFollowsALink) {
  ASSERT_EQ(0, ::mkdir("outside", 0777));
  writeFile("outside/keep", "keep");
  ASSERT_EQ(0, ::mkdir("tree", 0777));
  ASSERT_EQ(0, ::symlink("../outside", "tree/dirlink"));
  ASSERT_EQ(0, ::symlink("../outside/keep", "tree/filelink"));
  ASSERT_EQ(0, ::symlink("outside", "rootlink"));
  T_fsTreeFailure failure;
  EXPECT_EQ(0, fsDeleteTree("tree", failure));
  EXPECT_EQ(0, fsDeleteTree("rootlink", failure));
  EXPECT_FALSE(exists("tree"));
  EXPECT_FALSE(exists("rootlink"));
  EXPECT_EQ("keep", readFile("outside/keep"));
}

TEST_F(FsDelTree, NamesTheEntryThatStays) {
  T_fsTreeFailure failure;
  EXPECT_EQ(-ENOENT, fsDeleteTree("missing", failure));
  EXPECT_EQ(-EINVAL, fsDeleteTree(".", failure));
  ASSERT_EQ(0, ::mkdir("tree", 0777));
  ASSERT_EQ(0, ::mkdir("tree/locked", 0777));
  writeFile("tree/locked/f", "x");
  writeFile("tree/g", "x");
  ASSERT_EQ(0, ::chmod("tree/locked", 0555));
  EXPECT_TRUE(testsupport::runUnprivileged([] {
    T_fsTreeFailure locked;
    EXPECT_EQ(-EACCES, fsDeleteTree("tree", locked));
    EXPECT_NE(std::string::npos, locked.path.find("tree/locked/f")) << locked.path;
  }));
  EXPECT_FALSE(exists("tree/g"));
  EXPECT_TRUE(exists("tree/locked/f"));
  ::chmod("tree/locked", 0777);
}

}  // namespace
