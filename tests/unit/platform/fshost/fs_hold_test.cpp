// The holds: a path that leads beneath a held directory, however it is
// spelt, is resolved from the held descriptor without following a link; one
// that only passes through and leaves again is the host's; the held
// directory's own name is its name where it stands; and the directories kept
// below a hold are a bounded few.
#include "platform/fshost/fs_hold.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fs_test_dir.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_target.h"

namespace {

FsFileId idOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? fsFileIdOf(st) : FsFileId{};
}

int openDescriptors() {
  int n = 0;
  DIR* fds = ::opendir("/proc/self/fd");
  while (fds != nullptr && ::readdir(fds) != nullptr) ++n;
  if (fds != nullptr) ::closedir(fds);
  return n;
}

// w (a work directory the test makes and holds) holding dm/t; a link lw to
// it; a link dm/evil to outside/f, and one dmlink to dm.
class Holds : public FsTestDir {
 protected:
  void SetUp() override {
    FsTestDir::SetUp();
    ASSERT_EQ(fsMakeHeldDirectory("w", hold_), 0);
    ASSERT_EQ(mkdir("w/dm", 0777), 0);
    ASSERT_EQ(mkdir("outside", 0777), 0);
    writeFile("w/dm/t", "table");
    writeFile("outside/f", "outside");
    ASSERT_EQ(symlink("w", "lw"), 0);
    ASSERT_EQ(symlink("../../outside/f", "w/dm/evil"), 0);
    ASSERT_EQ(symlink("dm", "w/dmlink"), 0);
    cwd_ = std::filesystem::current_path().string();
  }
  FsHold hold_;
  std::string cwd_;
};

