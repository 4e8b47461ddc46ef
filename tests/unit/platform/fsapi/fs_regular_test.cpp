// Opens that take regular files only, and the replacement of a file by a
// temporary beside it, on a node root holding a file, a link to it, a FIFO,
// a directory and a link out of the root.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fs_test_dir.h"
#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fs_safetree.h"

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
      {"d", readOnly, true, FS_ENOTREG},
      {"esc/secret", readOnly, true, -2},
      {"lf", writeNew, false, -ELOOP},
      {"new", writeNew, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(opened(c.path, c.options, c.follow), c.expected) << c.path;
  EXPECT_LT(opened("fifo", writeNew, false), 0) << "no reader: refused at once";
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

}  // namespace
