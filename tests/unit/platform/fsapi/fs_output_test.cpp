#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "fs_test_dir.h"
#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fs_output.h"
#include "test_files.h"

namespace {

class FsOutput : public FsTestDir {
 protected:
  // A socket bound at name, closed at the end of the test.
  void makeSocket(const char* name) {
    sock_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock_, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, name, sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  void TearDown() override {
    if (sock_ >= 0) ::close(sock_);
    FsTestDir::TearDown();
  }
  int sock_ = -1;
};

// What each kind of name is, and what an open for output makes of it, with
// and without following a final link. The null device is the test's own;
// without it only its row is left out.
TEST_F(FsOutput, KindsAndOpensOfEachKindOfName) {
  const bool device = testsupport::makeDevice("null", 1, 3);
  writeFile("file", "old\n");
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  ASSERT_EQ(::mkdir("dir", 0777), 0);
  ASSERT_EQ(::symlink("file", "link"), 0);
  makeSocket("sock");
  struct Row {
    const char* path;
    FsKind kind;
    FsKind noFollowKind;
    bool opens;
    bool opensNoFollow;
  };
  const Row rows[] = {
      {"missing", FsKind::missing, FsKind::missing, true, true},
      {"file", FsKind::regular, FsKind::regular, true, true},
      {"null", FsKind::charDevice, FsKind::charDevice, true, true},
      {"fifo", FsKind::other, FsKind::other, false, false},
      {"dir", FsKind::other, FsKind::other, false, false},
      {"sock", FsKind::other, FsKind::other, false, false},
      {"link", FsKind::regular, FsKind::symlink, true, false},
  };
  for (const Row& row : rows) {
    if (!device && row.kind == FsKind::charDevice) continue;
    SCOPED_TRACE(row.path);
    EXPECT_EQ(fsPathKind(row.path), row.kind);
    EXPECT_EQ(fsPathKind(row.path, true), row.noFollowKind);
    for (unsigned how : {fsOutAppend, fsOutNoFollow}) {
      const bool opens = how == fsOutNoFollow ? row.opensNoFollow : row.opens;
      const int fd = fsOpenOutput(row.path, how);
      if (opens) {
        EXPECT_GE(fd, 0);
        EXPECT_EQ(FSclose(fd), 1);
      } else {
        EXPECT_EQ(fd, FS_ENOTREG);
      }
      int error = 0;
      std::FILE* stream = fsOpenOutputStream(row.path, how, &error);
      EXPECT_EQ(stream != nullptr, opens);
      EXPECT_EQ(error, opens ? 0 : FS_ENOTREG);
      if (stream != nullptr) {
        EXPECT_EQ(std::fclose(stream), 0);
      }
    }
  }
  EXPECT_EQ(readFile("file"), "old\n");
  EXPECT_TRUE(exists("missing"));
  EXPECT_EQ(modeOf("missing"), 0644u);
  struct stat st;
  ASSERT_EQ(::lstat("fifo", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(fsErrorText(FS_ENOTREG), "not a regular file");
  EXPECT_EQ(fsErrorText(-ENOSPC), "No space left on device");
  if (!device) GTEST_SKIP() << "the device's row: a device of the test's own needs the superuser";
}

// A FIFO with a reader opens at once for writing: it is still refused, and
// nothing is written into it.
TEST_F(FsOutput, FifoWithAReaderIsRefused) {
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(fsOpenOutput("fifo", fsOutTruncate), FS_ENOTREG);
  int error = 0;
  EXPECT_EQ(fsOpenOutputStream("fifo", fsOutTruncate, &error), nullptr);
  EXPECT_EQ(error, FS_ENOTREG);
  ::close(reader);
}

// Appending keeps what is there and writes behind it; truncating empties.
TEST_F(FsOutput, AppendsOrEmpties) {
  writeFile("file", "old\n");
  int fd = fsOpenOutput("file", fsOutAppend);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FSwrite(fd, "new\n", 4), 4);
  EXPECT_EQ(FSclose(fd), 1);
  EXPECT_EQ(readFile("file"), "old\nnew\n");
  fd = fsOpenOutput("file", fsOutTruncate);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FSwrite(fd, "x", 1), 1);
  EXPECT_EQ(FSclose(fd), 1);
  EXPECT_EQ(readFile("file"), "x");
  int error = 0;
  std::FILE* stream = fsOpenOutputStream("file", fsOutAppend, &error);
  ASSERT_NE(stream, nullptr);
  std::fputs("y", stream);
  EXPECT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(readFile("file"), "xy");
}

}  // namespace
