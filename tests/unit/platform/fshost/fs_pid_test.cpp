#include "platform/fshost/fs_pid.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "fs_test_dir.h"

namespace {

using Pid = FsTestDir;

std::string pidText() { return std::to_string(getpid()) + "\n"; }

struct stat lstatOf(const char* path) {
  struct stat st{};
  lstat(path, &st);
  return st;
}

TEST_F(Pid, WritesPidAndNewlineThenRemovesIt) {
  write_pid();
  EXPECT_EQ(readFile("pid"), pidText());
  unlink_pid();
  EXPECT_FALSE(exists("pid"));
}

// A regular file at "pid" is replaced as a whole: its other name keeps the
// bytes it had, and the new file takes the old one's mode.
TEST_F(Pid, AnotherNameOfTheFileThereKeepsItsBytes) {
  writeFile("notes", "the user's notes\n");
  ASSERT_EQ(chmod("notes", 0640), 0);
  ASSERT_EQ(link("notes", "pid"), 0);
  write_pid();
  EXPECT_EQ(readFile("pid"), pidText());
  EXPECT_EQ(readFile("notes"), "the user's notes\n");
  EXPECT_EQ(lstatOf("pid").st_mode & 07777, 0640u);
  EXPECT_EQ(lstatOf("pid").st_nlink, 1u);
}

// At the end "pid" goes only while it is the file written: one put there
// since stays, and so does whatever stood there when nothing was written.
TEST_F(Pid, RemovesOnlyTheFileItMade) {
  unlink_pid();
  write_pid();
  ASSERT_EQ(rename("pid", "moved"), 0);
  writeFile("pid", "someone else's\n");
  unlink_pid();
  EXPECT_EQ(readFile("pid"), "someone else's\n");
  EXPECT_EQ(readFile("moved"), pidText());
}

// Anything at "pid" the program may not replace is refused at once with the
// node's line and the reason, left as it was, and not removed at the end.
TEST_F(Pid, RefusesWhatItMayNotReplaceAndLeavesIt) {
  struct Case {
    const char* kind;
    std::function<bool()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"directory", [] { return mkdir("pid", 0777) == 0; }, "not a regular file"},
      {"link", [] { writeFile("victim", "precious"); return symlink("victim", "pid") == 0; },
       "a symbolic link, not followed"},
      {"dangling link", [] { return symlink("nowhere", "pid") == 0; }, "a symbolic link, not followed"},
      {"fifo", [] { return mkfifo("pid", 0666) == 0; }, "not a regular file"},
      {"read-only file", [] { writeFile("pid", "kept\n"); return chmod("pid", 0444) == 0; },
       "its owner may not write it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(c.make());
    const struct stat before = lstatOf("pid");
    testing::internal::CaptureStderr();
    write_pid();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Cannot write pid\npid: ") + c.reason + "\n");
    EXPECT_FALSE(pid_write_failed()) << "a refusal of what stands there is no failure of the host's";
    unlink_pid();
    const struct stat after = lstatOf("pid");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    std::filesystem::remove_all("pid");
  }
  EXPECT_EQ(readFile("victim"), "precious");
}

}  // namespace
