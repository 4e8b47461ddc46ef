// The one reader of directories and the one walk: a listing the host gives
// up on part way fails the reader, the walk and every caller, never passing
// for a shorter directory; and a walk that runs out of descriptors fails as
// the host says.
#include "platform/fshost/fs_walk.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fs_test_dir.h"
#include "platform/fsapi/File.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_deltree.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fshost/fs_target.h"
#include "platform/fsapi/fsapi.h"

namespace {

// How many reads of its listing the host gives before it gives up on a
// directory named "d".
std::size_t faultAt_g = 1;

int failListingOfD(const FsDir& dir, std::size_t read) {
  const std::string& path = dir.path();
  const bool d = path == "d" || (path.size() > 2 && path.compare(path.size() - 2, 2, "/d") == 0);
  return d && read == faultAt_g ? -EIO : 0;
}

// x/{f1, d/{g, h, k}, f2} as it was at the start, and no copy of it.
void makeTree() {
  std::filesystem::remove_all("x");
  std::filesystem::remove_all("y");
  ASSERT_EQ(mkdir("x", 0777), 0);
  ASSERT_EQ(mkdir("x/d", 0777), 0);
  for (const char* name : {"x/f1", "x/f2", "x/d/g", "x/d/h", "x/d/k"}) std::ofstream(name) << name;
}

// That tree, the listing of x/d failing after its first read.
class ListingFault : public FsTestDir {
 protected:
  void SetUp() override {
    FsTestDir::SetUp();
    makeTree();
    faultAt_g = 1;
    fsHostListingFault = failListingOfD;
  }
  void TearDown() override {
    fsHostListingFault = hostOwn_;
    fsRunFilesClear();
    FsTestDir::TearDown();
  }
  int (*hostOwn_)(const FsDir&, std::size_t) = fsHostListingFault;
};

// A call that answers only whether it worked, judged: 0 where it worked,
// FS_EIO where it failed and works on the same tree without the fault, -1
// where it fails without the fault too (a failure of its own, not the
// listing's).
int failedByTheFault(const std::function<bool()>& call) {
  if (call()) return 0;
  makeTree();
  int (*const faulty)(const FsDir&, std::size_t) = fsHostListingFault;
  fsHostListingFault = [](const FsDir&, std::size_t) { return 0; };
  const bool works = call();
  fsHostListingFault = faulty;
  return works ? FS_EIO : -1;
}

FsDirRef opened(const std::string& path) {
  FsDirRef dir;
  EXPECT_EQ(FsDir::open(path, dir), 0) << path;
  return dir;
}

// Each caller of the reader, and the code it answers or keeps: the host's
// I/O error, never a count, an emptiness or a success.
TEST_F(ListingFault, FailsTheReaderTheWalkAndEveryCaller) {
  const struct {
    const char* title;
    std::function<int()> call;
    std::size_t faultAt = 1;  // an emptiness is told at the listing's first read
  } rows[] = {
      {"the reader",
       [] {
         std::vector<FsDirEntry> entries;
         const int rc = fsListDir(*opened("x/d"), entries);
         return entries.empty() ? rc : 0;
       }},
      {"the walk",
       [] {
         FsTreeWalk walk("x");
         while (walk.next()) {
         }
         return walk.errorPath() == "x/d" ? walk.error() : 0;
       }},
      {"FSopendir", [] { t_dirfd fd = 0; return FSopendir("x/d", &fd); }},
      {"FsDirectory::read",
       [] {
         FsDirectory dir;
         FsFileName name;
         if (!dir.open("x", true)) return dir.error();
         while (dir.read(name)) {
         }
         return dir.error();
       }},
      {"getNbrOfFiles", [] { int error = 0; return FsDirectory::getNbrOfFiles("x", true, error) == 0 ? error : 0; }},
      {"hasFiles",
       [] {
         int error = 0;
         return FsDirectory::hasFiles("x/d", false, error) ? 0 : error;
       }},
      {"clean", [] { int error = 0; return FsDirectory::clean("x", true, error) ? 0 : error; }},
      {"copy", [] { return failedByTheFault([] { return FsDirectory::copy("x", "y", true); }); }},
      // A listing cut short before its first entry would pass for an empty directory.
      {"isEmpty", [] { int error = 0; return FsDirectory::isEmpty("x/d", error) ? 0 : error; }, 0},
      {"the removal of a tree", [] { T_fsTreeFailure failure; return fsDeleteTree("x", failure); }},
      {"the emptying of a tree", [] { T_fsTreeFailure failure; return fsEmptyTree(opened("x"), failure); }},
      {"the run's file beneath a directory",
       [] {
         FsTarget x;
         const char* role = nullptr;
         EXPECT_EQ(fsResolveTarget("x", FsLinks::keep, x), 0);
         return fsRunFileBeneath(x, role);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    makeTree();
    faultAt_g = row.faultAt;
    EXPECT_EQ(row.call(), FS_EIO);
    // What a removal could not see stays: the entries of x/d the listing never gave.
    EXPECT_TRUE(exists("x/d/k"));
  }
}

// A removal that stops at a directory it cannot read names it; what it saw
// before went.
TEST_F(ListingFault, ARemovalNamesTheDirectoryItCouldNotRead) {
  T_fsTreeFailure failure;
  EXPECT_EQ(fsDeleteTree("x", failure), -EIO);
  EXPECT_EQ(failure.path, "x/d");
  EXPECT_EQ(failure.code, -EIO);
  EXPECT_TRUE(exists("x/d"));
}

// A limit of open files low enough that taking every free descriptor costs
// little, whatever the host's limit (a container's may be a million).
void lowerTheLimit() {
  struct rlimit limit;
  constexpr rlim_t low = 256;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur > low) {
    limit.rlim_cur = low;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Takes every free descriptor but spare of them.
void takeDescriptorsBut(int spare) {
  lowerTheLimit();
  std::vector<int> taken;
  for (int fd; (fd = dup(0)) >= 0;) taken.push_back(fd);
  for (int i = 0; i < spare && !taken.empty(); ++i) {
    close(taken.back());
    taken.pop_back();
  }
}

// Deeper than the walk keeps open: once it has left the bottom, the
// descriptors a level frees are taken again before each step, but spare of
// them. The way back up opens again the levels it closed: with none to
// spare it fails with the host's reason, with one it goes on to the end,
// never stepping on a level it could not open. The child's status: 0 for
// the failure or the end as expected.
int walkUpWithSpareDescriptors(int spare) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    FsTreeWalk walk("x");
    int leaves = 0;
    while (walk.next() && walk.event() != FsTreeWalk::Event::leave) {
    }
    do {
      if (walk.event() == FsTreeWalk::Event::leave) ++leaves;
      takeDescriptorsBut(spare);
    } while (walk.next());
    // x/d and its forty levels below.
    _exit(spare == 0 ? (walk.error() == FS_EMFILE ? 0 : 1) : (walk.error() == 0 && leaves == 41 ? 0 : 2));
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(ListingFault, AWalkOutOfDescriptorsFailsAsTheHostSays) {
  fsHostListingFault = hostOwn_;
  std::string deep = "x/d";
  for (int i = 0; i < 40; ++i) {
    deep += "/n";
    ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
  }
  EXPECT_EQ(walkUpWithSpareDescriptors(0), 0);
  EXPECT_EQ(walkUpWithSpareDescriptors(1), 0);
}

// Whether a directory lies within another cannot be told without a
// descriptor to climb with: the answer says so, never "no".
TEST_F(ListingFault, AClimbWithoutADescriptorSaysNothing) {
  FsDirRef d = opened("x/d");
  FsTarget x;
  ASSERT_EQ(fsResolveTarget("x", FsLinks::keep, x), 0);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    takeDescriptorsBut(0);
    _exit(fsDirWithin(*d, x.file) == -EMFILE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(fsDirWithin(*d, x.file), 1);
}

}  // namespace
