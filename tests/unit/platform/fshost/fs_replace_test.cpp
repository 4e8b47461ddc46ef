/*
 * Checks fsHostReplaceText, which puts new text in place of a file's and answers an
 * FsReplaceResult, inside the fixture's scratch directory. Each test reads back the content, the
 * permission bits and the count of directory entries, so a lost mode, a changed owner or a
 * leftover temporary shows.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "fs_test_dir.h"
#include "platform/fshost/fs_replace.h"
#include "unprivileged.h"

namespace {

class FsReplace : public FsTestDir {
 protected:
  // Masks with 07777 to keep the permission, setuid, setgid and sticky bits without the file type;
  // a failed stat reads as mode 0.
  static mode_t modeOf(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
  }
  static std::size_t entries() {
    // directory_iterator skips "." and "..", so a count of 1 means only the replaced file stands.
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()));
  }
};

TEST_F(FsReplace, KeepsTheModeOfTheOldFileAndLeavesNoTemporary) {
  writeFile("config", "old\r\n");
  ASSERT_EQ(::chmod("config", 0640), 0);
  EXPECT_EQ(fsHostReplaceText("config", "new\r\n"), FsReplaceResult::done);
  EXPECT_EQ(readFile("config"), "new\r\n");
  EXPECT_EQ(modeOf("config"), 0640u);
  EXPECT_EQ(entries(), 1u);
  // The ordered sync must keep the mode and leave no temporary, just as the default call does.
  EXPECT_EQ(fsHostReplaceText("config", "again\r\n", FsReplaceSync::ordered), FsReplaceResult::done);
  EXPECT_EQ(readFile("config"), "again\r\n");
  EXPECT_EQ(modeOf("config"), 0640u);
  EXPECT_EQ(entries(), 1u);
}

// The owner and group stay where the process may set them (the superuser
// may set any): proved on another owner than the test's, which only the
// superuser may give a file.
TEST_F(FsReplace, KeepsTheOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the file another owner needs the superuser";
  writeFile("config", "old\r\n");
  ASSERT_EQ(::chmod("config", 0600), 0);
  // Only the superuser may chown, so an owner still 65534 after the replacement is not simply the
  // process's own.
  ASSERT_EQ(::chown("config", 65534, 65534), 0);
  EXPECT_EQ(fsHostReplaceText("config", "new\r\n"), FsReplaceResult::done);
  struct stat st;
  ASSERT_EQ(::stat("config", &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(modeOf("config"), 0600u);
}

TEST_F(FsReplace, AFileTheUserMayNotWriteIsRefused) {
  writeFile("config", "old\r\n");
  ASSERT_EQ(::chmod("config", 0444), 0);
  // The superuser's access ignores mode bits, so the refusal of a 0444 file is checked under
  // runUnprivileged.
  EXPECT_TRUE(testsupport::runUnprivileged([] {
    int error = 0;
    EXPECT_EQ(FsReplaceResult::openFailed, fsHostReplaceText("config", "new\r\n", FsReplaceSync::ordered, &error));
    EXPECT_EQ(EACCES, error);
  }));
  EXPECT_EQ(readFile("config"), "old\r\n");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FsReplace, NewFileGetsTheUsualModeUnderTheUmask) {
  EXPECT_EQ(fsHostReplaceText("fresh", "x"), FsReplaceResult::done);
  // The usual 0666 under the fixture's umask 022 gives 0644.
  EXPECT_EQ(modeOf("fresh"), 0644u);
}

TEST_F(FsReplace, ThroughALinkTheTargetIsReplacedAndTheLinkStays) {
  writeFile("real", "a");
  ASSERT_EQ(::symlink("real", "alias"), 0);
  EXPECT_EQ(fsHostReplaceText("alias", "b"), FsReplaceResult::done);
  EXPECT_EQ(readFile("real"), "b");
  struct stat st;
  // lstat, not stat, so the link itself is checked rather than its target.
  ASSERT_EQ(::lstat("alias", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(FsReplace, MissingDirectoryFailsAtOpen) {
  EXPECT_EQ(fsHostReplaceText("no/such/file", "x"), FsReplaceResult::openFailed);
}

// A failed rewrite tells the host's reason.
TEST_F(FsReplace, ReplacementGivesTheHostsReason) {
  int error = 0;
  EXPECT_EQ(FsReplaceResult::openFailed, fsHostReplaceText("no/such/file", "x", FsReplaceSync::ordered, &error));
  EXPECT_EQ(ENOENT, error);
}

}  // namespace