// Every spelling of a name beneath the hold reaches it in the directory held,
// the final name never followed; a way out of the hold and back in too; one
// that leaves it is the host's own (0). The held directory itself is held
// however it is spelt. A ".." below the hold climbs from where the path has
// come, as the host climbs: a link before it fails the path (no link is
// followed there, ".." included), and so does a missing name.
TEST_F(Holds, FoundByWhatAPathLeadsTo) {
  const struct {
    std::string path;
    int held;            // fsHeldAt's answer
    const char* dir;     // the directory that holds the final name, where held
    const char* name;
  } rows[] = {
      {"w/dm/t", 1, "w/dm", "t"},
      {"./w//dm/./t", 1, "w/dm", "t"},
      {cwd_ + "/w/dm/t", 1, "w/dm", "t"},
      {"lw/dm/t", 1, "w/dm", "t"},
      {cwd_ + "/lw/dm/t", 1, "w/dm", "t"},
      {"w/../w/dm/t", 1, "w/dm", "t"},
      {"w/dm/../dm/t", 1, "w/dm", "t"},
      {"w/dm/evil", 1, "w/dm", "evil"},
      {"lw/dm/evil", 1, "w/dm", "evil"},
      {"w", 1, "w", "."},
      {"w/dm/..", 1, "w", "."},
      {cwd_ + "/w", 1, "w", "."},
      {cwd_ + "/./w/.", 1, "w", "."},
      {"lw", 1, "w", "."},
      {"lw/.", 1, "w", "."},
      {cwd_ + "/lw/", 1, "w", "."},
      {"outside/../w", 1, "w", "."},
      {"w/../outside/f", 0, nullptr, nullptr},
      {"w/dm/../../outside/f", 0, nullptr, nullptr},
      {"outside/f", 0, nullptr, nullptr},
      {"w/dmlink/t", -ELOOP, nullptr, nullptr},
      {"lw/dmlink/t", -ELOOP, nullptr, nullptr},
      {"w/dmlink/../t", -ELOOP, nullptr, nullptr},
      {"lw/dmlink/../t", -ELOOP, nullptr, nullptr},
      {"w/dm/evil/..", -ELOOP, nullptr, nullptr},
      {"w/x/../dm/t", -ENOENT, nullptr, nullptr},
      {"lw/x/../dm/t", -ENOENT, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    FsAt at;
    EXPECT_EQ(fsHeldAt(row.path, at), row.held);
    if (row.held != 1 || at.dir == nullptr) continue;
    EXPECT_EQ(at.dir->id(), idOf(row.dir));
    EXPECT_EQ(at.name, row.name);
    EXPECT_TRUE(at.noFollow);
  }
}

// The working directory held, spelt ".": the hold's own directory, by
// identity, also for a hold made under another spelling; the gate's target
// of it is the held directory itself.
TEST_F(Holds, TheWorkingDirectoryHeldIsHeldAsDot) {
  ASSERT_EQ(chdir("w"), 0);
  for (const std::string& path : {std::string("."), std::string("./"), std::string("dm/..")}) {
    SCOPED_TRACE(path);
    FsAt at;
    EXPECT_EQ(fsHeldAt(path, at), 1);
    EXPECT_EQ(at.dir, hold_.dir());
    EXPECT_EQ(at.name, ".");
    FsDirRef dir;
    EXPECT_EQ(FsDir::open(path, dir), 0);
    EXPECT_EQ(dir, hold_.dir());
  }
  FsTarget target;
  ASSERT_EQ(fsResolveTarget(".", FsLinks::keep, target), 0);
  EXPECT_EQ(target.self, hold_.dir());
  EXPECT_EQ(target.name, "w");
}

// Of the holds a spelling begins with, the longest answers, and of equal
// ones the latest: a directory held under a name that another directory
// has taken since stays the one reached by that name while it is held.
TEST_F(Holds, TheLongestAndTheLatestHoldAnswer) {
  ASSERT_EQ(rename("w/dm", "w/old"), 0);
  ASSERT_EQ(mkdir("w/dm", 0777), 0);
  FsDirRef w;
  ASSERT_EQ(FsDir::open("w", w), 0);
  const std::string spelling = "w/dm";
  FsDirRef old;
  FsDirRef now;
  ASSERT_EQ(w->openDir("old", false, old, &spelling), 0);
  ASSERT_EQ(w->openDir("dm", false, now, &spelling), 0);
  FsHold older(old, nullptr, "");
  FsAt at;
  ASSERT_EQ(fsHeldAt("w/dm/t", at), 1);
  EXPECT_EQ(at.dir->id(), idOf("w/old"));
  {
    FsHold latest(now, nullptr, "");
    ASSERT_EQ(fsHeldAt("w/dm/t", at), 1);
    EXPECT_EQ(at.dir->id(), idOf("w/dm"));
  }
  ASSERT_EQ(fsHeldAt("w/dm/t", at), 1);
  EXPECT_EQ(at.dir->id(), idOf("w/old"));
}

// The held directory's own name, however spelt (through a link to it, by
// a way out and back in), is its name in the directory that holds it, the
// target the held directory itself; and a change of it acts only while it
// is the directory held: never "." of it.
TEST_F(Holds, TheHeldDirectoryItselfIsItsNameWhereItStands) {
  ASSERT_EQ(mkdir("x", 0777), 0);
  ASSERT_EQ(mkdir("x/y", 0777), 0);
  ASSERT_EQ(symlink("x/y", "ly"), 0);
  FsDirRef y;
  ASSERT_EQ(FsDir::open("x/y", y), 0);
  FsHold walkLevel(y, nullptr, "");
  const struct {
    std::string path;
    FsLinks links;
    const char* name;  // the name of the target
    FsDirRef self;     // the held directory the target is
  } rows[] = {
      {"x/y", FsLinks::keep, "y", y},
      {"x/y/", FsLinks::keep, "y", y},
      {cwd_ + "/x/y", FsLinks::keep, "y", y},
      {"x/../x/y", FsLinks::keep, "y", y},
      {"ly", FsLinks::follow, "y", y},
      {"w", FsLinks::keep, "w", hold_.dir()},
      {cwd_ + "/w", FsLinks::keep, "w", hold_.dir()},
      {"lw", FsLinks::follow, "w", hold_.dir()},
      {cwd_ + "/lw/", FsLinks::follow, "w", hold_.dir()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    FsTarget target;
    EXPECT_EQ(fsResolveTarget(row.path, row.links, target), 0);
    EXPECT_EQ(target.name, row.name);
    EXPECT_EQ(target.file, row.self->id());
    EXPECT_EQ(target.kind, FsKind::directory);
    EXPECT_EQ(target.self, row.self);
    FsDirRef dir;
    EXPECT_EQ(FsDir::open(row.path, dir), 0);
    EXPECT_EQ(dir, row.self);
  }
  // The link itself, kept, is no held directory.
  FsTarget link;
  ASSERT_EQ(fsResolveTarget("lw", FsLinks::keep, link), 0);
  EXPECT_EQ(link.kind, FsKind::symlink);
  EXPECT_EQ(link.self, nullptr);
  FsTarget target;
  ASSERT_EQ(fsResolveTarget("x/y", FsLinks::keep, target), 0);
  ASSERT_EQ(rename("x/y", "x/moved"), 0);
  ASSERT_EQ(mkdir("x/y", 0777), 0);
  // Another directory took the name: the removal by the held one's identity leaves it.
  EXPECT_EQ(target.dir->removeDir(target.name, target.file), -ESTALE);
  EXPECT_TRUE(exists("x/y"));
}

// A hold keeps open only the latest few directories below it, however many
// a run reaches there.
TEST_F(Holds, KeepsABoundedFewDirectoriesBelow) {
  for (int i = 0; i < 40; ++i) {
    const std::string dir = "w/d" + std::to_string(i);
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    writeFile(dir + "/f", "f");
  }
  const int before = openDescriptors();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 40; ++i) {
      SCOPED_TRACE(i);
      FsAt at;
      EXPECT_EQ(fsHeldAt("w/d" + std::to_string(i) + "/f", at), 1);
      if (at.dir != nullptr) {
        EXPECT_EQ(at.dir->id(), idOf("w/d" + std::to_string(i)));
      }
    }
  }
  EXPECT_LE(openDescriptors() - before, static_cast<int>(fsHeldBelowKept));
}

