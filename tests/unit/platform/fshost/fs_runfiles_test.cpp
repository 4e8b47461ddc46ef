#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs_test_dir.h"
#include "platform/fshost/fs_runfiles.h"

namespace {

// A name resolved to its place: a final link refused or naming nothing is
// still a place, which the resolution's code tells apart.
[[maybe_unused]] bool resolvedAt(const std::string& name, FsLinks links, FsTarget& target) {
  const int rc = fsResolveTarget(name, links, target);
  return rc == 0 || (rc == FS_ENOTREG && target.resolved());
}

// The role of the run's file a name reaches, the look having gone through.
const char* roleOf(const char* name) {
  const char* role = nullptr;
  EXPECT_EQ(fsRunFileRole(name, role), 0) << name;
  return role;
}

// A name as a writer resolves it, its final link followed.
FsTarget at(const char* path) {
  FsTarget target;
  EXPECT_TRUE(resolvedAt(path, FsLinks::follow, target));
  return target;
}

class RunFiles : public FsTestDir {
 protected:
  void SetUp() override {
    FsTestDir::SetUp();
    fsRunFilesClear();
  }
  void TearDown() override {
    fsRunFilesClear();
    FsTestDir::TearDown();
  }
};

// A file of the run is found whatever name or link leads to it; a name not
// made yet by its path; a character device is nobody's file.
TEST_F(RunFiles, EveryNameOfARunFileHasItsRole) {
  writeFile("in.tar", "input");
  writeFile("other.tar", "input");
  ASSERT_EQ(::mkdir("d", 0777), 0);
  ASSERT_EQ(::symlink("in.tar", "link"), 0);
  ASSERT_EQ(::link("in.tar", "d/hard"), 0);
  fsRunFileAdd("in.tar", "the input database");
  fsRunFileAdd("new.log", "the logfile");
  fsRunFileAdd("/dev/null", "the logfile");
  const struct {
    const char* name;
    const char* role;
  } rows[] = {
      {"in.tar", "the input database"},   {"./in.tar", "the input database"}, {"link", "the input database"},
      {"d/hard", "the input database"},   {"d/../in.tar", "the input database"},
      {"new.log", "the logfile"},         {"d/../new.log", "the logfile"},    {"other.tar", nullptr},
      {"d/new.log", nullptr},             {"/dev/null", nullptr},
  };
  for (const auto& row : rows) {
    const char* role = roleOf(row.name);
    EXPECT_STREQ(role != nullptr ? role : "none", row.role != nullptr ? row.role : "none") << row.name;
  }
}

// A link to a file of the run that does not exist yet stands for that file,
// whatever its own name; so does an entry the safe tree is about to make in
// the run file's directory, found by its name without any look at the disk.
TEST_F(RunFiles, ANameThatDoesNotExistYet) {
  ASSERT_EQ(::mkdir("d", 0777), 0);
  ASSERT_EQ(::symlink("o.tar", "lo.log"), 0);
  ASSERT_EQ(::symlink("d", "ld"), 0);
  fsRunFileAdd("o.tar", "the output database");
  fsRunFileAdd("ld/t.log", "the logfile");
  EXPECT_STREQ(roleOf("lo.log"), "the output database");
  EXPECT_STREQ(roleOf("d/t.log"), "the logfile");
  FsDirRef here, inD;
  ASSERT_EQ(FsDir::open(".", here), 0);
  ASSERT_EQ(FsDir::open("d", inD), 0);
  EXPECT_STREQ(fsRunFileNamed(*here, "o.tar"), "the output database");
  EXPECT_STREQ(fsRunFileNamed(*inD, "t.log"), "the logfile");
  EXPECT_EQ(fsRunFileNamed(*inD, "o.tar"), nullptr);
  EXPECT_EQ(fsRunFileNamed(*here, "t.log"), nullptr);
}

// The role fsRunFileBeneath finds, its look having gone through.
const char* roleBeneath(const FsTarget& dir) {
  const char* role = nullptr;
  EXPECT_EQ(fsRunFileBeneath(dir, role), 0);
  return role;
}

// Every file beneath a directory of the run; and a directory about to be
// emptied that holds a run's file, or lies in a directory of the run.
TEST_F(RunFiles, DirectoriesOfTheRun) {
  ASSERT_EQ(::mkdir("box", 0777), 0);
  ASSERT_EQ(::mkdir("box/dm", 0777), 0);
  writeFile("box/dm/T", "table");
  ASSERT_EQ(::mkdir("xml", 0777), 0);
  ASSERT_EQ(::symlink("box/dm", "intobox"), 0);
  fsRunTreeAdd("box", "a file of the open container");
  EXPECT_STREQ(roleOf("box/dm/T"), "a file of the open container");
  EXPECT_STREQ(roleOf("box/dm/new"), "a file of the open container");
  EXPECT_STREQ(roleOf("intobox/T"), "a file of the open container");
  EXPECT_EQ(roleOf("boxed"), nullptr);
  EXPECT_EQ(roleBeneath(at("xml")), nullptr);
  EXPECT_STREQ(roleBeneath(at("intobox")), "a file of the open container");
  EXPECT_STREQ(roleBeneath(at(".")), "a file of the open container");
  writeFile("xml/run.log", "log");
  fsRunFileAdd("xml/run.log", "the logfile");
  EXPECT_STREQ(roleBeneath(at("xml")), "the logfile");
}

// A directory about to be emptied holds a run's file by identity too: a hard
// link at any depth; a symbolic link, which the emptying leaves, does not.
TEST_F(RunFiles, ADirectoryHoldingAHardLinkOfARunFile) {
  writeFile("in.tar", "input");
  fsRunFileAdd("in.tar", "the input database");
  ASSERT_EQ(::mkdir("xml", 0777), 0);
  ASSERT_EQ(::mkdir("xml/data", 0777), 0);
  writeFile("xml/data/T", "old export");
  ASSERT_EQ(::symlink("../../in.tar", "xml/data/link"), 0);
  EXPECT_EQ(roleBeneath(at("xml")), nullptr);
  ASSERT_EQ(::link("in.tar", "xml/data/hard"), 0);
  EXPECT_STREQ(roleBeneath(at("xml")), "the input database");
}

}  // namespace
