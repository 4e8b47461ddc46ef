// Opens that take regular files only, and the replacement of a file by a
// temporary beside it, on a node root holding a file, a link to it, a FIFO,
// a directory and a link out of the root.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fs_test_dir.h"
#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fs_safetree.h"
#include "unprivileged.h"

namespace {

class RegularOpen : public FsTestDir {
 protected:
  void SetUp() override {
    FsTestDir::SetUp();
    std::filesystem::create_directories("root/d");
    std::filesystem::create_directories("outside");
    writeFile("root/f", "file");
    writeFile("outside/secret", "secret");
    ASSERT_EQ(::symlink("f", "root/lf"), 0);
    ASSERT_EQ(::symlink("../outside", "root/esc"), 0);
    ASSERT_EQ(::mkfifo("root/fifo", 0666), 0);
    fsSetNodeRoot((dir_ + "/root").c_str());
  }
  void TearDown() override {
    fsSetNodeRoot(nullptr);
    FsTestDir::TearDown();
  }
  // The call's result as a test reads it: 0 for a descriptor (closed again).
  static int opened(const char* path, unsigned options, bool followLast) {
    const int fd = fsOpenRegular(path, options, followLast);
    if (fd >= 0) FSclose(fd);
    return fd >= 0 ? 0 : fd;
  }
};

constexpr unsigned readOnly = FS_O_RDONLY;
constexpr unsigned writeNew = FS_O_WRONLY | FS_O_CREAT;

TEST_F(RegularOpen, OnlyRegularFilesAndNeverWaiting) {
  const struct {
    const char* path;
    unsigned options;
    bool follow;
    int expected;
  } cases[] = {
      {"f", readOnly, true, 0},
      {"lf", readOnly, true, 0},
      {"lf", readOnly, false, -ELOOP},  // a name the program chose itself
      {"fifo", readOnly, true, FS_ENOTREG},
      {"fifo", writeNew, false, FS_ENOTREG},  // no reader: refused at once
      {"d", readOnly, true, FS_ENOTREG},
      {"d", writeNew, false, FS_ENOTREG},
      {"esc/secret", readOnly, true, -2},
      {"lf", writeNew, false, -ELOOP},
      {"new", writeNew, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(opened(c.path, c.options, c.follow), c.expected) << c.path;
  EXPECT_EQ(readFile("root/f"), "file");
  EXPECT_TRUE(exists("root/new"));
  EXPECT_EQ(fsErrorText(FS_ENOTREG), "not a regular file");
}

TEST_F(RegularOpen, ATemporaryReplacesTheFileALinkNames) {
  std::string temp;
  const int fd = fsCreateTempBeside("d/t", temp);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(temp.rfind("d/.tmp_t_", 0), 0u) << temp;
  EXPECT_EQ(FSwrite(fd, "new", 3), 3);
  EXPECT_EQ(FSclose(fd), 1);
  EXPECT_EQ(fsRenameOver(temp.c_str(), "lf"), 1);
  EXPECT_EQ(readFile("root/f"), "new");
  EXPECT_EQ(std::filesystem::read_symlink("root/lf"), "f") << "the link stays";
  EXPECT_FALSE(exists("root/" + temp));
  EXPECT_EQ(fsRenameOver("f", "esc/secret"), -2);
  EXPECT_EQ(readFile("outside/secret"), "secret");
}

// The temporary takes over the mode, owner and group of the file it is to
// replace, which a link beside it may name.
TEST_F(RegularOpen, ATemporaryGetsTheModeAndOwnerOfTheFileItReplaces) {
  const bool root = ::geteuid() == 0;
  for (mode_t mode : {0600, 0755, 0644}) {
    ASSERT_EQ(::chmod("root/f", mode), 0);
    if (root) {
      ASSERT_EQ(::chown("root/f", 65534, 65534), 0);
    }
    std::string temp;
    const int fd = fsCreateTempBeside("lf", temp);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(FSclose(fd), 1);
    EXPECT_EQ(modeOf("root/" + temp), mode);
    struct stat made;
    ASSERT_EQ(::stat(("root/" + temp).c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, root ? 65534u : ::geteuid());
    EXPECT_EQ(made.st_gid, root ? 65534u : ::getegid());
    EXPECT_EQ(FSunlink(temp.c_str()), 1);
  }
}

// A file its user may not write is refused as the open for writing would
// refuse it, before anything is made.
TEST_F(RegularOpen, ATemporaryForAFileTheUserMayNotWriteIsRefused) {
  ASSERT_EQ(::chmod("root/f", 0444), 0);
  // The root again as the child sees it: from the test's directory, the one
  // place of the path it is sure to pass (TMPDIR may be closed to it).
  EXPECT_TRUE(testsupport::runUnprivileged([] {
    fsSetNodeRoot("root");
    std::string temp;
    EXPECT_EQ(fsCreateTempBeside("f", temp), -13);
    EXPECT_EQ(fsCreateTempBeside("lf", temp), -13);
    EXPECT_EQ(FSopen("f", FS_O_WRONLY, 0), -13) << "as the open refuses it";
  }));
  EXPECT_EQ(readFile("root/f"), "file");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("root"), std::filesystem::directory_iterator()), 5);
}

// The back-end remembers the temporary by the root's path: a link made to it
// later is broken at its first write, whichever directories were used since.
TEST_F(RegularOpen, ATemporaryLinkedBeforeItsFirstWriteKeepsItsOwnBytes) {
  std::string temp;
  const int fd = fsCreateTempBeside("d/t", temp);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(FSlink(temp.c_str(), "d/other"), 1);
  t_stat st{};
  for (const char* other : {"f", "lf", "esc"}) FSstat(other, &st);
  EXPECT_EQ(FSwrite(fd, "new", 3), 3);
  EXPECT_EQ(FSclose(fd), 1);
  EXPECT_EQ(readFile("root/" + temp), "new");
  EXPECT_EQ(readFile("root/d/other"), "");
}

}  // namespace
