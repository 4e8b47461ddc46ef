#include "platform/fshost/fs_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fs_test_dir.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_error_text.h"

namespace {

// A name resolved to its place: a final link refused or naming nothing is
// still a place, which the resolution's code tells apart.
[[maybe_unused]] bool resolvedAt(const std::string& name, FsLinks links, FsTarget& target) {
  const int rc = fsResolveTarget(name, links, target);
  return rc == 0 || (rc == FS_ENOTREG && target.resolved());
}

class Target : public FsTestDir {
 protected:
  void SetUp() override {
    FsTestDir::SetUp();
    writeFile("f", "file");
    writeFile("ro", "read-only");
    ASSERT_EQ(::chmod("ro", 0444), 0);
    ASSERT_EQ(::mkdir("d", 0777), 0);
    ASSERT_EQ(::mkdir("sub", 0777), 0);
    ASSERT_EQ(::mkfifo("fifo", 0666), 0);
    ASSERT_EQ(::link("f", "d/hard"), 0);
    ASSERT_EQ(::symlink("f", "lf"), 0);
    ASSERT_EQ(::symlink("../f", "sub/up"), 0);      // relative to the link's own directory
    ASSERT_EQ(::symlink("d", "ld"), 0);
    ASSERT_EQ(::symlink("new", "dangling"), 0);
    ASSERT_EQ(::symlink("loop2", "loop1"), 0);
    ASSERT_EQ(::symlink("loop1", "loop2"), 0);
  }

  static FsFileId idOf(const char* path, bool link = false) {
    struct stat st;
    return (link ? ::lstat(path, &st) : ::stat(path, &st)) == 0 ? fsFileIdOf(st) : FsFileId{};
  }
};

// Each kind of thing at a name, followed through links or not: what the gate
// answers and what it resolves the name to.
TEST_F(Target, EveryKindAtAName) {
  const struct {
    const char* path;
    FsLinks links;
    int rc;
    FsKind kind;
    const char* directory;  // the directory that holds the final name
    const char* name;
    const char* file;  // what stands there, by identity
  } rows[] = {
      {"f", FsLinks::follow, 0, FsKind::regular, ".", "f", "f"},
      {"./f", FsLinks::refuse, 0, FsKind::regular, ".", "f", "f"},
      {"d/../f", FsLinks::follow, 0, FsKind::regular, ".", "f", "f"},
      {"lf", FsLinks::follow, 0, FsKind::regular, ".", "f", "f"},
      {"lf", FsLinks::refuse, FS_ENOTREG, FsKind::symlink, ".", "lf", "lf"},
      {"lf", FsLinks::keep, 0, FsKind::symlink, ".", "lf", "lf"},
      {"sub/up", FsLinks::follow, 0, FsKind::regular, ".", "f", "f"},
      {"new", FsLinks::follow, 0, FsKind::missing, ".", "new", nullptr},
      {"ld/new", FsLinks::follow, 0, FsKind::missing, "d", "new", nullptr},
      {"ld/new", FsLinks::refuse, 0, FsKind::missing, "d", "new", nullptr},
      {"dangling", FsLinks::follow, FS_ENOTREG, FsKind::missing, ".", "new", nullptr},
      {"loop1", FsLinks::follow, -ELOOP, FsKind::missing, nullptr, nullptr, nullptr},
      {"nodir/new", FsLinks::follow, -ENOENT, FsKind::missing, nullptr, nullptr, nullptr},
      {"f/new", FsLinks::follow, -ENOTDIR, FsKind::missing, nullptr, nullptr, nullptr},
      {"d", FsLinks::follow, 0, FsKind::directory, ".", "d", "d"},
      {"ld", FsLinks::follow, 0, FsKind::directory, ".", "d", "d"},
      {"ld/", FsLinks::refuse, 0, FsKind::directory, ".", "d", "d"},
      {"d/", FsLinks::follow, 0, FsKind::directory, ".", "d", "d"},
      {"fifo", FsLinks::follow, 0, FsKind::other, ".", "fifo", "fifo"},
  };
  for (const auto& row : rows) {
    FsTarget target;
    EXPECT_EQ(fsResolveTarget(row.path, row.links, target), row.rc) << row.path;
    if (row.directory == nullptr) continue;
    EXPECT_EQ(target.kind, row.kind) << row.path;
    EXPECT_EQ(target.directory, idOf(row.directory)) << row.path;
    EXPECT_EQ(target.name, row.name) << row.path;
    EXPECT_EQ(target.file, row.file != nullptr ? idOf(row.file, row.kind == FsKind::symlink) : FsFileId{}) << row.path;
  }
}

// Two names reach one file by the file where one stands, by the directory and
// the name where none does yet: never by their spelling.
TEST_F(Target, NamesThatReachOneFile) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } rows[] = {
      {"f", "d/hard", true},   {"f", "lf", true},         {"f", "sub/up", true},     {"new", "./new", true},
      {"new", "d/../new", true}, {"d/new", "ld/new", true}, {"dangling", "new", true}, {"f", "new", false},
      {"d/new", "new", false}, {"f", "ro", false},
  };
  for (const auto& row : rows) {
    FsTarget a, b;
    EXPECT_TRUE(resolvedAt(row.a, FsLinks::follow, a));
    EXPECT_TRUE(resolvedAt(row.b, FsLinks::follow, b));
    EXPECT_EQ(a.reaches(b), row.same) << row.a << " " << row.b;
    EXPECT_EQ(b.reaches(a), row.same) << row.b << " " << row.a;
  }
}

