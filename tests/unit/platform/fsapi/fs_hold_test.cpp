// The holds: a path that leads beneath a held directory, however it is
// spelt, is resolved from the held descriptor without following a link; one
// that only passes through and leaves again is the host's; the held
// directory's own name is its name where it stands; and the directories kept
// below a hold are a bounded few.
#include "platform/fsapi/fs_hold.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fs_test_dir.h"
#include "platform/fsapi/fs_codes.h"
#include "platform/fsapi/fs_target.h"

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
// that leaves it is the host's own (0).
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
      {"w/../outside/f", 0, nullptr, nullptr},
      {"w/dm/../../outside/f", 0, nullptr, nullptr},
      {"outside/f", 0, nullptr, nullptr},
      {"w/dmlink/t", -ELOOP, nullptr, nullptr},
      {"lw/dmlink/t", -ELOOP, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    FsAt at;
    EXPECT_EQ(fsHeldAt(row.path, at), row.held) << row.path;
    if (row.held != 1) continue;
    ASSERT_NE(at.dir, nullptr) << row.path;
    EXPECT_EQ(at.dir->id(), idOf(row.dir)) << row.path;
    EXPECT_EQ(at.name, row.name) << row.path;
    EXPECT_TRUE(at.noFollow) << row.path;
  }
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

// The held directory's own name, however spelt, is its name in the
// directory that holds it, and a change of it acts only while it is the
// directory held: never "." of it.
TEST_F(Holds, TheHeldDirectoryItselfIsItsNameWhereItStands) {
  ASSERT_EQ(mkdir("x", 0777), 0);
  ASSERT_EQ(mkdir("x/y", 0777), 0);
  FsDirRef y;
  ASSERT_EQ(FsDir::open("x/y", y), 0);
  FsHold walkLevel(y, nullptr, "");
  for (const std::string& path : {std::string("x/y"), std::string("x/y/"), cwd_ + "/x/y", std::string("w")}) {
    FsTarget target;
    ASSERT_EQ(fsResolveTarget(path, FsLinks::keep, target), 0) << path;
    EXPECT_EQ(target.name, path == "w" ? "w" : "y") << path;
    EXPECT_EQ(target.file, idOf(path == "w" ? "w" : "x/y")) << path;
    EXPECT_EQ(target.kind, FsKind::directory) << path;
  }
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
      FsAt at;
      ASSERT_EQ(fsHeldAt("w/d" + std::to_string(i) + "/f", at), 1);
      EXPECT_EQ(at.dir->id(), idOf("w/d" + std::to_string(i)));
    }
  }
  EXPECT_LE(openDescriptors() - before, static_cast<int>(fsHeldBelowKept));
}

}  // namespace
