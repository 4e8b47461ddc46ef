// Opens that take regular files only, and the replacement of a file through
// the file API (a temporary beside it, put in its place), on a node root
// holding a file, a link to it, a FIFO, a directory and a link out of the
// root.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fs_test_dir.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_path.h"
#include "platform/fshost/fs_regular.h"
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
    EXPECT_EQ(0, fsSetNodeRoot((dir_ + "/root").c_str()));
  }
  void TearDown() override {
    EXPECT_EQ(0, fsSetNodeRoot(nullptr));
    FsTestDir::TearDown();
  }
  // The entries of dir whose name begins with prefix.
  static std::size_t temporaries(const std::string& dir, const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      n += entry.path().filename().string().rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
  }
  // The call's result as a test reads it: 0 for a descriptor (closed again).
  static int opened(const char* path, unsigned options, bool followLast) {
    const int fd = fsOpenRegular(path, options, followLast);
    if (fd >= 0) {
      EXPECT_EQ(1, FSclose(fd));
    }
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

// The temporary goes beside the file replaced, the one a link names, and
// takes its name at the commit; the link stays.
TEST_F(RegularOpen, AReplacementGoesBesideTheFileALinkNames) {
  ASSERT_EQ(::symlink("../f", "root/d/up"), 0);
  const struct {
    const char* path;
    const char* tempIn;  // the temporary's directory and name
    const char* tempName;
    const char* file;  // the file that gets the bytes
  } cases[] = {
      {"f", "root", ".tmp_f_", "root/f"},
      {"lf", "root", ".tmp_f_", "root/f"},
      {"d/up", "root", ".tmp_f_", "root/f"},
      {"d/t", "root/d", ".tmp_t_", "root/d/t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const int fd = fsReplaceBegin(c.path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(temporaries(c.tempIn, c.tempName), 1u);
    const int length = static_cast<int>(std::strlen(c.path));
    EXPECT_EQ(FSwrite(fd, c.path, length), length);
    EXPECT_EQ(fsReplaceCommit(fd), FS_OK);
    EXPECT_EQ(readFile(c.file), c.path);
    EXPECT_EQ(temporaries(c.tempIn, ".tmp_"), 0u);
  }
  EXPECT_EQ(std::filesystem::read_symlink("root/lf"), "f") << "the link stays";
  EXPECT_EQ(std::filesystem::read_symlink("root/d/up"), "../f") << "the link stays";
}

// Anything but a regular file is refused before anything is made; a link
// that names nothing, or leads out of the root, names no file.
TEST_F(RegularOpen, AReplacementOfAnythingButARegularFileIsRefused) {
  ASSERT_EQ(::symlink("nothing", "root/dangling"), 0);
  ASSERT_EQ(::symlink("fifo", "root/lfifo"), 0);
  const struct {
    const char* path;
    int expected;
  } cases[] = {
      {"fifo", FS_ENOTREG}, {"lfifo", FS_ENOTREG}, {"d", FS_ENOTREG}, {"dangling", -2}, {"esc/secret", -2},
  };
  for (const auto& c : cases) EXPECT_EQ(fsReplaceBegin(c.path), c.expected) << c.path;
  EXPECT_EQ(temporaries("root", ".tmp_"), 0u);
  EXPECT_EQ(readFile("outside/secret"), "secret");
  EXPECT_FALSE(exists("root/nothing"));
}

TEST_F(RegularOpen, AnAbandonedReplacementLeavesTheFileAsItWas) {
  const int fd = fsReplaceBegin("lf");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FSwrite(fd, "new", 3), 3);
  fsReplaceAbandon(fd);
  EXPECT_EQ(readFile("root/f"), "file");
  EXPECT_EQ(temporaries("root", ".tmp_"), 0u);
}

// The temporary takes over the mode, owner and group of the file it is to
// replace, which a link beside it may name. The owner kept is proved on
// another owner than the test's, which only the superuser may give a file.
TEST_F(RegularOpen, ATemporaryGetsTheModeAndOwnerOfTheFileItReplaces) {
  const bool root = ::geteuid() == 0;
  for (mode_t mode : {0600, 0755, 0644}) {
    ASSERT_EQ(::chmod("root/f", mode), 0);
    if (root) {
      ASSERT_EQ(::chown("root/f", 65534, 65534), 0);
    }
    const int fd = fsReplaceBegin("lf");
    ASSERT_GE(fd, 0);
    struct stat made;
    ASSERT_EQ(::fstat(fd, &made), 0);
    EXPECT_EQ(made.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(made.st_uid, 65534u);
      EXPECT_EQ(made.st_gid, 65534u);
    }
    fsReplaceAbandon(fd);
  }
  if (!root) GTEST_SKIP() << "the owner kept needs the superuser to give the file another owner";
}

// A file its user may not write is refused as the open for writing would
// refuse it, before anything is made.
TEST_F(RegularOpen, ATemporaryForAFileTheUserMayNotWriteIsRefused) {
  ASSERT_EQ(::chmod("root/f", 0444), 0);
  // The root again as the child sees it: from the test's directory, the one
  // place of the path it is sure to pass (TMPDIR may be closed to it).
  EXPECT_TRUE(testsupport::runUnprivileged([] {
    EXPECT_EQ(0, fsSetNodeRoot("root"));
    EXPECT_EQ(fsReplaceBegin("f"), -13);
    EXPECT_EQ(fsReplaceBegin("lf"), -13);
    EXPECT_EQ(FSopen("f", FS_O_WRONLY, 0), -13) << "as the open refuses it";
  }));
  EXPECT_EQ(readFile("root/f"), "file");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("root"), std::filesystem::directory_iterator()), 5);
}

// The back-end remembers the temporary by the root's path: a link made to it
// later is broken at its first write, whichever directories were used since.
TEST_F(RegularOpen, ATemporaryLinkedBeforeItsFirstWriteKeepsItsOwnBytes) {
  const int fd = fsReplaceBegin("d/t");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(temporaries("root/d", ".tmp_t_"), 1u);
  const std::string temp = "d/" + std::filesystem::directory_iterator("root/d")->path().filename().string();
  ASSERT_EQ(FSlink(temp.c_str(), "d/other"), 1);
  t_stat st{};
  // Looks through other directories: "esc" leads out of the root, which holds nothing there.
  for (const char* other : {"f", "lf", "esc"}) EXPECT_EQ(other[0] == 'e' ? FS_ENOENT : 1, FSstat(other, &st)) << other;
  EXPECT_EQ(FSwrite(fd, "new", 3), 3);
  EXPECT_EQ(fsReplaceCommit(fd), FS_OK);
  EXPECT_EQ(readFile("root/d/t"), "new");
  EXPECT_EQ(readFile("root/d/other"), "");
}

}  // namespace