// A name made after it was resolved is still that name, and the same file
// once it stands there.
TEST_F(Target, ANameResolvedBeforeItsFileIsMade) {
  FsTarget log, later;
  ASSERT_EQ(fsResolveTarget("run.log", FsLinks::follow, log), 0);
  writeFile("run.log", "made since");
  ASSERT_EQ(::link("run.log", "d/again"), 0);
  ASSERT_EQ(fsResolveTarget("d/again", FsLinks::follow, later), 0);
  EXPECT_FALSE(log.reaches(later));
  FsTarget now;
  ASSERT_EQ(fsTargetNow(log, now), 0);
  EXPECT_TRUE(now.reaches(later));
}

// Who may write what: a read-only file is refused whoever runs, anything but
// a regular file too, a character device where devices are written as they are.
TEST_F(Target, WhatAWriterMayWrite) {
  const struct {
    const char* path;
    FsWriteWay way;
    bool devicesToo;
    int rc;
  } rows[] = {
      {"f", FsWriteWay::inPlace, false, 0},          {"f", FsWriteWay::replacing, false, 0},
      {"new", FsWriteWay::replacing, false, 0},      {"ro", FsWriteWay::inPlace, true, -EACCES},
      {"ro", FsWriteWay::replacing, false, -EACCES}, {"d", FsWriteWay::inPlace, true, FS_ENOTREG},
      {"fifo", FsWriteWay::inPlace, true, FS_ENOTREG},
  };
  for (const auto& row : rows) {
    FsTarget target;
    ASSERT_EQ(fsResolveTarget(row.path, FsLinks::follow, target), 0) << row.path;
    EXPECT_EQ(fsTargetWritable(target, row.way, row.devicesToo), row.rc) << row.path;
  }
  if (!testsupport::makeDevice("null", 1, 3)) GTEST_SKIP() << "no device of the test's own";
  FsTarget device, other;
  ASSERT_EQ(fsResolveTarget("null", FsLinks::follow, device), 0);
  EXPECT_EQ(fsTargetWritable(device, FsWriteWay::inPlace, true), 0);
  EXPECT_EQ(fsTargetWritable(device, FsWriteWay::replacing, false), FS_ENOTREG);
  ASSERT_EQ(fsResolveTarget("./null", FsLinks::follow, other), 0);
  EXPECT_FALSE(device.reaches(other)) << "a device is nobody's file";
}

