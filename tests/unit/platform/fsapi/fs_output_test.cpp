#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fs_test_dir.h"
#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fs_output.h"
#include "platform/fsapi/fsapi.h"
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

// A pipe with a reader of its own, which takes everything written into it.
class Drain {
 public:
  Drain() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    in = fds[1];
    out_ = fds[0];
  }
  ~Drain() {
    if (in >= 0) ::close(in);
    if (reader_.joinable()) reader_.join();
    if (out_ >= 0) ::close(out_);
  }
  // Reads until end of file, keeping the last bytes.
  void start() {
    reader_ = std::thread([this] {
      std::vector<char> buffer(1 << 20);
      for (;;) {
        const ssize_t n = ::read(out_, buffer.data(), buffer.size());
        if (n <= 0) return;
        count += static_cast<unsigned long>(n);
        tail.assign(buffer.data(), static_cast<std::size_t>(n));
      }
    });
  }
  // Closes the writing end and waits for the reader.
  void finish() {
    ::close(in);
    in = -1;
    reader_.join();
  }
  int in = -1;
  std::atomic<unsigned long> count{0};
  std::string tail;

 private:
  int out_ = -1;
  std::thread reader_;
};

std::atomic<int> interruptions{0};
void countInterruption(int) { ++interruptions; }

// The system call a thread of this process is in, by number; -1 when it runs.
long syscallOf(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return in >> number ? number : -1;
}

// A write the file API refuses before any byte is written is reported with
// the file API's own reason, not with the host error of an earlier write.
TEST_F(FsOutput, WriteAllReportsTheReasonOfTheWriteThatFailed) {
  writeFile("r", "read only\n");
  const int readOnly = FSopen("r", FS_O_RDONLY, 0);
  ASSERT_GE(readOnly, 0);
  EXPECT_EQ(fsWriteAll(readOnly, "x", 1), -EBADF);
  EXPECT_EQ(FSclose(readOnly), 1);
  // A file of two names whose name became a link: the file API cannot give
  // it a file of its own before the write, and refuses the write.
  const int fd = FSopen("f", FS_O_WRONLY | FS_O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::link("f", "g"), 0);
  ASSERT_EQ(::link("f", "h"), 0);
  ASSERT_EQ(::unlink("f"), 0);
  ASSERT_EQ(::symlink("g", "f"), 0);
  EXPECT_EQ(fsWriteAll(fd, "x", 1), -ELOOP);
  EXPECT_EQ(FSclose(fd), 1);
  EXPECT_EQ(readFile("g"), "");
}

// A write interrupted by a signal before it wrote anything is made again.
TEST_F(FsOutput, WriteAllGoesOnAfterAnInterruptedWrite) {
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = countInterruption;  // no SA_RESTART: the write fails with EINTR
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);
  interruptions = 0;
  Drain pipe;
  ASSERT_GE(pipe.in, 0);
  // A full pipe: the write below blocks before its first byte.
  ASSERT_EQ(::fcntl(pipe.in, F_SETFL, O_NONBLOCK), 0);
  unsigned long full = 0;
  const std::string block(4096, 'f');
  for (ssize_t n; (n = ::write(pipe.in, block.data(), block.size())) > 0;) full += static_cast<unsigned long>(n);
  ASSERT_EQ(::fcntl(pipe.in, F_SETFL, 0), 0);
  const pid_t writer = static_cast<pid_t>(::syscall(SYS_gettid));
  const pthread_t writerThread = ::pthread_self();
  std::thread interrupter([&] {
    while (syscallOf(writer) != SYS_write) std::this_thread::yield();
    ::pthread_kill(writerThread, SIGUSR1);
    while (interruptions == 0) std::this_thread::yield();
    pipe.start();
  });
  const std::string text(3000, 't');
  EXPECT_EQ(fsWriteAll(pipe.in, text.data(), text.size()), 0);
  interrupter.join();
  pipe.finish();
  ::sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(interruptions, 1);
  EXPECT_EQ(pipe.count, full + text.size());
  EXPECT_EQ(pipe.tail.substr(pipe.tail.size() - 3), "ttt");
}

// More bytes than the file API's count holds go in pieces, every one of them
// through a pipe whose reader takes all.
TEST_F(FsOutput, WriteAllWritesMoreThanTheLargestCount) {
  Drain pipe;
  ASSERT_GE(pipe.in, 0);
  ::fcntl(pipe.in, F_SETPIPE_SZ, 1 << 20);  // fewer rounds; a smaller pipe does too
  const unsigned long size = static_cast<unsigned long>(INT_MAX) + 4096;
  // Only the addresses must be the process's: its pages read as zeros.
  void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(bytes, MAP_FAILED);
  pipe.start();
  EXPECT_EQ(fsWriteAll(pipe.in, static_cast<const char*>(bytes), size), 0);
  pipe.finish();
  ::munmap(bytes, size);
  EXPECT_EQ(pipe.count, size);
}

}  // namespace
