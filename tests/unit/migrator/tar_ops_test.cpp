// The octal fields, header checks and the operations the tool's flow never
// calls: directory chores, untarSimple, and the class-level allocation while
// no storage is installed. Fatal paths run in a child process.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "migrator/tarCmd.h"
#include "migrator/tarCtxt.h"
#include "migrator/tarHdr.h"
#include "migrator/tarUntarCtxt.h"
#include "migrator/tarUtils.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_walk.h"
#include "unit/migrator/tar_test_support.h"

namespace {

using tt::makeDirs;
using tt::writeFile;

class TarOps : public tt::TarTest {};

// The child's wait status.
int inChild(const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// convertToOctal writes width - 1 bytes: the digits right-aligned behind blanks, then a trailing
// blank. A value too wide keeps only its low digits, so 01234567 becomes "234567", and -1 fills
// the field with 7s.
TEST(TarOctal, FieldsAreBlankFilledAndRightAligned) {
  struct Case {
    long value;
    int width;
    const char* text;  // the first width - 1 bytes
  } cases[] = {
      {0, 8, "     0 "},     {0100644, 8, "100644 "},  {040755, 8, " 40755 "},
      {01234567, 8, "234567 "}, {-1, 8, "777777 "},     {5, 13, "          5 "},
      {077777777777, 13, "77777777777 "},
  };
  for (const Case& c : cases) {
    char field[16];
    std::memset(field, 'X', sizeof field);
    C_tarUtils::convertToOctal(c.value, c.width, field);
    EXPECT_EQ(std::string(c.text), std::string(field, static_cast<std::size_t>(c.width - 1))) << c.value;
    EXPECT_EQ('X', field[c.width - 1]) << "the last position is not written";
  }
}

// Leading blanks are skipped, and digits are read until a NUL, a blank or the end of the width. A
// field of blanks only, a non-octal character or a leading 0x80 byte gives -1, while all NULs give
// 0. Where a string is one byte shorter than the width, the last byte read is the std::string
// terminator.
TEST(TarOctal, DecodingStopsAtNulOrBlank) {
  struct Case {
    std::string field;
    int width;
    long value;
  } cases[] = {
      {"   644 \0", 8, 0644},
      {std::string("0000644\0", 8), 8, 0644},
      {std::string("00000001000\0", 12), 13, 01000},
      {"          0 ", 13, 0},
      {"        ", 8, -1},                       // white space only
      {std::string("\0\0\0\0\0\0\0\0", 8), 8, 0},
      {"12x4    ", 8, -1},
      {std::string("\x80\0\0\0\0\0\0\x01", 8), 8, -1},  // base-256
      {"77777777", 8, 077777777},              // the width used up
      {"  8     ", 8, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, C_tarUtils::convertFromOctal(c.width, c.field.data())) << c.field;
}

TEST(TarHeader, CheckClassifiesRecords) {
  std::string valid = tt::fileEntry("f", "").substr(0, 512);
  std::string zeroButChecksum(512, '\0');
  // The checksum counts the checksum field as eight blanks, so an otherwise zero record sums to 8
  // * 32 = 256, which is octal 000400.
  zeroButChecksum.replace(148, 8, "000400\0 ", 8);
  std::string onlyName(512, '\0');
  onlyName[0] = 'x';
  std::string bad = valid;
  // Changing one name byte makes the stored checksum wrong.
  bad[0] = 'g';
  EXPECT_EQ(C_tarHdr::HDR_VALID, C_tarHdr::checkHdr(valid.data()));
  EXPECT_EQ(C_tarHdr::END_OF_TAR, C_tarHdr::checkHdr(std::string(512, '\0').data()));
  EXPECT_EQ(C_tarHdr::END_OF_TAR, C_tarHdr::checkHdr(onlyName.data()));
  EXPECT_EQ(C_tarHdr::ZERO_RECORD, C_tarHdr::checkHdr(zeroButChecksum.data()));
  EXPECT_EQ(C_tarHdr::HEADER_FAILURE, C_tarHdr::checkHdr(bad.data()));
}

// normaliseName strips leading slashes and "." components and collapses doubled slashes. It
// rejects an empty name and any ".." component, but "..b" counts as an ordinary name. The relative
// result is compared only for names that pass.
TEST(TarHeader, NamesAreMadeRelative) {
  struct Case {
    const char* name;
    bool safe;
    const char* relative;
  } cases[] = {
      {"a/b", true, "a/b"},     {"/abs/x", true, "abs/x"}, {"./a/./b/", true, "a/b"}, {"./", true, ""},
      {".", true, ""},          {"/", true, ""},           {"a//b", true, "a/b"},     {"..", false, ""},
      {"../x", false, ""},      {"a/../b", false, ""},     {"", false, ""},           {"a/..b", true, "a/..b"},
  };
  for (const Case& c : cases) {
    std::string rel;
    EXPECT_EQ(c.safe, C_tarHdr::normaliseName(c.name, rel)) << c.name;
    if (c.safe) {
      EXPECT_EQ(c.relative, rel) << c.name;
    }
  }
}

TEST_F(TarOps, IsDirEmptyIgnoresDotNames) {
  makeDirs("empty");
  makeDirs("dots/.hidden");
  writeFile("dots/.f", "");
  makeDirs("full");
  writeFile("full/a", "");
  EXPECT_EQ(1, C_tarUtils::isDirEmpty("empty"));
  EXPECT_EQ(1, C_tarUtils::isDirEmpty("dots"));
  EXPECT_EQ(0, C_tarUtils::isDirEmpty("full"));
  // A missing directory counts as empty.
  EXPECT_EQ(1, C_tarUtils::isDirEmpty("missing"));
}

// A listing the host fails is no emptiness: the code comes back, whether the
// directory holds entries or none.
TEST_F(TarOps, IsDirEmptyOfAListingTheHostFailsIsItsCode) {
  makeDirs("empty");
  makeDirs("full");
  writeFile("full/a", "");
  // The host's listing hook is saved and replaced by one that fails every listing with EIO. It is
  // restored afterwards so that later cases list normally.
  const auto hostOwn = fsHostListingFault;
  fsHostListingFault = [](const FsDir&, std::size_t) { return -EIO; };
  EXPECT_EQ(FS_EIO, C_tarUtils::isDirEmpty("empty"));
  EXPECT_EQ(FS_EIO, C_tarUtils::isDirEmpty("full"));
  fsHostListingFault = hostOwn;
}

TEST_F(TarOps, ClearDirRemovesLinksNotTheirTargets) {
  makeDirs("outside/keep");
  writeFile("outside/file", "keep");
  makeDirs("D/sub/deeper");
  writeFile("D/f", "f");
  writeFile("D/sub/deeper/g", "g");
  writeFile("D/.dot", "stays");
  // The links point outside D, so the case shows that clearDir removes a link without following it
  // to its target.
  ASSERT_EQ(0, symlink("../outside", "D/link"));
  ASSERT_EQ(0, symlink("../../outside", "D/sub/link"));

  EXPECT_EQ(0, C_tarUtils::clearDir("D", false));
  EXPECT_FALSE(tt::exists("D/f"));
  EXPECT_FALSE(tt::exists("D/sub"));
  EXPECT_FALSE(tt::exists("D/link"));
  EXPECT_EQ("stays", tt::readFile("D/.dot"));
  EXPECT_EQ("keep", tt::readFile("outside/file"));
  EXPECT_TRUE(tt::exists("outside/keep"));

  makeDirs("E/x");
  // With true, the directory itself is removed as well as its contents.
  EXPECT_EQ(0, C_tarUtils::clearDir("E", true));
  EXPECT_FALSE(tt::exists("E"));
}

TEST_F(TarOps, MakeDirectoriesMakesOnlyWhatASlashFollows) {
  // Only path parts followed by a slash are created, so "file" stays absent.
  EXPECT_EQ(0, C_tarUtils::makeDirectories("a/b/file"));
  EXPECT_TRUE(std::filesystem::is_directory("a/b"));
  EXPECT_FALSE(tt::exists("a/b/file"));
  EXPECT_EQ(0, C_tarUtils::makeDirectories("./c/./d/"));
  EXPECT_TRUE(std::filesystem::is_directory("c/d"));
  writeFile("plain", "");
  // A path part that is a regular file makes the call return a negative result.
  EXPECT_GT(0, C_tarUtils::makeDirectories("plain/x/"));
}

TEST_F(TarOps, OpenDirCreatesAMissingDirectory) {
  t_dirfd fd = -1;
  EXPECT_EQ(0, C_tarUtils::openDir("n/m/", fd));
  EXPECT_TRUE(std::filesystem::is_directory("n/m"));
  // FSclosedir reports success as 1.
  EXPECT_EQ(1, FSclosedir(fd));
  writeFile("plain", "");
  // A regular file given as the directory path gives -3 and writes a file system error to the
  // trace.
  EXPECT_EQ(-3, C_tarUtils::openDir("plain/", fd));
  EXPECT_NE(std::string::npos, trace().find("C_tarUtils::openDir: File System error "));
}

TEST_F(TarOps, CopyFileCopiesEveryByte) {
  std::string bytes(3000, '\0');
  // i * 7 taken modulo 256 gives a 3000-byte pattern of varied byte values, zero bytes among them.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  writeFile("src", bytes);
  EXPECT_EQ(0, C_tarUtils::copyFile("src", "dst"));
  EXPECT_EQ(bytes, tt::readFile("dst"));
  EXPECT_GT(0, C_tarUtils::copyFile("nothing", "dst2"));
  // A missing source gives a negative result and leaves no destination file.
  EXPECT_FALSE(tt::exists("dst2"));
}

TEST_F(TarOps, ComposeFileNameAddsOneSlash) {
  std::string out;
  C_tarUtils::composeFileName(out, "a", "b");
  EXPECT_EQ("a/b", out);
  C_tarUtils::composeFileName(out, "a/", "b");
  EXPECT_EQ("a/b", out);
}

TEST_F(TarOps, UntarSimpleOnGoodAndCorruptArchives) {
  writeFile("good.tar", tt::fileEntry("f", "ok") + tt::endRecord());
  std::string corrupt = tt::fileEntry("f", "ok");
  corrupt[0] = 'g';
  writeFile("bad.tar", corrupt);
  {
    C_untarCtxt ctxt("G");
    // Each context sits in its own scope, so it is destroyed before its output is read or the next
    // context is made.
    EXPECT_EQ(0, ctxt.untarSimple("good.tar"));
  }
  EXPECT_EQ("ok", tt::readFile("G/f"));
  {
    C_untarCtxt ctxt("C");
    // The changed name byte breaks the header checksum, which untarSimple reports as -7. A missing
    // archive gives -5.
    EXPECT_EQ(-7, ctxt.untarSimple("bad.tar"));
  }
  {
    C_untarCtxt ctxt("C");
    EXPECT_EQ(-5, ctxt.untarSimple("none.tar"));
  }
  EXPECT_NE(std::string::npos, trace().find("ERROR - C_untarCtxt::untarSimple: not a valid file none.tar"));
}

// The storage-backed cases need the executive and run in tar_node_test.
TEST_F(TarOps, NoContextBeforeSetAllocator) {
  // No allocator has been installed in this fixture, so each new yields null.
  EXPECT_EQ(nullptr, new C_tarCtxt);
  EXPECT_EQ(nullptr, new C_untarCtxt("B"));
  EXPECT_EQ(nullptr, new TarUntarCtxtHdlr);
}

TEST_F(TarOps, InitWithoutAllocatorEndsTheRun) {
  // In this fixture, init without a table allocator ends the process with exit code 3, which is
  // why it runs in a child.
  int status = inChild([] { tarUntarInit(); });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

TEST_F(TarOps, DestroyingAnOpenReaderAborts) {
  // Destroying a reader that was never finished raises SIGABRT.
  int status = inChild([] { C_untarCtxt ctxt("B"); });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
}

}  // namespace