// Every "no" the gate answers for a name is a refusal of the file layer's
// (fsIsRefusal), the same code as the file API hands it on; a failure of the
// host while it looks (a code of the host's own, 0, one nobody listed) is no
// refusal, whatever the call.
TEST_F(Target, TheGatesJudgementsAreRefusalsTheHostsFailuresAreNot) {
  const std::string tooLong(300, 'n');
  const struct {
    const char* path;
    FsLinks links;
    bool writing;  // the answer of fsTargetWritable, else the resolution's
  } judged[] = {
      {"lf", FsLinks::refuse, false},        {"dangling", FsLinks::follow, false},
      {"loop1", FsLinks::follow, false},     {"nodir/new", FsLinks::follow, false},
      {"f/new", FsLinks::follow, false},     {tooLong.c_str(), FsLinks::follow, false},
      {"ro", FsLinks::follow, true},         {"fifo", FsLinks::follow, true},
      {"d", FsLinks::follow, true},
  };
  for (const auto& row : judged) {
    FsTarget target;
    int rc = fsResolveTarget(row.path, row.links, target);
    if (row.writing) {
      ASSERT_EQ(rc, 0) << row.path;
      rc = fsTargetWritable(target, FsWriteWay::replacing);
    }
    ASSERT_NE(rc, 0) << row.path;
    EXPECT_TRUE(fsIsRefusal(rc)) << row.path << ": " << fsErrorText(rc);
    EXPECT_TRUE(fsIsRefusal(fsNodeCode(rc))) << row.path << " as the file API's code";
  }
  EXPECT_TRUE(fsIsRefusal(fsNodeCode(-EPERM))) << "a sticky directory's name another user's";
  for (const int failure : {0, 1, -EIO, -ESTALE, -ENOMEM, -EMFILE, -ENFILE, -EINTR, -EROFS, -ENOSPC, -EEXIST,
                            -EINVAL, -EBADF, -ENOSYS, -4000}) {
    EXPECT_FALSE(fsIsRefusal(failure)) << failure;
    EXPECT_FALSE(fsIsRefusal(fsNodeCode(failure))) << failure << " as the file API's code";
  }
}

// An entry of a directory open by descriptor, as an archive's extraction
// sees it: never through a link.
TEST_F(Target, AnEntryOfAnOpenDirectory) {
  FsDirRef dir;
  ASSERT_EQ(FsDir::open("d", dir), 0);
  ASSERT_EQ(::symlink("../f", "d/link"), 0);
  FsTarget hard, link, fresh, named;
  EXPECT_EQ(fsTargetAt(dir, "hard", hard), 0);
  EXPECT_EQ(fsTargetAt(dir, "link", link), 0);
  EXPECT_EQ(fsTargetAt(dir, "fresh", fresh), 0);
  EXPECT_TRUE(resolvedAt("ld/fresh", FsLinks::follow, named));
  FsTarget f;
  EXPECT_TRUE(resolvedAt("f", FsLinks::follow, f));
  EXPECT_TRUE(hard.reaches(f));
  EXPECT_EQ(link.kind, FsKind::symlink);
  EXPECT_FALSE(link.reaches(f));
  EXPECT_TRUE(fresh.reaches(named));
}

// A directory lies within another by identity, whatever links lead to it.
TEST_F(Target, ADirectoryWithinAnother) {
  ASSERT_EQ(::mkdir("d/inner", 0777), 0);
  EXPECT_TRUE(fsHostDirWithin("d/inner", idOf("d")));
  EXPECT_TRUE(fsHostDirWithin("ld/inner", idOf("d")));
  EXPECT_TRUE(fsHostDirWithin("d", idOf("ld")));
  EXPECT_FALSE(fsHostDirWithin("sub", idOf("d")));
  EXPECT_FALSE(fsHostDirWithin("d", FsFileId{}));
}

}  // namespace
