// The commit step of a replacement, and the break of a hard link before a
// write, seen through the host calls they make: this program puts its own
// write, fsync, close, rename, link, unlink and clone in front of the C
// library's, which record the calls on regular files and directories in
// their order and fail the ones a case names, a first call or a later one;
// and its own look at a name (fstatat), which fails every look at the name a
// case names.
// Whatever fails, no file is lost: the old file stays, or, where it cannot
// take its name back, is kept and named; the temporary is gone; the failure
// is reported with the host's reason.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "fs_test_dir.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_links.h"
#include "platform/fshost/fs_replace.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fshost/fs_treecommit.h"
#include "platform/fshost/fs_walk.h"
#include "platform/fsapi/fsapi.h"
#include "unprivileged.h"

namespace {

// A name resolved to its place: a final link refused or naming nothing is
// still a place, which the resolution's code tells apart.
[[maybe_unused]] bool resolvedAt(const std::string& name, FsLinks links, FsTarget& target) {
  const int rc = fsResolveTarget(name, links, target);
  return rc == 0 || (rc == FS_ENOTREG && target.resolved());
}

// A call that fails: the nth of its kind while a case watches (0: every
// one), with error (0 for a write that stores nothing).
struct Fail {
  const char* call;
  int nth;
  int error;
};

// What the calls did while a case watched them, and the calls that fail.
bool watching_g = false;
std::vector<Fail> failing_g;
std::vector<std::string> calls_g;
std::map<std::string, int> counts_g;

// "file", "directory", or "" for a descriptor of anything else.
std::string kindOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return "";
  return S_ISREG(st.st_mode) ? "file" : S_ISDIR(st.st_mode) ? "directory" : "";
}

// Records call and answers the failure a case names for it, with errno set
// to its error, or nullptr.
const Fail* fails(const std::string& call) {
  if (!watching_g) return nullptr;
  calls_g.push_back(call);
  const int nth = ++counts_g[call];
  for (const Fail& f : failing_g) {
    if (call != f.call || (f.nth != 0 && nth != f.nth)) continue;
    errno = f.error;
    return &f;
  }
  return nullptr;
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// The name whose every look fails, with error, while a case sets it.
const char* lookFails_g = nullptr;
int lookError_g = 0;

bool looksFail(const char* path) {
  if (lookFails_g == nullptr || path == nullptr || std::strcmp(path, lookFails_g) != 0) return false;
  errno = lookError_g;
  return true;
}

}  // namespace

extern "C" int fstatat(int dir, const char* path, struct stat* st, int flags) {
  static const auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return looksFail(path) ? -1 : real(dir, path, st, flags);
}

extern "C" int fstatat64(int dir, const char* path, struct stat64* st, int flags) {
  static const auto real = next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  return looksFail(path) ? -1 : real(dir, path, st, flags);
}

extern "C" ssize_t write(int fd, const void* data, size_t n) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (watching_g && kindOf(fd) == "file") {
    if (const Fail* f = fails("write")) return f->error == 0 ? 0 : -1;
  }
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
  const char* call = flags == RENAME_EXCHANGE ? "exchange" : flags == RENAME_NOREPLACE ? "rename noreplace" : "rename";
  if (fails(call)) return -1;
  return real(fromDir, from, toDir, to, flags);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  if (fails("rename")) return -1;
  return real(fromDir, from, toDir, to);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  if (fails("rename")) return -1;
  return real(from, to);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (fails("link")) return -1;
  return real(fromDir, from, toDir, to, flags);
}

extern "C" int unlinkat(int dir, const char* name, int flags) {
  static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
  if (fails("unlink")) return -1;
  return real(dir, name, flags);
}