// A directory kept below the hold and opened again once out of the few is
// the one first resolved there: another directory put at its name since (as
// another process would) fails every call that goes through it, however the
// path is spelt, nothing followed, until the process itself removes or
// renames a directory and the tree is resolved anew.
TEST_F(Holds, ADirectoryOpenedAgainIsTheOneResolved) {
  const auto below = [](std::size_t i) { return "w/d" + std::to_string(i); };
  for (std::size_t i = 0; i <= fsHeldBelowKept; ++i) {
    ASSERT_EQ(mkdir(below(i).c_str(), 0777), 0);
    writeFile(below(i) + "/f", "f");
  }
  FsAt at;
  for (std::size_t i = 0; i <= fsHeldBelowKept; ++i) ASSERT_EQ(fsHeldAt(below(i) + "/f", at), 1) << i;
  // w/d0 left the few kept open; another directory takes its name.
  ASSERT_EQ(rename("w/d0", "w/was"), 0);
  ASSERT_EQ(mkdir("w/d0", 0777), 0);
  ASSERT_EQ(symlink("../../outside/f", "w/d0/f"), 0);
  for (const std::string& path : {std::string("w/d0/f"), std::string("lw/d0/f"), cwd_ + "/w/d0/f"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fsHeldAt(path, at), -ESTALE);
    FsTarget target;
    EXPECT_EQ(fsResolveTarget(path, FsLinks::follow, target), -ESTALE);
    FsDirRef dir;
    EXPECT_EQ(FsDir::open(path + "/..", dir), -ESTALE);
  }
  EXPECT_EQ(readFile("outside/f"), "outside");
  // One kept open all along stays the one resolved, wherever it went.
  ASSERT_EQ(rename(below(fsHeldBelowKept).c_str(), "w/was2"), 0);
  ASSERT_EQ(mkdir(below(fsHeldBelowKept).c_str(), 0777), 0);
  ASSERT_EQ(fsHeldAt(below(fsHeldBelowKept) + "/f", at), 1);
  EXPECT_EQ(at.dir->id(), idOf("w/was2"));
  // The process's own rename: what stands at each name now is resolved.
  FsDirRef w;
  ASSERT_EQ(FsDir::open("w", w), 0);
  ASSERT_EQ(w->rename("was", *w, "back", FsRenameWay::noReplace), 0);
  ASSERT_EQ(fsHeldAt("w/d0/f", at), 1);
  EXPECT_EQ(at.dir->id(), idOf("w/d0"));
}

// A directory the process moves beneath a hold takes the working directory
// with it: the working directory's way up is found anew, and a path from it
// is resolved beneath the hold, its links not followed.
TEST_F(Holds, TheWorkingDirectoryMovedBeneathAHoldIsBeneathIt) {
  ASSERT_EQ(mkdir("a", 0777), 0);
  ASSERT_EQ(mkdir("a/b", 0777), 0);
  ASSERT_EQ(symlink("../../outside/f", "a/b/evil"), 0);
  ASSERT_EQ(chdir("a/b"), 0);
  FsAt at;
  ASSERT_EQ(fsHeldAt("evil", at), 0);
  FsDirRef top;
  ASSERT_EQ(FsDir::open(cwd_, top), 0);
  FsDirRef w;
  ASSERT_EQ(FsDir::open(cwd_ + "/w", w), 0);
  ASSERT_EQ(top->rename("a", *w, "a", FsRenameWay::noReplace), 0);
  EXPECT_EQ(fsHeldAt("evil", at), 1);
  EXPECT_EQ(at.dir->id(), idOf(cwd_ + "/w/a/b"));
  EXPECT_TRUE(at.noFollow);
  EXPECT_EQ(fsHeldAt("evil/x", at), -ELOOP);
}

}  // namespace
