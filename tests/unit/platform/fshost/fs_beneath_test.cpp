// Paths resolved beneath a directory: the resolution itself (the kernel's and
// the walk that stands in for it), and the file API under a node root, where
// a path that leaves the root through a link names nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/fshost/fs_beneath.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_path.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_regular.h"
#include "unit/platform/fshost/fs_test_dir.h"

namespace {

namespace fs = std::filesystem;

// root/ holds d/f, links that stay inside and links that leave; outside/
// holds secret beside it.
class Beneath : public FsTestDir {
 protected:
  void SetUp() override {
    FsTestDir::SetUp();
    fs::create_directories("root/d");
    fs::create_directories("outside");
    writeFile("root/d/f", "inside");
    writeFile("outside/secret", "secret");
    link("d", "root/in");
    link("d/f", "root/inf");
    link("../f", "root/d/up");
    link("in/../d/f", "root/chain");
    link("../outside", "root/esc");
    link("../outside/secret", "root/escf");
    link((dir_ + "/root/d/f").c_str(), "root/abs");
    link("loop", "root/loop");
    link("d/nothing", "root/dangling");
    link("../outside/new", "root/escnew");
    rootFd_ = ::open("root", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(rootFd_, 0);
  }
  void TearDown() override {
    ::close(rootFd_);
    FsTestDir::TearDown();
  }
  static void link(const char* target, const char* name) { ASSERT_EQ(::symlink(target, name), 0); }

  // What a resolution gives: the host path below the test directory, or the
  // error number.
  std::string resolved(int (*resolve)(int, const std::string&, bool, bool), const std::string& rel, bool dir,
                       bool noLinks = false) {
    int fd = resolve(rootFd_, rel, dir, noLinks);
    if (fd < 0) return "errno " + std::to_string(-fd);
    std::string path = fsHostPathOfFd(fd);
    ::close(fd);
    std::string base = fs::canonical(dir_).string() + "/";
    return path.compare(0, base.size(), base) == 0 ? path.substr(base.size()) : path;
  }

  int rootFd_ = -1;
};

struct ResolveCase {
  const char* rel;
  bool wantDirectory;
  std::string expected;
};

const std::string EXDEV_ = "errno " + std::to_string(EXDEV);
const std::string ENOENT_ = "errno " + std::to_string(ENOENT);
const std::string ENOTDIR_ = "errno " + std::to_string(ENOTDIR);
const std::string ELOOP_ = "errno " + std::to_string(ELOOP);

const ResolveCase resolveCases[] = {
    {"", true, "root"},
    {"d/f", false, "root/d/f"},
    {"in/f", false, "root/d/f"},
    {"inf", false, "root/d/f"},
    {"d/up", false, ENOENT_},  // names root/f, which does not exist
    {"chain", false, "root/d/f"},
    {"in", true, "root/d"},
    {"d/..", true, "root"},
    {"..", true, EXDEV_},
    {"d/../..", true, EXDEV_},
    {"esc", true, EXDEV_},
    {"esc/secret", false, EXDEV_},
    {"escf", false, EXDEV_},
    {"escnew", false, EXDEV_},
    {"abs", false, EXDEV_},
    {"loop", false, ELOOP_},
    {"dangling", false, ENOENT_},
    {"d/f/x", false, ENOTDIR_},
    {"d/f", true, ENOTDIR_},
};

TEST_F(Beneath, KernelAndWalkResolveAlike) {
  for (const ResolveCase& c : resolveCases) {
    EXPECT_EQ(resolved(fsBeneathPath, c.rel, c.wantDirectory), c.expected) << c.rel;
    EXPECT_EQ(resolved(fsBeneathWalk, c.rel, c.wantDirectory), c.expected) << "walk " << c.rel;
  }
}

// Beneath a held directory no link is followed, one that stays inside
// neither, the last name's neither.
const ResolveCase noLinkCases[] = {
    {"", true, "root"},
    {"d/f", false, "root/d/f"},
    {"d/..", true, "root"},
    {"in/f", false, ELOOP_},
    {"inf", false, ELOOP_},
    {"in", true, ELOOP_},
    {"d/up", false, ELOOP_},
    {"esc/secret", false, ELOOP_},
    {"..", true, EXDEV_},
    {"d/f", true, ENOTDIR_},
};

TEST_F(Beneath, WithoutLinksKernelAndWalkRefuseEveryLink) {
  for (const ResolveCase& c : noLinkCases) {
    EXPECT_EQ(resolved(fsBeneathPath, c.rel, c.wantDirectory, true), c.expected) << c.rel;
    EXPECT_EQ(resolved(fsBeneathWalk, c.rel, c.wantDirectory, true), c.expected) << "walk " << c.rel;
  }
}

class BeneathNodeRoot : public Beneath {
 protected:
  void SetUp() override {
    Beneath::SetUp();
    EXPECT_EQ(0, fsSetNodeRoot((dir_ + "/root").c_str()));
  }
  void TearDown() override {
    EXPECT_EQ(0, fsSetNodeRoot(nullptr));
    Beneath::TearDown();
  }
};

// Each call of the file API as one of a path; 1 for success, else its code.
int openRead(const char* path) {
  int fd = FSopen(path, FS_O_RDONLY, 0);
  if (fd >= 0) {
    EXPECT_EQ(1, FSclose(fd));
  }
  return fd >= 0 ? 1 : fd;
}
int create(const char* path) {
  int fd = FScreate(path, 0666);
  if (fd >= 0) {
    EXPECT_EQ(1, FSclose(fd));
  }
  return fd >= 0 ? 1 : fd;
}
int statPath(const char* path) {
  t_stat st{};
  return FSstat(path, &st);
}
int lstatPath(const char* path) {
  t_stat st{};
  return fsLstat(path, &st);
}
int openDir(const char* path) {
  t_dirfd handle = 0;
  int rc = FSopendir(path, &handle);
  if (rc == 1) {
    EXPECT_EQ(1, FSclosedir(handle));
  }
  return rc;
}
int makeDir(const char* path) { return FSmkdir(path, 0777); }

struct ApiCase {
  const char* what;
  int (*call)(const char* path);
  const char* path;
  int expected;
};

// Every call that leaves the root through a link answers "no such file" (-2).
const ApiCase apiCases[] = {
    {"open", openRead, "esc/secret", -2},
    {"open", openRead, "escf", -2},
    {"open", openRead, "abs", -2},
    {"create", create, "esc/made", -2},
    {"create", create, "escnew", -2},
    {"create", create, "dangling", -2},
    {"stat", statPath, "esc", -2},
    {"stat", statPath, "esc/secret", -2},
    {"opendir", openDir, "esc", -2},
    {"chdir", FSchdir, "esc", -2},
    {"mkdir", makeDir, "esc/newdir", -2},
    {"unlink", FSunlink, "esc/secret", -2},
    {"rmdir", FSrmdir, "esc", -20},  // the link itself is no directory
    {"lstat", lstatPath, "esc/secret", -2},
    // Links that stay inside keep working.
    {"open", openRead, "in/f", 1},
    {"open", openRead, "inf", 1},
    {"open", openRead, "chain", 1},
    {"create", create, "in/g", 1},
    {"stat", statPath, "in", 1},
    {"opendir", openDir, "in", 1},
    {"lstat", lstatPath, "esc", 1},
    {"unlink", FSunlink, "escf", 1},  // the link goes, not what it names
};

TEST_F(BeneathNodeRoot, CallsNeverLeaveTheRoot) {
  for (const ApiCase& c : apiCases) EXPECT_EQ(c.call(c.path), c.expected) << c.what << " " << c.path;
  EXPECT_EQ(readFile("outside/secret"), "secret");
  EXPECT_FALSE(exists("outside/made"));
  EXPECT_FALSE(exists("outside/new"));
  EXPECT_FALSE(exists("outside/newdir"));
  EXPECT_FALSE(exists("root/d/nothing"));
  EXPECT_TRUE(exists("root/d/g"));
  EXPECT_FALSE(exists("root/escf"));
}

TEST_F(BeneathNodeRoot, LinksCannotBeMadeOutOrFromOutside) {
  EXPECT_EQ(FSlink("d/f", "esc/f2"), -2);
  EXPECT_FALSE(exists("outside/f2"));
  EXPECT_EQ(FSlink("esc/secret", "stolen"), -2);
  EXPECT_FALSE(exists("root/stolen"));
  EXPECT_EQ(FSlink("in/f", "f3"), 1);
  EXPECT_EQ(readFile("root/f3"), "inside");
}

// A link swapped in after a directory was entered: the working directory
// is a path below the root, resolved again at every call.
TEST_F(BeneathNodeRoot, AWorkingDirectoryTurnedIntoALinkIsResolvedAgain) {
  ASSERT_EQ(FSchdir("in"), 1);
  EXPECT_EQ(openRead("f"), 1);
  fs::remove("root/in");
  link("../outside", "root/in");
  EXPECT_EQ(openRead("secret"), -2);
}

// The last name swapped for a link between its resolution and the open:
// the open does not follow the link, to read (a pinned path) or to create
// (the gate's target, held by its directory).
TEST_F(BeneathNodeRoot, ALinkSwappedInAsTheLastNameIsNotFollowed) {
  FsAt pinned;
  ASSERT_EQ(fsBeneathPin("d/f", true, pinned), 0);
  FsTarget target;
  ASSERT_EQ(fsBeneathTarget("d/f", FsLinks::follow, target), 0);
  fs::remove("root/d/f");
  link("../../outside/secret", "root/d/f");
  const int fd = fsAtOpenReading(pinned, 0);
  EXPECT_EQ(fd, -ELOOP);
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(target.dir->openFile(target.name, O_WRONLY | O_CREAT | O_TRUNC, 0666), -ELOOP);
  EXPECT_EQ(readFile("outside/secret"), "secret");
}

// A file written through a name that leads through an inside link keeps its
// name for the link-breaking writes of the back-end.
TEST_F(BeneathNodeRoot, WritesThroughAnInsideLinkLandInside) {
  int fd = FSopen("in/f", FS_O_RDWR, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FSwrite(fd, "INSIDE", 6), 6);
  EXPECT_EQ(FSclose(fd), 1);
  EXPECT_EQ(readFile("root/d/f"), "INSIDE");
}

}  // namespace