// While a case watches, no file system clones: a copy moves its bytes.
extern "C" int ioctl(int fd, unsigned long request, ...) {
  static const auto real = next<int (*)(int, unsigned long, void*)>("ioctl");
  va_list rest;
  va_start(rest, request);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  if (watching_g && request == FICLONE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(fd, request, argument);
}

namespace {

class CommitStep : public FsTestDir {
 protected:
  void TearDown() override {
    watching_g = false;
    lookFails_g = nullptr;
    FsTestDir::TearDown();
  }
  static void watch(const std::vector<Fail>& failing) {
    failing_g = failing;
    calls_g.clear();
    counts_g.clear();
    watching_g = true;
  }
  static std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(".")) all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }
  static FsDirRef here() {
    FsDirRef dir;
    EXPECT_EQ(0, FsDir::open(".", dir));
    return dir;
  }
  static FsTarget at(const char* name) {
    FsTarget target;
    EXPECT_TRUE(resolvedAt(name, FsLinks::follow, target));
    return target;
  }
  // A new tree begun to replace "tree", its "f" holding the new bytes.
  static void beginNewTree(FsTreeReplacement& tree) {
    ASSERT_EQ(0, tree.begin(at("tree"), ".tree_test_"));
    writeFile(tree.dir()->pathOf("f"), "new");
  }
  // The old file as it stands before a run: last written long ago.
  static void writeOld(const std::string& path, const std::string& bytes) {
    writeFile(path, bytes);
    const struct timespec longAgo[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), longAgo, 0));
  }
};

using Calls = std::vector<std::string>;

// Where the old file is after a commit that failed: back at its name, or
// kept beside the new file under a name of its own or the temporary's; or,
// after one that succeeded, left under the temporary's name for the end of
// the process (fsEndReplacements) where the host would not remove it.
enum class Old { none, atName, keptByName, keptAsTemporary, leftover };

