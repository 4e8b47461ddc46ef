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
#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "unit/platform/fshost/fs_test_dir.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_links.h"
#include "platform/fsapi/fs_stream.h"
#include "platform/fsapi/fsapi.h"
#include "test_files.h"

namespace {

// A name resolved to its place: a final link refused or naming nothing is
// still a place, which the resolution's code tells apart.
[[maybe_unused]] bool resolvedAt(const std::string& name, FsLinks links, FsTarget& target) {
  const int rc = fsResolveTarget(name, links, target);
  return rc == 0 || (rc == FS_ENOTREG && target.resolved());
}

class FsStream : public FsTestDir {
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
  static FsTarget at(const char* name, FsLinks links = FsLinks::follow) {
    FsTarget target;
    EXPECT_TRUE(resolvedAt(name, links, target));
    return target;
  }
  // Opens a stream at name, writes text and closes: the open's result.
  static int streamTo(FsTarget& target, FsStreamStart start, const char* text = "new\n") {
    const int fd = fsStreamOpen(target, start, true);
    if (fd < 0) return fd;
    EXPECT_EQ(fsWriteAll(fd, text, std::strlen(text)), 0);
    EXPECT_EQ(FSclose(fd), 1);
    return 0;
  }
  static ino_t inodeOf(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0 ? st.st_ino : 0;
  }
  int sock_ = -1;
};

// What a stream makes of each kind of name, its final link followed or
// refused, started anew or appended to. The null device is the test's own;
// without it only its row is left out.
TEST_F(FsStream, EachKindOfName) {
  const bool device = testsupport::makeDevice("null", 1, 3);
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  ASSERT_EQ(::mkdir("dir", 0777), 0);
  makeSocket("sock");
  const struct {
    const char* path;
    FsLinks links;
    FsStreamStart start;
    int rc;
    const char* after;  // what the file at the name (the link's file) holds
  } rows[] = {
      {"missing", FsLinks::follow, FsStreamStart::fresh, 0, "new\n"},
      {"missing", FsLinks::refuse, FsStreamStart::append, 0, "new\n"},
      {"file", FsLinks::follow, FsStreamStart::fresh, 0, "new\n"},
      {"file", FsLinks::follow, FsStreamStart::append, 0, "old\nnew\n"},
      {"link", FsLinks::follow, FsStreamStart::append, 0, "old\nnew\n"},
      {"link", FsLinks::refuse, FsStreamStart::fresh, FS_ENOTREG, "old\n"},
      {"dangling", FsLinks::follow, FsStreamStart::fresh, FS_ENOTREG, nullptr},
      {"fifo", FsLinks::follow, FsStreamStart::append, FS_ENOTREG, nullptr},
      {"dir", FsLinks::follow, FsStreamStart::fresh, FS_ENOTREG, nullptr},
      {"sock", FsLinks::follow, FsStreamStart::fresh, FS_ENOTREG, nullptr},
      {"file/", FsLinks::follow, FsStreamStart::fresh, FS_ENOTREG, nullptr},
      {"null", FsLinks::refuse, FsStreamStart::fresh, 0, nullptr},
  };
  for (const auto& row : rows) {
    if (!device && std::string(row.path) == "null") continue;
    SCOPED_TRACE(row.path);
    std::filesystem::remove("missing");
    std::filesystem::remove("file");
    std::filesystem::remove("link");
    std::filesystem::remove("dangling");
    writeFile("file", "old\n");
    ASSERT_EQ(::symlink("file", "link"), 0);
    ASSERT_EQ(::symlink("nowhere", "dangling"), 0);
    FsTarget target = at(row.path, row.links);
    EXPECT_EQ(streamTo(target, row.start), row.rc);
    if (row.after != nullptr) {
      EXPECT_EQ(readFile(row.path[0] == 'l' ? "file" : row.path), row.after);
    }
    if (std::string(row.path) == "missing") {
      EXPECT_EQ(modeOf("missing"), 0644u);
    }
  }
  EXPECT_EQ(readFile("file"), "old\n") << "a name ending in '/' is no file's";
  EXPECT_FALSE(exists("nowhere")) << "nothing made through a link that names nothing";
  struct stat st;
  ASSERT_EQ(::lstat("fifo", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(fsErrorText(FS_ENOTREG), "not a regular file");
  EXPECT_EQ(fsErrorText(-ENOSPC), "No space left on device");
  if (!device) GTEST_SKIP() << "the device's row: a device of the test's own needs the superuser";
}

// A stream starts as a new file at its name: another name of the old file
// keeps its bytes, and the new one takes the old one's mode. A name the tool
// chose appends to its own file only, never to one with other names.
TEST_F(FsStream, ANewFileAtTheNameLeavesTheOtherNames) {
  writeFile("log", "old\n");
  ASSERT_EQ(::chmod("log", 0600), 0);
  ASSERT_EQ(::link("log", "notes"), 0);
  FsTarget target = at("log");
  ASSERT_EQ(streamTo(target, FsStreamStart::fresh), 0);
  EXPECT_EQ(readFile("log"), "new\n");
  EXPECT_EQ(readFile("notes"), "old\n");
  EXPECT_EQ(modeOf("log"), 0600u);
  // The target follows the file the stream made: it is appended to again.
  ASSERT_EQ(streamTo(target, FsStreamStart::appendOwn, "more\n"), 0);
  EXPECT_EQ(readFile("log"), "new\nmore\n");
  ASSERT_EQ(::link("log", "second"), 0);
  ASSERT_EQ(streamTo(target, FsStreamStart::appendOwn, "own\n"), 0);
  EXPECT_EQ(readFile("log"), "own\n");
  EXPECT_EQ(readFile("second"), "new\nmore\n");
  // The operator's file is appended to, whatever its other names.
  ASSERT_EQ(::link("log", "third"), 0);
  FsTarget given = at("log");
  ASSERT_EQ(streamTo(given, FsStreamStart::append, "given\n"), 0);
  EXPECT_EQ(readFile("third"), "own\ngiven\n");
}

// A name changed by someone else after it was resolved is never followed: a
// link put there is replaced as a name, and a file to append to that was
// replaced since is refused.
TEST_F(FsStream, ANameChangedSinceItWasResolved) {
  writeFile("victim", "theirs\n");
  FsTarget fresh = at("trace");
  ASSERT_EQ(::symlink("victim", "trace"), 0);
  ASSERT_EQ(streamTo(fresh, FsStreamStart::fresh), FS_ENOTREG);
  EXPECT_EQ(readFile("victim"), "theirs\n");
  writeFile("log", "old\n");
  FsTarget appended = at("log");
  ASSERT_EQ(::rename("log", "log.old"), 0);
  writeFile("log", "another\n");
  EXPECT_EQ(streamTo(appended, FsStreamStart::append), -ESTALE);
  EXPECT_EQ(readFile("log"), "another\n");
}

// Runs that start together on one log: a file another writer made at the
// name after it was resolved as free is appended to, never replaced (its
// writer would go on writing into a file no name holds); one removed since
// is made again.
TEST_F(FsStream, AppendingToANameAnotherWriterChangedSinceItWasResolved) {
  FsTarget second = at("shared.log");
  FsTarget first = at("shared.log");
  ASSERT_EQ(streamTo(first, FsStreamStart::append, "first\n"), 0);
  ASSERT_EQ(streamTo(second, FsStreamStart::append, "second\n"), 0);
  EXPECT_EQ(readFile("shared.log"), "first\nsecond\n");
  FsTarget removed = at("shared.log");
  ASSERT_EQ(::unlink("shared.log"), 0);
  ASSERT_EQ(streamTo(removed, FsStreamStart::append, "again\n"), 0);
  EXPECT_EQ(readFile("shared.log"), "again\n");
}

// A FIFO with a reader opens at once for writing: it is still refused, and
// nothing is written into it.
TEST_F(FsStream, FifoWithAReaderIsRefused) {
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FsTarget target = at("fifo");
  EXPECT_EQ(fsStreamOpen(target, FsStreamStart::append, true), FS_ENOTREG);
  ::close(reader);
}

// The stream of standard I/O of a stream appends to the same file.
TEST_F(FsStream, AStandardStreamOnTheSameFile) {
  FsTarget target = at("file");
  const int fd = fsStreamOpen(target, FsStreamStart::fresh, false);
  ASSERT_GE(fd, 0);
  int error = 0;
  std::FILE* stream = fsStreamFile(fd, &error);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fsWriteAll(fd, "x", 1), 0);
  std::fputs("y", stream);
  EXPECT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(fsWriteAll(fd, "z", 1), 0);
  EXPECT_EQ(FSclose(fd), 1);
  EXPECT_EQ(readFile("file"), "xyz");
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
TEST_F(FsStream, WriteAllReportsTheReasonOfTheWriteThatFailed) {
  writeFile("r", "read only\n");
  const int readOnly = FSopen("r", FS_O_RDONLY, 0);
  ASSERT_GE(readOnly, 0);
  EXPECT_EQ(fsWriteAll(readOnly, "x", 1), -EBADF);
  EXPECT_EQ(FSclose(readOnly), 1);
  // A copy by link whose name became a link: the file API cannot give it a
  // file of its own before the write, and refuses the write. (Where the file
  // system clones, the copy is a file of its own and nothing is linked.)
  const int fd = FSopen("f", FS_O_WRONLY | FS_O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fsLinkCopy("f", "g"), 1);
  ASSERT_EQ(fsLinkCopy("f", "h"), 1);
  struct stat f, g;
  const bool linked = ::stat("f", &f) == 0 && ::stat("g", &g) == 0 && f.st_ino == g.st_ino;
  ASSERT_EQ(::unlink("f"), 0);
  ASSERT_EQ(::symlink("g", "f"), 0);
  EXPECT_EQ(fsWriteAll(fd, "x", 1), linked ? -ESTALE : 0);
  EXPECT_EQ(FSclose(fd), 1);
  EXPECT_EQ(readFile("g"), "");
}

// A write interrupted by a signal before it wrote anything is made again.
TEST_F(FsStream, WriteAllGoesOnAfterAnInterruptedWrite) {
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
TEST_F(FsStream, WriteAllWritesMoreThanTheLargestCount) {
  Drain pipe;
  ASSERT_GE(pipe.in, 0);
  ::fcntl(pipe.in, F_SETPIPE_SZ, 1 << 20);  // fewer rounds; a smaller pipe does too
  const unsigned long size = static_cast<unsigned long>(INT_MAX) + 4096;
  // Only the addresses must be the process's: its pages read as zeros.
  void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(bytes, MAP_FAILED);
  // Read through huge pages where the host has them: a page fault a 4 KiB page costs more than
  // the copy itself (the advice is only a hint, the test holds either way).
  static_cast<void>(::madvise(bytes, size, MADV_HUGEPAGE));
  pipe.start();
  EXPECT_EQ(fsWriteAll(pipe.in, static_cast<const char*>(bytes), size), 0);
  pipe.finish();
  ::munmap(bytes, size);
  EXPECT_EQ(pipe.count, size);
}

}  // namespace
