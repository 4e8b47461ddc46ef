// The engine's file proxy: tree walks that leave symbolic links alone, copy
// failures that come back, the container search.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "migr_test_support.h"
#include "migrator/MigrErrors.h"
#include "migrator/MigrFSProxy.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_host.h"
#include "unprivileged.h"

namespace fs = std::filesystem;

namespace {

// Each test runs inside its own scratch directory from ScratchTest, so every relative path below
// lands there and is removed when the test ends.
class MigrFSProxyTest : public mt::ScratchTest {
 protected:
  // Every call returns the same process-wide instance, so any state the proxy keeps carries from
  // one test to the next.
  MigrFSProxy* proxy() { return MigrFSProxy::instance(); }
};

// The link inside the tree points at a directory outside it, by absolute path; deleteDir must
// remove the link entry itself, and reading outside/keep/data back unchanged shows nothing behind
// the link was touched.
TEST_F(MigrFSProxyTest, DeleteDirRemovesALinkNotWhatItPointsTo) {
  fs::create_directories("outside/keep");
  mt::writeText("outside/keep/data", "precious");
  fs::create_directories("tree/sub");
  mt::writeText("tree/sub/file", "x");
  fs::create_directory_symlink(fs::absolute("outside"), "tree/sub/link");
  EXPECT_EQ(0, proxy()->deleteDir("tree"));
  EXPECT_FALSE(fs::exists("tree"));
  EXPECT_EQ("precious", mt::readText("outside/keep/data"));
}

// Depth costs no stack: an archive decides how deep the trees are.
TEST_F(MigrFSProxyTest, TreesAThousandLevelsDeepAreCopiedAndDeleted) {
  // Builds src/d/d/... one mkdir per level, so deep ends as "src" plus 1000 "/d" segments, 2003
  // characters; ASSERT stops the test at the first level that fails.
  std::string deep = "src";
  ASSERT_EQ(0, ::mkdir("src", 0777));
  for (int i = 0; i < 1000; ++i) {
    deep += "/d";
    ASSERT_EQ(0, ::mkdir(deep.c_str(), 0777));
  }
  mt::writeText(deep + "/leaf", "l");
  mt::writeText("src/top", "t");
  EXPECT_EQ(0, proxy()->copyDir("src", "dst"));
  // substr(3) drops the leading "src", so the expected path is "dst" followed by the same 1000
  // levels and the leaf.
  EXPECT_EQ("l", mt::readText("dst" + deep.substr(3) + "/leaf"));
  EXPECT_EQ("t", mt::readText("dst/top"));
  EXPECT_EQ(0, proxy()->deleteDir("src"));
  EXPECT_EQ(0, proxy()->deleteDir("dst"));
  EXPECT_FALSE(fs::exists("src"));
  EXPECT_FALSE(fs::exists("dst"));
}

// Any negative value passes; the exact code is not pinned here.
TEST_F(MigrFSProxyTest, DeleteDirOfAMissingPathGivesTheCode) { EXPECT_LT(proxy()->deleteDir("missing"), 0); }

TEST_F(MigrFSProxyTest, CopyDirCopiesTheTree) {
  ::umask(022);
  fs::create_directories("src/a/b");
  mt::writeText("src/a/b/file", std::string(100000, 'k'));  // more than one copy chunk
  mt::writeText("src/top", "t");
  // dst already exists and holds a file of its own, so copyDir must merge into an existing
  // destination, and dst/extra must survive the copy.
  fs::create_directories("dst");
  mt::writeText("dst/extra", "stays");
  EXPECT_EQ(0, proxy()->copyDir("src", "dst"));
  EXPECT_EQ(std::string(100000, 'k'), mt::readText("dst/a/b/file"));
  EXPECT_EQ("t", mt::readText("dst/top"));
  EXPECT_EQ("stays", mt::readText("dst/extra"));
  EXPECT_EQ(0644u, mt::modeOf("dst/top"));  // 0666 under the umask
}

// The run's trees hold directories and regular files only: a link or a FIFO
// in the source was put there from outside and fails the copy, never
// followed nor left out.
TEST_F(MigrFSProxyTest, CopyDirRefusesALinkOrAFifoInTheSource) {
  // One pass for each kind; the two remove_all calls reset src and dst so the second pass never
  // sees what the first one left.
  for (const char* kind : {"link", "fifo"}) {
    fs::remove_all("src");
    fs::remove_all("dst");
    fs::create_directories("src/a");
    fs::create_directories("dst");
    mt::writeText("src/top", "t");
    if (std::string(kind) == "link") {
      // The relative target "../top" resolves to src/top, a regular file, so the refusal comes
      // from the entry's own type and not from a dangling link.
      fs::create_symlink("../top", "src/a/other");
    } else {
      ASSERT_EQ(0, ::mkfifo("src/a/other", 0644));
    }
    EXPECT_EQ(FS_ENOTREG, proxy()->copyDir("src", "dst")) << kind;
    // symlink_status does not follow links, so a link copied into dst would count as present
    // whatever it points to; neither kind may appear there.
    EXPECT_FALSE(fs::exists(fs::symlink_status("dst/a/other"))) << kind;
  }
}

// A destination already there is replaced by name: a file it shares its
// data with keeps its bytes, whether the copy links or copies bytes.
TEST_F(MigrFSProxyTest, CopyFileReplacesAnExistingDestinationByName) {
  ::umask(022);
  // Each pass runs the copy twice over: with the real fsHostLinkFile, then with a hook that always
  // fails with EXDEV, so the proxy cannot link; the copy must succeed either way.
  for (bool linking : {true, false}) {
    fs::remove_all("case");
    fs::create_directories("case");
    mt::writeText("case/source", "new");
    mt::writeText("case/other", "old");
    // case/dest is a hard link to case/other, so writing through dest in place would change other
    // as well; other still reading "old" shows dest was replaced by name.
    ASSERT_EQ(0, ::link("case/other", "case/dest"));
    // The hook is restored right after the call; the EXPECT macros do not return, so later passes
    // and tests always get the real one back.
    auto* saved = fsHostLinkFile;
    // The comma expression sets errno to EXDEV and then returns -1.
    if (!linking) fsHostLinkFile = [](const FsTarget&, const FsTarget&) { return errno = EXDEV, -1; };
    EXPECT_EQ(0, proxy()->copyFile("case/source", "case/dest")) << linking;
    fsHostLinkFile = saved;
    EXPECT_EQ("new", mt::readText("case/dest")) << linking;
    EXPECT_EQ("old", mt::readText("case/other")) << linking;
  }
}

// The file has mode 0 and the copy runs unprivileged, so the read is refused; the test expects a
// negative result and a first report of type MIGR_ERR_FILE_PROXY with user "MIGR".
TEST_F(MigrFSProxyTest, CopyDirGivesANegativeCodeOverAnUnreadableFile) {
  fs::create_directories("src/a");
  mt::writeText("src/a/secret", "s");
  ::chmod("src/a/secret", 0);
  EXPECT_TRUE(testsupport::runUnprivileged([this] {
    EXPECT_LT(proxy()->copyDir("src", "dst"), 0);
    // ASSERT stops the lambda here, so front() is never read from an empty vector.
    ASSERT_FALSE(mt::reports().empty());
    EXPECT_EQ(MIGR_ERR_FILE_PROXY, mt::reports().front().type);
    EXPECT_EQ("MIGR", mt::reports().front().user);
  }));
}

// The destination's parent is a file: the host's reason names the file.
TEST_F(MigrFSProxyTest, CopyFailuresNameTheFileAndTheHostReason) {
  fs::create_directories("src/a");
  mt::writeText("src/a/data", "d");
  mt::writeText("plain", "p");
  // "plain" is a regular file, so neither plain/dst nor plain/data can be made under it.
  EXPECT_LT(proxy()->copyDir("src", "plain/dst"), 0);
  EXPECT_LT(proxy()->copyFile("src/a/data", "plain/data"), 0);
  // Every report's info is collected and searched, because the count and order of the reports are
  // not pinned; each expected info is the path followed by the host's reason text.
  std::vector<std::string> infos;
  for (const mt::Report& r : mt::reports()) infos.push_back(r.info);
  EXPECT_NE(infos.end(), std::find(infos.begin(), infos.end(), "plain/dst: Not a directory"));
  EXPECT_NE(infos.end(), std::find(infos.begin(), infos.end(), "plain/data: Not a directory"));
}

// Of the three subtrees, only base/two/data holds "dm", so the result is 1 and parent is the
// directory that contains it; "dmprot" matches nothing, so the name is compared whole and not as a
// prefix.
TEST_F(MigrFSProxyTest, FindDirectoryFindsTheParentOfDm) {
  for (const char* dir : {"base/one/x", "base/two/data/dm", "base/three/y"}) fs::create_directories(dir);
  std::string parent;
  ASSERT_EQ(1, proxy()->findDirectory("base", "dm", parent));
  EXPECT_EQ("base/two/data", parent);
  EXPECT_EQ(0, proxy()->findDirectory("base", "dmprot", parent));
}

// The only dm lies under elsewhere and can be reached only through base/a/link; the result 0 shows
// the search does not enter the link.
TEST_F(MigrFSProxyTest, FindDirectoryNeverSearchesThroughALink) {
  fs::create_directories("elsewhere/c/dm");
  fs::create_directories("base/a");
  fs::create_directory_symlink(fs::absolute("elsewhere"), "base/a/link");
  std::string parent;
  EXPECT_EQ(0, proxy()->findDirectory("base", "dm", parent));
}

TEST_F(MigrFSProxyTest, ReadFile) {
  mt::writeText("empty", "");
  mt::writeText("text", "no line end");
  // content starts as "junk", so the empty result below shows readFile replaces its output instead
  // of appending to it.
  std::string content = "junk";
  EXPECT_EQ(0, proxy()->readFile("empty", content));
  EXPECT_EQ("", content);
  EXPECT_EQ(0, proxy()->readFile("text", content));
  EXPECT_EQ("no line end", content);
  EXPECT_LT(proxy()->readFile("missing", content), 0);
}

// A limit: a file of that size is read, a longer one refused unread; the
// limit holds across read chunks.
TEST_F(MigrFSProxyTest, ReadFileWithALimit) {
  // 200 KiB is 204800 bytes; a limit equal to the size reads the whole file, while size - 1 and 0
  // both give FS_EFBIG.
  const std::string big(200 * 1024, 'b');
  mt::writeText("big", big);
  std::string content;
  EXPECT_EQ(0, proxy()->readFile("big", content, big.size()));
  EXPECT_EQ(big, content);
  EXPECT_EQ(FS_EFBIG, proxy()->readFile("big", content, big.size() - 1));
  // content was full after the first read, so "" here shows a refused read clears its output.
  EXPECT_EQ("", content);
  EXPECT_EQ(FS_EFBIG, proxy()->readFile("big", content, 0));
  mt::writeText("empty", "");
  // A limit of 0 still allows an empty file, since its size does not pass the limit.
  EXPECT_EQ(0, proxy()->readFile("empty", content, 0));
}

TEST_F(MigrFSProxyTest, FileExistAndListDirectory) {
  // An empty path reports false.
  EXPECT_FALSE(proxy()->fileExist(""));
  mt::writeText("plain", "p");
  fs::create_directories("dir/sub");
  mt::writeText("dir/f", "f");
  EXPECT_TRUE(proxy()->fileExist("dir"));
  std::vector<std::string> names;
  // Listing a regular file fails with -20, and names is left to the next call.
  EXPECT_EQ(-20, proxy()->listDirectory("plain", names));
  EXPECT_EQ(0, proxy()->listDirectory("dir", names));
  // Sorted first, since the listing order is not fixed; the result holds bare names only, with no
  // "." or "..".
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"f", "sub"}), names);
}

TEST_F(MigrFSProxyTest, CreateWriteAndDeleteFile) {
  ::umask(022);
  // A non-negative result means success; with umask 022, a mode of 0644 means the file was created
  // with 0666.
  EXPECT_GE(proxy()->createFile("made"), 0);
  EXPECT_EQ(0644u, mt::modeOf("made"));
  EXPECT_EQ(0, proxy()->writeFile("made", "abc"));
  EXPECT_EQ("abc", mt::readText("made"));
  EXPECT_LT(proxy()->writeFile("never", "abc"), 0);  // no create
  EXPECT_FALSE(fs::exists("never"));
  // deleteFile and createDir return 1 on success, not 0; 0755 under umask 022 means the directory
  // was made with 0777.
  EXPECT_EQ(1, proxy()->deleteFile("made"));
  EXPECT_EQ(1, proxy()->createDir("newdir"));
  EXPECT_EQ(0755u, mt::modeOf("newdir"));
}

}  // namespace