// The calls of a durable replacement of a file that exists: the new bytes
// flushed before the new file takes the name, the old file exchanged for it
// and removed only once the directory is on disk; of a new file, a rename
// that replaces nothing. Only where the file system cannot exchange, or
// cannot refuse to replace, does a plain rename take the name.
TEST_F(CommitStep, TheCallsComeInTheirOrderAndAFailureAtAnyLosesNoFile) {
  const Calls replacing = {"write", "fsync file", "close", "exchange", "fsync directory", "unlink"};
  const Calls making = {"write", "fsync file", "close", "rename noreplace", "fsync directory"};
  const Fail dirFlush = {"fsync directory", 1, EIO};
  const Fail swapBack = {"exchange", 2, EIO};
  const Fail renameBack = {"rename", 1, EIO};
  const struct {
    const char* what;
    std::vector<Fail> failing;
    bool oldFile;
    FsReplaceSync sync;
    FsReplaceResult result;
    int error;
    Old old;
    Calls calls = {};  // only checked when given
  } cases[] = {
      {"nothing fails", {}, true, FsReplaceSync::durable, FsReplaceResult::done, 0, Old::none, replacing},
      {"nothing fails", {}, false, FsReplaceSync::durable, FsReplaceResult::done, 0, Old::none, making},
      {"nothing fails", {}, true, FsReplaceSync::ordered, FsReplaceResult::done, 0, Old::none,
       {"write", "close", "rename"}},
      {"nothing fails", {}, false, FsReplaceSync::ordered, FsReplaceResult::done, 0, Old::none,
       {"write", "close", "rename noreplace"}},
      {"the write", {{"write", 1, EIO}}, true, FsReplaceSync::durable, FsReplaceResult::writeFailed, EIO, Old::atName},
      {"the file's flush", {{"fsync file", 1, EIO}}, true, FsReplaceSync::durable, FsReplaceResult::closeFailed, EIO,
       Old::atName},
      {"the close", {{"close", 1, EIO}}, true, FsReplaceSync::durable, FsReplaceResult::closeFailed, EIO, Old::atName},
      {"an exchange the file system cannot make", {{"exchange", 1, EINVAL}}, true, FsReplaceSync::durable,
       FsReplaceResult::done, 0, Old::none, {"write", "fsync file", "close", "exchange", "rename", "fsync directory"}},
      {"an exchange the file system does not offer", {{"exchange", 1, EOPNOTSUPP}}, true, FsReplaceSync::durable,
       FsReplaceResult::done, 0, Old::none, {"write", "fsync file", "close", "exchange", "rename", "fsync directory"}},
      {"the exchange", {{"exchange", 1, EIO}}, true, FsReplaceSync::durable, FsReplaceResult::closeFailed, EIO,
       Old::atName, {"write", "fsync file", "close", "exchange", "unlink"}},
      {"the rename where the file system cannot exchange", {{"exchange", 1, EINVAL}, renameBack}, true,
       FsReplaceSync::durable, FsReplaceResult::closeFailed, EIO, Old::atName},
      {"the rename of a new file", {{"rename noreplace", 1, EIO}}, false, FsReplaceSync::durable,
       FsReplaceResult::closeFailed, EIO, Old::none},
      {"a rename that cannot refuse to replace", {{"rename noreplace", 1, EINVAL}}, false, FsReplaceSync::durable,
       FsReplaceResult::done, 0, Old::none, {"write", "fsync file", "close", "rename noreplace", "rename",
                                             "fsync directory"}},
      {"the directory's flush: the old file swapped back", {dirFlush}, true, FsReplaceSync::durable,
       FsReplaceResult::closeFailed, EIO, Old::atName,
       {"write", "fsync file", "close", "exchange", "fsync directory", "exchange", "unlink"}},
      {"the directory's flush of a new file", {dirFlush}, false, FsReplaceSync::durable, FsReplaceResult::closeFailed,
       EIO, Old::none},
      {"the flush and the swap back: the old file renamed back", {dirFlush, swapBack}, true, FsReplaceSync::durable,
       FsReplaceResult::closeFailed, EIO, Old::atName,
       {"write", "fsync file", "close", "exchange", "fsync directory", "exchange", "rename"}},
      {"the flush, the swap back and the rename back", {dirFlush, swapBack, renameBack}, true,
       FsReplaceSync::durable, FsReplaceResult::closeFailed, EIO, Old::keptByName,
       {"write", "fsync file", "close", "exchange", "fsync directory", "exchange", "rename", "rename noreplace"}},
      {"... and a rename that cannot refuse to replace",
       {dirFlush, swapBack, renameBack, {"rename noreplace", 1, EINVAL}}, true, FsReplaceSync::durable,
       FsReplaceResult::closeFailed, EIO, Old::keptByName,
       {"write", "fsync file", "close", "exchange", "fsync directory", "exchange", "rename", "rename noreplace", "link",
        "unlink"}},
      {"... and the move to a name of its own", {dirFlush, swapBack, renameBack, {"rename noreplace", 1, EIO}}, true,
       FsReplaceSync::durable, FsReplaceResult::closeFailed, EIO, Old::keptAsTemporary},
      {"... and the link to a name of its own",
       {dirFlush, swapBack, renameBack, {"rename noreplace", 1, EINVAL}, {"link", 1, EIO}}, true,
       FsReplaceSync::durable, FsReplaceResult::closeFailed, EIO, Old::keptAsTemporary},
      {"the removal of the old file: done, the new file stands", {{"unlink", 1, EIO}}, true, FsReplaceSync::durable,
       FsReplaceResult::done, 0, Old::leftover, replacing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("failing: ") + c.what + (c.oldFile ? ", replacing a file" : ", a new file"));
    std::filesystem::remove("config");
    if (c.oldFile) writeOld("config", "old");
    int error = 0;
    std::string kept = "?";
    watch(c.failing);
    const FsReplaceResult result = fsHostReplaceText("config", "new", c.sync, &error, &kept);
    watching_g = false;
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.error, error) << "the host's reason";
    if (!c.calls.empty()) {
      EXPECT_EQ(c.calls, calls_g);
    }
    const bool keptHere = c.old == Old::keptByName || c.old == Old::keptAsTemporary;
    const bool newInPlace = result == FsReplaceResult::done || keptHere;
    if (c.old == Old::leftover) {
      // No failure and no name to report: the old file waits under the temporary's name for the end.
      EXPECT_EQ("", kept);
      const std::vector<std::string> left = names();
      ASSERT_EQ(2u, left.size());
      EXPECT_EQ(".tmp_", left.front().substr(0, 5));
      EXPECT_EQ("old", readFile(left.front()));
      EXPECT_TRUE(fsEndReplacements().empty());
      EXPECT_EQ(std::vector<std::string>{"config"}, names()) << "the end removed it";
    }
    EXPECT_EQ(newInPlace ? "new" : c.old == Old::atName ? "old" : "", readFile("config"));
    EXPECT_EQ(newInPlace || c.old == Old::atName, exists("config"));
    // Beside the name, only the old file where it is kept, holding its bytes.
    std::vector<std::string> others = names();
    others.erase(std::remove(others.begin(), others.end(), "config"), others.end());
    EXPECT_EQ(keptHere ? 1u : 0u, others.size()) << (others.empty() ? "" : others.front());
    if (keptHere && others.size() == 1) {
      EXPECT_EQ(others.front(), kept) << "the name the caller reports";
      EXPECT_EQ("old", readFile(others.front()));
      const std::string prefix = c.old == Old::keptByName ? "config.kept_" : ".tmp_";
      EXPECT_EQ(prefix, others.front().substr(0, prefix.size()));
      // No sweep of dead runs' temporaries takes it.
      EXPECT_TRUE(fsKeptByCommit(*here(), others.front()));
    } else if (!keptHere) {
      EXPECT_EQ("", kept);
    }
    for (const std::string& other : others) std::filesystem::remove(other);
  }
}

