// The commit step of a replacement, seen through the host calls it makes:
// this program puts its own write, fsync, close, rename and unlink in front
// of the C library's, which record the calls on regular files and
// directories in their order and fail the one a case names. Whatever fails,
// the old file stays, the temporary is gone and the failure is reported.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fs_test_dir.h"
#include "platform/fsapi/fs_replace.h"

namespace {

// What the calls did while a case watched them, and the kind of call that
// then fails with EIO ("" for none).
bool watching_g = false;
std::string failing_g;
std::vector<std::string> calls_g;

// "file", "directory", or "" for a descriptor of anything else.
std::string kindOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return "";
  return S_ISREG(st.st_mode) ? "file" : S_ISDIR(st.st_mode) ? "directory" : "";
}

// Records call and answers whether it is to fail: the case names it, or
// the kind of call it is one of (an exchange is a rename).
bool fails(const std::string& call, const std::string& kind = "") {
  if (!watching_g) return false;
  calls_g.push_back(call);
  if (call != failing_g && (kind.empty() || kind != failing_g)) return false;
  errno = EIO;
  return true;
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t n) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (watching_g && kindOf(fd) == "file" && fails("write")) return -1;
  return real(fd, data, n);
}

extern "C" int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  if (fails("fsync " + kindOf(fd))) return -1;
  return real(fd);
}

// A close that fails has closed the descriptor all the same.
extern "C" int close(int fd) {
  static const auto real = next<int (*)(int)>("close");
  const bool failing = watching_g && kindOf(fd) == "file" && fails("close");
  const int rc = real(fd);
  if (failing) errno = EIO;
  return failing ? -1 : rc;
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (fails(flags == RENAME_EXCHANGE ? "exchange" : "rename", "rename")) return -1;
  return real(fromDir, from, toDir, to, flags);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  if (fails("rename")) return -1;
  return real(fromDir, from, toDir, to);
}

extern "C" int unlinkat(int dir, const char* name, int flags) {
  static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
  if (fails("unlink")) return -1;
  return real(dir, name, flags);
}

namespace {

class CommitStep : public FsTestDir {
 protected:
  void TearDown() override {
    watching_g = false;
    FsTestDir::TearDown();
  }
  static std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(".")) all.push_back(entry.path().filename().string());
    return all;
  }
};

using Calls = std::vector<std::string>;

// The calls of a durable replacement of a file that exists: the new bytes
// flushed before the new file takes the name, the old file exchanged for it
// and removed only once the directory is on disk; of a new file, a rename.
// Where the file system cannot exchange, a rename replaces the old file.
TEST_F(CommitStep, TheCallsComeInTheirOrderAndAFailureAtAnyLeavesTheOldFile) {
  const Calls replacing = {"write", "fsync file", "close", "exchange", "fsync directory", "unlink"};
  const Calls making = {"write", "fsync file", "close", "rename", "fsync directory"};
  const struct {
    const char* failing;
    bool oldFile;
    FsReplaceSync sync;
    FsReplaceResult result;
    Calls calls;  // only checked when nothing fails
  } cases[] = {
      {"", true, FsReplaceSync::durable, FsReplaceResult::done, replacing},
      {"", false, FsReplaceSync::durable, FsReplaceResult::done, making},
      {"", true, FsReplaceSync::ordered, FsReplaceResult::done, {"write", "close", "rename"}},
      {"write", true, FsReplaceSync::durable, FsReplaceResult::writeFailed, {}},
      {"fsync file", true, FsReplaceSync::durable, FsReplaceResult::closeFailed, {}},
      {"close", true, FsReplaceSync::durable, FsReplaceResult::closeFailed, {}},
      {"exchange", true, FsReplaceSync::durable, FsReplaceResult::done,
       {"write", "fsync file", "close", "exchange", "rename", "fsync directory"}},
      {"rename", true, FsReplaceSync::durable, FsReplaceResult::closeFailed, {}},
      {"rename", false, FsReplaceSync::durable, FsReplaceResult::closeFailed, {}},
      {"fsync directory", true, FsReplaceSync::durable, FsReplaceResult::closeFailed, {}},
      {"fsync directory", false, FsReplaceSync::durable, FsReplaceResult::closeFailed, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("failing [") + c.failing + "], " + (c.oldFile ? "replacing a file" : "a new file"));
    std::filesystem::remove("config");
    if (c.oldFile) writeFile("config", "old");
    failing_g = c.failing;
    calls_g.clear();
    int error = 0;
    watching_g = true;
    const FsReplaceResult result = fsHostReplaceText("config", "new", c.sync, &error);
    watching_g = false;
    EXPECT_EQ(c.result, result);
    if (result == FsReplaceResult::done) {
      EXPECT_EQ(c.calls, calls_g);
      EXPECT_EQ("new", readFile("config"));
    } else {
      EXPECT_EQ(EIO, error) << "the host's reason";
      EXPECT_EQ(c.oldFile, exists("config"));
      EXPECT_EQ(c.oldFile ? "old" : "", readFile("config"));
    }
    EXPECT_EQ(names(), c.oldFile || result == FsReplaceResult::done ? Calls{"config"} : Calls{}) << "no temporary";
  }
}

}  // namespace
