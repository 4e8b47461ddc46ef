// Copies by link and the break of a link before the first change through
// either name: whatever writes through one name, the other keeps its bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/fsapi/File.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_links.h"
#include "platform/fshost/fs_target.h"
#include "platform/fsapi/fsapi.h"
#include "unit/platform/fshost/fs_test_dir.h"

namespace {

class FsLinks : public FsTestDir {
 protected:
  // "a" holds "original" and "b" is its copy by link.
  void linkedPair() {
    writeFile("a", "original");
    ASSERT_EQ(1, fsLinkCopy("a", "b"));
    EXPECT_EQ("original", readFile("b"));
  }
  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

int writeThrough(const char* name, unsigned options, const char* text) {
  const int fd = FSopen(name, options, 0666);
  if (fd < 0) return fd;
  const int n = FSwrite(fd, text, static_cast<int>(std::strlen(text)));
  EXPECT_EQ(1, FSclose(fd));
  return n;
}

struct WriterCase {
  const char* what;
  int (*write)(const char* name);
  const char* after;  // the written name's bytes
};

const WriterCase writers[] = {
    {"write in place", [](const char* n) { return writeThrough(n, FS_O_RDWR, "NEW"); }, "NEWginal"},
    {"append", [](const char* n) { return writeThrough(n, FS_O_WRONLY | FS_O_APPEND, "+"); }, "original+"},
    {"truncating open", [](const char* n) { return writeThrough(n, FS_O_WRONLY | FS_O_TRUNC, "t"); }, "t"},
    {"create option", [](const char* n) { return writeThrough(n, FS_O_RDWR | FS_O_CREAT, "c"); }, "c"},
    {"FScreate",
     [](const char* n) {
       const int fd = FScreate(n, 0666);
       EXPECT_EQ(1, FSclose(fd));
       return fd;
     },
     ""},
    {"file copy",
     [](const char* n) {
       std::ofstream("src", std::ios::binary) << "copied";
       return FsFile::copy("src", n) ? 1 : -1;
     },
     "copied"},
};

TEST_F(FsLinks, AWriteThroughOneNameLeavesTheOtherAsItWas) {
  for (const WriterCase& c : writers) {
    for (const char* through : {"a", "b"}) {
      SCOPED_TRACE(std::string(c.what) + " through " + through);
      std::filesystem::remove("a");
      std::filesystem::remove("b");
      linkedPair();
      EXPECT_GE(c.write(through), 0);
      const char* other = through[0] == 'a' ? "b" : "a";
      EXPECT_EQ("original", readFile(other));
      EXPECT_EQ(c.after, readFile(through));
      struct stat st;
      ASSERT_EQ(0, ::stat(through, &st));
      EXPECT_EQ(1u, st.st_nlink);
      EXPECT_EQ(0644u, st.st_mode & 07777);
    }
  }
}

// Whatever look at the written name the host refuses, a truncation through
// it never reaches the other name's bytes: the write goes through a file of
// its own, or fails.
TEST_F(FsLinks, ARefusedLookNeverLetsATruncationThroughTheOtherName) {
  static int looks = 0;
  static int failing = 0;
  int (*const own)(const FsAt&) = fsHostLookFault;
  for (failing = 1;; ++failing) {
    SCOPED_TRACE("look " + std::to_string(failing) + " refused");
    std::filesystem::remove("a");
    std::filesystem::remove("b");
    linkedPair();
    looks = 0;
    fsHostLookFault = [](const FsAt& at) { return at.name == "b" && ++looks == failing ? -EIO : 0; };
    const int written = writeThrough("b", FS_O_WRONLY | FS_O_TRUNC, "t");
    fsHostLookFault = own;
    EXPECT_EQ("original", readFile("a"));
    if (written >= 0) {
      EXPECT_EQ("t", readFile("b"));
    }
    if (looks < failing) break;
  }
  EXPECT_GT(failing, 1) << "no look at the name came";
}

// A descriptor open by the written name reads the new file; one open by the
// other name still reads the old bytes.
TEST_F(FsLinks, OpenDescriptorsFollowTheirName) {
  linkedPair();
  const int readB = FSopen("b", FS_O_RDONLY, 0);
  const int readA = FSopen("a", FS_O_RDONLY, 0);
  ASSERT_GE(readB, 0);
  ASSERT_GE(readA, 0);
  char byte = 0;
  ASSERT_EQ(1, FSread(readB, &byte, 1));
  EXPECT_EQ(4, writeThrough("b", FS_O_RDWR, "XYZW"));
  char rest[16] = {};
  EXPECT_EQ(7, FSread(readB, rest, sizeof rest));  // the offset moved with it
  EXPECT_EQ(std::string("YZWinal"), rest);
  char old[16] = {};
  EXPECT_EQ(8, FSread(readA, old, sizeof old));
  EXPECT_EQ(std::string("original"), old);
  EXPECT_EQ(1, FSclose(readA));
  EXPECT_EQ(1, FSclose(readB));
}

// Forgetting the linked files is for a caller that removed them: a pair
// forgotten while both names stay is written through both. A link made
// afterwards is broken as before.
TEST_F(FsLinks, ForgottenLinksAreNotBrokenButNewOnesAre) {
  writeFile("a", "original");
  ASSERT_EQ(1, FSlink("a", "b"));
  fsForgetLinkedFiles();
  EXPECT_EQ(3, writeThrough("a", FS_O_RDWR, "NEW"));
  EXPECT_EQ("NEWginal", readFile("b"));
  std::filesystem::remove("a");
  std::filesystem::remove("b");
  writeFile("a", "original");
  ASSERT_EQ(1, FSlink("a", "b"));
  EXPECT_EQ(3, writeThrough("a", FS_O_RDWR, "NEW"));
  EXPECT_EQ("original", readFile("b"));
  EXPECT_EQ("NEWginal", readFile("a"));
}

// Where linking fails the copy by link answers the error and makes nothing.
TEST_F(FsLinks, AFailingLinkMakesNothing) {
  auto* saved = fsHostLinkFile;
  fsHostLinkFile = [](const FsTarget&, const FsTarget&) {
    errno = EXDEV;
    return -1;
  };
  writeFile("a", "original");
  EXPECT_EQ(-18, fsLinkCopy("a", "b"));
  fsHostLinkFile = saved;
  EXPECT_FALSE(std::filesystem::exists("b"));
}

// A file whose mode a new file would not get is not linked: a byte copy
// keeps the usual mode.
TEST_F(FsLinks, AnUnusualModeIsNotShared) {
  writeFile("a", "original");
  ASSERT_EQ(0, ::chmod("a", 0600));
  if (fsLinkCopy("a", "b") == 1) {
    struct stat st;
    ASSERT_EQ(0, ::stat("b", &st));
    EXPECT_EQ(1u, st.st_nlink);  // a clone of its own
  }
  struct stat st;
  ASSERT_EQ(0, ::stat("a", &st));
  EXPECT_EQ(1u, st.st_nlink);
}

}  // namespace