// An old file the host will not remove, even at the end, is named there
// with the host's reason; a later end that may remove it does.
TEST_F(CommitStep, AnOldFileTheHostWillNotRemoveIsNamedAtTheEnd) {
  writeOld("config", "old");
  watch({{"unlink", 0, EIO}});
  int error = 0;
  EXPECT_EQ(FsReplaceResult::done, fsHostReplaceText("config", "new", FsReplaceSync::durable, &error));
  const std::vector<FsLeftover> stayed = fsEndReplacements();
  watching_g = false;
  EXPECT_EQ(0, error);
  EXPECT_EQ("new", readFile("config"));
  ASSERT_EQ(1u, stayed.size());
  EXPECT_EQ(-EIO, stayed.front().failure);
  EXPECT_EQ(".tmp_", stayed.front().path().substr(0, 5));
  EXPECT_EQ("old", readFile(stayed.front().path()));
  EXPECT_TRUE(fsEndReplacements().empty());
  EXPECT_EQ(std::vector<std::string>{"config"}, names());
}

// A replacement the end of the process finds still begun (a whole file a
// failure cut short) is given up: its temporary goes, the old file stays.
TEST_F(CommitStep, TheEndGivesUpAReplacementStillBegun) {
  writeOld("config", "old");
  auto* replacement = new FsReplacement();  // as a task's stack that the exit never unwinds
  ASSERT_GE(replacement->begin(at("config"), ".tmp_end_"), 0);
  ASSERT_EQ(3, replacement->write("new", 3));
  ASSERT_EQ(2u, names().size());
  EXPECT_TRUE(fsEndReplacements().empty());
  EXPECT_EQ(std::vector<std::string>{"config"}, names());
  EXPECT_EQ("old", readFile("config"));
  delete replacement;
}

// Two files that take their names together: the first installed waits with
// its old file aside, which goes once the second stands (settle) or takes
// its name back when the second failed (rollBack); a file made at a free
// name rolls back to nothing.
TEST_F(CommitStep, AnInstalledFileSettlesOrRollsBack) {
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "roll back" : "settle");
    for (const std::string& name : names()) std::filesystem::remove(name);
    writeOld("a", "old");
    FsReplacement replacing;
    FsReplacement making;
    ASSERT_GE(replacing.begin(at("a"), ".tmp_pair_"), 0);
    ASSERT_GE(making.begin(at("b"), ".tmp_pair_"), 0);
    ASSERT_EQ(3, replacing.write("new", 3));
    ASSERT_EQ(3, making.write("new", 3));
    ASSERT_EQ(0, replacing.install(FsReplaceSync::durable));
    ASSERT_EQ(0, making.install(FsReplaceSync::durable));
    EXPECT_EQ("new", readFile("a"));
    EXPECT_EQ(3u, names().size()) << "the old file aside";
    if (back) {
      EXPECT_EQ(0, replacing.rollBack());
      EXPECT_EQ(0, making.rollBack());
      EXPECT_EQ(std::vector<std::string>{"a"}, names());
      EXPECT_EQ("old", readFile("a"));
    } else {
      replacing.settle();
      making.settle();
      EXPECT_EQ((std::vector<std::string>{"a", "b"}), names());
      EXPECT_EQ("new", readFile("a"));
    }
  }
}

// The file API's replacement (the shell's download) hands its caller the
// name it kept the old file under, for the message.
TEST_F(CommitStep, TheFileApisCommitNamesTheKeptOldFile) {
  writeOld("target", "old");
  const int fd = fsReplaceBegin("target");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(3, FSwrite(fd, "new", 3));
  std::string kept;
  watch({{"fsync directory", 1, EIO}, {"exchange", 2, EIO}, {"rename", 1, EIO}});
  EXPECT_EQ(-EIO, fsReplaceCommit(fd, &kept));
  watching_g = false;
  EXPECT_EQ("new", readFile("target"));
  ASSERT_EQ((std::vector<std::string>{"target", kept}), names());
  EXPECT_EQ("target.kept_", kept.substr(0, 12));
  EXPECT_EQ("old", readFile(kept));
}

// Where no file stood at begin, the name is taken only while it is still
// free: a file made there since stays, and the commit fails.
TEST_F(CommitStep, AFileMadeAtAFreeNameSinceBeginStays) {
  for (const FsReplaceSync sync : {FsReplaceSync::durable, FsReplaceSync::ordered}) {
    SCOPED_TRACE(sync == FsReplaceSync::durable ? "durable" : "ordered");
    std::filesystem::remove("fresh");
    FsReplacement replacement;
    ASSERT_GE(replacement.begin(at("fresh"), ".tmp_test_"), 0);
    ASSERT_EQ(3, replacement.write("new", 3));
    writeFile("fresh", "theirs");
    EXPECT_EQ(-EEXIST, replacement.commit(sync));
    EXPECT_EQ("", replacement.keptName());
    EXPECT_EQ("theirs", readFile("fresh"));
    EXPECT_EQ(std::vector<std::string>{"fresh"}, names()) << "no temporary";
  }
}

// A directory put at the name since begin is no file to replace, whether a
// file stood there at begin or nothing: the commit fails as for anything that
// is not a regular file, and the directory stays at its name with what it
// holds, neither exchanged for the new file nor kept beside it.
TEST_F(CommitStep, ADirectoryPutAtTheNameSinceBeginStays) {
  for (const FsReplaceSync sync : {FsReplaceSync::durable, FsReplaceSync::ordered}) {
    for (const bool oldFile : {true, false}) {
      SCOPED_TRACE(std::string(sync == FsReplaceSync::durable ? "durable" : "ordered") +
                   (oldFile ? ", replacing a file" : ", a new file"));
      for (const std::string& name : names()) std::filesystem::remove_all(name);
      if (oldFile) writeOld("target", "old");
      FsReplacement replacement;
      ASSERT_GE(replacement.begin(at("target"), ".tmp_test_"), 0);
      ASSERT_EQ(3, replacement.write("new", 3));
      std::filesystem::remove("target");
      ASSERT_EQ(0, ::mkdir("target", 0755));
      writeFile("target/inner", "theirs");
      EXPECT_EQ(FS_ENOTREG, replacement.commit(sync));
      EXPECT_EQ("", replacement.keptName());
      EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status("target")));
      EXPECT_EQ("theirs", readFile("target/inner"));
      std::error_code listing;
      const std::filesystem::directory_iterator inside("target", listing);
      EXPECT_EQ(1, std::distance(inside, std::filesystem::directory_iterator())) << "nothing put into it";
      EXPECT_EQ(std::vector<std::string>{"target"}, names()) << "no temporary, nothing kept";
    }
  }
}

// The sweep of dead runs' temporaries knows an old file a commit step kept
// under a temporary's name from a new file a run was writing: the old one
// was renamed since its last write.
TEST_F(CommitStep, OnlyAFileRenamedSinceItsLastWriteCountsAsKept) {
  writeFile(".tmp_written", "new");
  writeFile(".tmp_empty", "");
  writeOld("old", "old");
  ASSERT_EQ(0, ::rename("old", ".tmp_renamed"));
  writeOld(".tmp_emptyRenamed", "");
  EXPECT_FALSE(fsKeptByCommit(*here(), ".tmp_written"));
  EXPECT_FALSE(fsKeptByCommit(*here(), ".tmp_empty"));
  EXPECT_TRUE(fsKeptByCommit(*here(), ".tmp_renamed"));
  EXPECT_FALSE(fsKeptByCommit(*here(), ".tmp_emptyRenamed")) << "no bytes to keep";
  EXPECT_FALSE(fsKeptByCommit(*here(), ".tmp_missing"));
}

// A write through one name of a linked file first gives that name a file of
// its own; where that fails, the write is refused with the reason, and
// neither name's file changes.
TEST_F(CommitStep, AWriteWhoseLinkCannotBeBrokenIsRefused) {
  const struct {
    const char* what;
    std::vector<Fail> failing;
    bool nameTaken;  // "b" names another file since it was opened
    int error;       // the node error of the refused write
  } cases[] = {
      // The file layer tries once more after collecting garbage: the disk is still full.
      {"a copy that stores nothing", {{"write", 0, 0}}, false, -28},
      {"the name now another file's", {}, true, -ESTALE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"a", "b", "c", "x"}) std::filesystem::remove(name);
    writeFile("a", "original");
    // Copies by link of the file layer's own (no clones while watched): only those are ever broken.
    watch({});
    ASSERT_EQ(1, fsLinkCopy("a", "b"));
    ASSERT_EQ(1, fsLinkCopy("a", "c"));  // still linked when "b" goes
    watching_g = false;
    const int fd = FSopen("b", FS_O_RDWR, 0);
    ASSERT_GE(fd, 0);
    if (c.nameTaken) {
      writeFile("x", "theirs");
      ASSERT_EQ(0, ::rename("x", "b"));
    }
    watch(c.failing);
    EXPECT_EQ(c.error, FSwrite(fd, "NEW", 3));
    watching_g = false;
    EXPECT_EQ(1, FSclose(fd));
    EXPECT_EQ("original", readFile("a"));
    EXPECT_EQ("original", readFile("c"));
    EXPECT_EQ(c.nameTaken ? "theirs" : "original", readFile("b"));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names()) << "no temporary";
  }
}

// A tree's commit step: the new tree takes the name by one exchange with
// the old tree (or a rename onto a free name) once its directory is on disk,
// and the old tree goes only once the names' directory is; a failure or a
// stop before leaves the name as it stood and the new tree gone. An old tree
// that will not go entirely, tried again at once, is named, the new one standing.
TEST_F(CommitStep, ATreeTakesTheNameWholeOrLeavesTheOldOne) {
  const Fail namesFlush = {"fsync directory", 2, EIO};
  const struct {
    const char* what;
    std::vector<Fail> failing;
    bool oldTree;
    bool wanted;
    int error;
    const char* atName;  // what "tree/f" holds afterwards, "" where no tree stands
    bool oldStays;       // the old tree's rest beside it, named
    Calls calls = {};    // only checked when given
  } cases[] = {
      {"nothing fails", {}, true, true, 0, "new", false,
       {"fsync directory", "exchange", "fsync directory", "unlink", "unlink"}},
      {"nothing fails", {}, false, true, 0, "new", false, {"fsync directory", "rename noreplace", "fsync directory"}},
      {"a stop", {}, true, false, -EINTR, "old", false},
      {"the new tree's flush", {{"fsync directory", 1, EIO}}, true, true, -EIO, "old", false},
      {"the exchange", {{"exchange", 1, EIO}}, true, true, -EIO, "old", false},
      {"an exchange the file system cannot make", {{"exchange", 1, EINVAL}}, true, true, -EINVAL, "old", false},
      {"the rename onto a free name", {{"rename noreplace", 1, EIO}}, false, true, -EIO, "", false},
      {"the names' flush: the old tree exchanged back", {namesFlush}, true, true, -EIO, "old", false,
       {"fsync directory", "exchange", "fsync directory", "exchange", "fsync directory"}},
      {"the names' flush: a free name given up", {namesFlush}, false, true, -EIO, "", false},
      {"the names' flush and the exchange back: the new tree stands, the old one goes",
       {namesFlush, {"exchange", 2, EIO}}, true, true, -EIO, "new", false},
      {"the old tree's removal refused once: tried again at once", {{"unlink", 1, EIO}}, true, true, 0, "new",
       false},
      {"the old tree's removal refused every time", {{"unlink", 0, EIO}}, true, true, 0, "new", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.oldTree ? ", over a tree" : ", at a free name"));
    for (const std::string& name : names()) std::filesystem::remove_all(name);
    if (c.oldTree) {
      ASSERT_EQ(0, ::mkdir("tree", 0750));
      writeFile("tree/f", "old");
    }
    {
      FsTreeReplacement tree;
      beginNewTree(tree);
      watch(c.failing);
      bool (*const stop)() = [] { return false; };
      EXPECT_EQ(c.error, tree.commit(c.wanted ? nullptr : stop));
      watching_g = false;
      if (!c.calls.empty()) {
        EXPECT_EQ(c.calls, calls_g);
      }
      EXPECT_EQ(c.oldStays, tree.leftover().code != 0);
    }
    if (*c.atName != 0) {
      EXPECT_EQ(c.atName, readFile("tree/f"));
    } else {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("tree")));
    }
    struct stat st {};
    if (c.oldTree && ::stat("tree", &st) == 0) {
      EXPECT_EQ(0750u, st.st_mode & 07777) << "the old tree's mode";
    }
    EXPECT_EQ(c.oldStays ? 2u : *c.atName != 0 ? 1u : 0u, names().size()) << "no new tree left beside it";
  }
}

// An old tree that could go only in part is never exchanged: judged before
// the exchange as the host answers for the process's own rights, the
// commit is refused with the host's reason, naming the directory that keeps
// it, the old tree whole at its name and the new one gone. A read-only
// directory that holds nothing goes by its parent's rights; the superuser
// passes over the modes.
TEST_F(CommitStep, ATreeThatCouldGoOnlyInPartKeepsTheName) {
  const struct {
    const char* what;
    const char* locked;
    mode_t mode;
    bool unprivileged;
    int error;
    const char* refused;
  } cases[] = {
      {"the tree read-only", "tree", 0555, true, -EACCES, "tree"},
      {"a directory below read-only", "tree/d", 0555, true, -EACCES, "tree/d"},
      {"a directory below that cannot be listed", "tree/d", 0333, true, -EACCES, "tree/d"},
      {"a directory below that cannot be searched", "tree/d", 0666, true, -EACCES, "tree/d"},
      {"an empty directory below read-only", "tree/e", 0555, true, 0, ""},
      {"the tree read-only to a superuser", "tree", 0555, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.unprivileged && ::geteuid() != 0) continue;  // only the superuser passes over the modes
    for (const std::string& name : names()) std::filesystem::remove_all(name);
    ASSERT_EQ(0, ::mkdir("tree", 0755));
    ASSERT_EQ(0, ::mkdir("tree/d", 0755));
    ASSERT_EQ(0, ::mkdir("tree/e", 0755));
    writeFile("tree/f", "old");
    writeFile("tree/d/g", "old");
    ASSERT_EQ(0, ::chmod(c.locked, c.mode));
    const auto commit = [&c] {
      FsTreeReplacement tree;
      beginNewTree(tree);
      EXPECT_EQ(c.error, tree.commit());
      EXPECT_EQ(c.refused, tree.refusal().path);
      EXPECT_EQ(c.error, tree.refusal().code);
      EXPECT_EQ(c.error != 0, fsIsRefusal(tree.refusal().code)) << "a judgement of the process's rights";
      EXPECT_EQ(0, tree.leftover().code);
    };
    if (c.unprivileged) {
      EXPECT_TRUE(testsupport::runUnprivileged(commit));
    } else {
      commit();
    }
    ::chmod(c.locked, 0755);
    EXPECT_EQ(c.error != 0 ? "old" : "new", readFile("tree/f"));
    EXPECT_EQ(c.error != 0, exists("tree/d/g")) << "the old tree whole, or gone whole";
    EXPECT_EQ(std::vector<std::string>{"tree"}, names()) << "nothing beside it";
  }
}

// What of an old tree stayed after the exchange is tried again at the end
// of the process, which names what still stays with the host's reason; a
// later end that may remove it does.
TEST_F(CommitStep, AnOldTreeThatStayedIsTriedAgainAtTheEnd) {
  ASSERT_EQ(0, ::mkdir("tree", 0755));
  writeFile("tree/f", "old");
  {
    FsTreeReplacement tree;
    beginNewTree(tree);
    watch({{"unlink", 0, EIO}});
    EXPECT_EQ(0, tree.commit());
    EXPECT_EQ(-EIO, tree.leftover().code);
  }
  const std::vector<T_fsTreeFailure> stayed = fsEndTreeReplacements();
  watching_g = false;
  ASSERT_EQ(1u, stayed.size());
  EXPECT_EQ(-EIO, stayed.front().code);
  EXPECT_EQ(".tree_test_", stayed.front().path.substr(0, 11));
  EXPECT_EQ("old", readFile(stayed.front().path));
  EXPECT_TRUE(fsEndTreeReplacements().empty());
  EXPECT_EQ(std::vector<std::string>{"tree"}, names());
  EXPECT_EQ("new", readFile("tree/f"));
}

// Anything put at the name since the tree was begun gets its name back, and
// the commit fails; the tree judged, moved away, is untouched.
TEST_F(CommitStep, ATreeMovedAwaySinceBeginStaysAsItStands) {
  ASSERT_EQ(0, ::mkdir("tree", 0755));
  writeFile("tree/f", "old");
  FsTreeReplacement tree;
  beginNewTree(tree);
  ASSERT_EQ(0, ::rename("tree", "moved"));
  ASSERT_EQ(0, ::mkdir("tree", 0755));
  writeFile("tree/f", "theirs");
  EXPECT_EQ(-ESTALE, tree.commit());
  EXPECT_FALSE(fsIsRefusal(tree.refusal().code)) << "a tree moved away refuses nothing";
  T_fsTreeFailure failure;
  EXPECT_EQ(0, tree.abandon(failure));
  EXPECT_EQ("theirs", readFile("tree/f"));
  EXPECT_EQ("old", readFile("moved/f"));
  EXPECT_EQ((std::vector<std::string>{"moved", "tree"}), names()) << "no new tree left";
}

// A look the host fails is no answer: what stands at a name now, whether a
// name is a file of the run, the name a replacement takes, each fails with
// the host's reason, never taken for "nothing there" or "none of the run's";
// and that reason is no refusal of the name (fsIsRefusal). Every file stays
// as it stood, no temporary beside it.
TEST_F(CommitStep, ALookTheHostFailsIsNoAnswer) {
  writeOld("f", "old");
  writeFile("log", "the log");
  const FsTarget f = at("f");
  fsRunFileAdd(at("log"), "the logfile");
  const char* role = "?";
  FsTarget now;
  lookFails_g = "f";
  lookError_g = EIO;
  EXPECT_EQ(-EIO, fsTargetNow(f, now)) << "what stands at the name now";
  lookFails_g = "log";
  lookError_g = ESTALE;
  const int check = fsRunWriterCheck(f, false, &role);
  EXPECT_EQ(-ESTALE, check) << "whether the name is the run's log";
  EXPECT_EQ(nullptr, role);
  EXPECT_FALSE(fsIsRefusal(check));
  lookFails_g = nullptr;
  EXPECT_EQ(-EEXIST, fsRunWriterCheck(at("log"), false, &role)) << "the run's log, once the look answers";
  EXPECT_STREQ("the logfile", role);
  fsRunFilesClear();
  FsReplacement replacement;
  ASSERT_GE(replacement.begin(f, ".tmp_test_"), 0);
  ASSERT_EQ(3, replacement.write("new", 3));
  lookFails_g = "f";
  lookError_g = EIO;
  EXPECT_EQ(-EIO, replacement.commit(FsReplaceSync::durable)) << "the name the new file takes";
  lookFails_g = nullptr;
  EXPECT_EQ("old", readFile("f"));
  EXPECT_EQ((std::vector<std::string>{"f", "log"}), names()) << "no temporary";
}

// An old tree whose judgement the host fails (a listing of it, the tree at
// the name since begin) keeps the name whole, the new tree gone, as a tree
// judged one the process may not remove does; but what refusal() names is
// then no refusal (fsIsRefusal), as a read-only directory's is.
TEST_F(CommitStep, AnOldTreeTheHostFailsToJudgeKeepsTheNameAndIsNoRefusal) {
  int (*const hostOwn)(const FsDir&, std::size_t) = fsHostListingFault;
  const struct {
    const char* what;
    int (*listing)(const FsDir&, std::size_t);
    int error;
  } cases[] = {
      {"the listing of a directory below",
       [](const FsDir& d, std::size_t) { return d.path().ends_with("tree/d") ? -EIO : 0; }, -EIO},
      {"the listing of the tree", [](const FsDir& d, std::size_t) { return d.path().ends_with("tree") ? -EMFILE : 0; },
       -EMFILE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : names()) std::filesystem::remove_all(name);
    ASSERT_EQ(0, ::mkdir("tree", 0755));
    ASSERT_EQ(0, ::mkdir("tree/d", 0755));
    writeFile("tree/d/g", "old");
    {
      FsTreeReplacement tree;
      beginNewTree(tree);
      fsHostListingFault = c.listing;
      EXPECT_EQ(c.error, tree.commit());
      fsHostListingFault = hostOwn;
      EXPECT_EQ(c.error, tree.refusal().code);
      EXPECT_FALSE(fsIsRefusal(tree.refusal().code));
    }
    EXPECT_EQ("old", readFile("tree/d/g"));
    EXPECT_EQ(std::vector<std::string>{"tree"}, names()) << "nothing beside it";
  }
}

}  // namespace
