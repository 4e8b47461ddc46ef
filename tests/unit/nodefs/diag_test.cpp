// The diagnostics' building blocks in-process: the stress test's generator,
// CRC, overhead estimate and file checks; the random-operation test's
// content comparison and tree; IOzone's argument checks and automatic series.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "ShellWorld.h"
#include "nodefs/FsDiag.h"
#include "platform/common/dbg_output.h"
#include "platform/fsapi/fsapi.h"

namespace {

using shelltest::ShellWorld;

// Collects everything the debug printer produces during a Diag test. SetUp clears it, and the
// IOzone cases clear it again before each call so a search sees only that call's output.
std::string printed_g;

// Formats into a 2048-byte buffer and appends the result. vsnprintf truncates longer text, so
// printed_g gets at most 2047 characters per call, while the returned count is the full formatted
// length.
int keepPrinted(const char* format, va_list args) {
  char text[2048];
  int n = std::vsnprintf(text, sizeof text, format, args);
  printed_g += text;
  return n;
}

// Allocation hook for the diagnostics. It ignores the name and number arguments, returns 0 when
// malloc gives a block, and returns 1 with *block null when it does not.
std::uint32_t heapAlloc(const char*, std::uint32_t, std::size_t size, void** block) {
  *block = std::malloc(size);
  return *block ? 0 : 1;
}

// Release hook paired with heapAlloc; it reports 0 for every block.
std::uint32_t heapFree(void* block) {
  std::free(block);
  return 0;
}

// Fixture on top of ShellWorld. It sends debug printing into printed_g and routes the diagnostics'
// memory through the heap hooks above.
class Diag : public ShellWorld {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    // The previous printer is kept so TearDown can put it back; without that, later tests in the
    // process would keep printing into printed_g.
    before_m = dbg_set_vprintf(keepPrinted);
    fsdiag_alloc = heapAlloc;
    fsdiag_free = heapFree;
    printed_g.clear();
  }
  void TearDown() override {
    // Undoes SetUp in reverse order: the printer is restored before ShellWorld's own teardown
    // runs.
    dbg_set_vprintf(before_m);
    ShellWorld::TearDown();
  }
  dbg_vprintf_type before_m = nullptr;
};

// The stress test's generator is never reset, and other tests of the process
// draw from it: its start is seen in a process of its own (the threadsafe
// style runs the program again for the statement), which prints the draws.
void firstDraws() {
  // The first eight values a fresh generator must give, compared one by one with the live draws.
  const int expected[] = {198, 126, 129, 107, 75, 251, 226, 251};
  bool same = true;
  for (int e : expected) {
    // Draws a value with the bounds 0 and 255. It is also written to stderr so the death-test
    // matcher sees the actual sequence.
    const int drawn = fsstress::randrange(0, 255);
    std::fprintf(stderr, "%d ", drawn);
    same = same && drawn == e;
  }
  // The exit code is 0 only when all eight draws matched.
  std::exit(same ? 0 : 1);
}

TEST(FsStressGenerator, FirstDrawsAndCrc) {
  // The threadsafe style starts the test program again for this statement, so firstDraws sees a
  // generator that no other test has drawn from.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The anchored pattern requires the whole of stderr to be the eight numbers, each followed by
  // one space.
  EXPECT_EXIT(firstDraws(), ::testing::ExitedWithCode(0), "^198 126 129 107 75 251 226 251 $");
  const char* check = "123456789";
  // CRC of the nine ASCII digits, starting from 0xFFFFFFFF, must equal this constant.
  EXPECT_EQ(0x0376E6E7u,
            fsstress::fs_crc_calculate(0xFFFFFFFF, reinterpret_cast<const unsigned char*>(check), 9));
}

TEST(FsStressGenerator, Overhead) {
  // The edges with 1024-byte blocks: 7 blocks need no overhead block, 8 blocks need one, and 1024
  // blocks need four.
  EXPECT_EQ(0, fsstress::overhead_blocks(7 * 1024, 1024));
  EXPECT_EQ(1, fsstress::overhead_blocks(8 * 1024, 1024));
  EXPECT_EQ(4, fsstress::overhead_blocks(1024 * 1024, 1024));
}

// Each kind of damage to a good 4096-byte file maps to its own check_test_file code.
TEST_F(Diag, CheckTestFileCodes) {
  const std::uint32_t size = 4096;
  ASSERT_EQ(0, fsstress::create_and_fill_test_file("t", size));
  EXPECT_EQ(0, fsstress::check_test_file("t", size));
  // The good content is kept so each damaged case can be built from it.
  const std::string good = readFile(path("t"));
  // Pairs written content with the expected code: the last byte flipped gives 6, cut to 3072 bytes
  // gives 5, cut to 3000 gives 16, one byte extra gives 16, and 1024 bytes extra gives 17.
  struct Case {
    std::string content;
    int code;
  } cases[] = {
      {good.substr(0, size - 1) + static_cast<char>(good[size - 1] ^ 1), 6},
      {good.substr(0, 3072), 5},
      {good.substr(0, 3000), 16},
      {good + "x", 16},
      {good + std::string(1024, 'x'), 17},
  };
  for (const Case& c : cases) {
    // The same file is overwritten each round while the expected size stays 4096.
    writeFile(path("t"), c.content);
    EXPECT_EQ(c.code, fsstress::check_test_file("t", size)) << c.content.size();
  }
  // Creating over the file that already exists gives 4.
  EXPECT_EQ(4, fsstress::create_and_fill_test_file("t", size));
  // A size of 1000 checked against the file now on disk gives 13.
  EXPECT_EQ(13, fsstress::check_test_file("t", 1000));
  // A missing file also gives 4, the same code as creating an existing one.
  EXPECT_EQ(4, fsstress::check_test_file("missing", size));
}

TEST_F(Diag, FillFileReadsBack) {
  // create_file writes 5000 bytes of the given character, and the whole file reads back as exactly
  // that.
  EXPECT_EQ(0, fsstress::create_file("fill", 5000, 'U'));
  EXPECT_EQ(std::string(5000, 'U'), readFile(path("fill")));
}

TEST_F(Diag, CmpBufferFindsTheChangedByte) {
  // A fixed value in seed slot 150 gives fill_buffer a known start for the five-byte span at
  // buffer index 9.
  fsrandom::seed[150] = 77;
  fsrandom::fill_buffer(9, 150, 5);
  // A span that matches what was filled gives -1.
  EXPECT_EQ(-1, fsrandom::cmp_buffer(9, 150, 5));
  unsigned char expected = fsrandom::buffer[9];
  fsrandom::buffer[9] ^= 0x40;  // file byte 13: buffer byte 5 % 4 + 13 - 5
  // After buffer[9] changes, cmp_buffer returns 8 and leaves in diff_val the byte it expected
  // there.
  EXPECT_EQ(8, fsrandom::cmp_buffer(9, 150, 5));
  EXPECT_EQ(expected, fsrandom::diff_val);
  // Byte 9 is restored first, so only the change at index 10 is judged, and that byte lies outside
  // the compared span.
  fsrandom::buffer[9] ^= 0x40;
  fsrandom::buffer[10] ^= 1;  // past the span
  EXPECT_EQ(-1, fsrandom::cmp_buffer(9, 150, 5));
}

// Runs the random-operation test's setup inside the test directory. The chdir makes the relative
// "seed" and "disktest.opt" files land where path() points.
class RandomTree : public Diag {
 protected:
  void SetUp() override {
    Diag::SetUp();
    char here[4096];
    // The starting directory is remembered so TearDown can return to it; later tests resolve
    // relative paths from there.
    ASSERT_NE(nullptr, ::getcwd(here, sizeof here));
    home_m = here;
    ASSERT_EQ(0, ::chdir(dir_.c_str()));
    writeFile(path("seed"), "4711\n");
  }
  void TearDown() override {
    ASSERT_EQ(0, ::chdir(home_m.c_str()));
    Diag::TearDown();
  }
  // Runs init_random and then init, and joins every path with ';', so two whole trees compare as
  // one string.
  std::string tree() {
    fsrandom::init_random();
    fsrandom::init();
    std::string all;
    for (auto& p : fsrandom::paths) all += std::string(p) + ";";
    return all;
  }
  std::string home_m;
};

TEST_F(RandomTree, OneSeedOneTree) {
  std::string first = tree();
  std::string state = readFile(path("disktest.opt"));
  // The state file holds 600 records of 19 bytes each.
  EXPECT_EQ(600u * 19u, state.size());
  // Removing the state makes the second build come from the seed alone; the same seed must give
  // the same tree.
  std::filesystem::remove(path("disktest.opt"));
  EXPECT_EQ(first, tree());
  std::set<std::string> seen;
  // Each path is at most 14 characters and unique. For i > 0 the parent is a directory index below
  // NR_DIRS, and the path starts with the parent's path plus '/'. Parent 0 gives an empty prefix,
  // so its children start with "/".
  for (int i = 0; i < fsrandom::NR_PATHS; ++i) {
    std::string p = fsrandom::paths[i];
    EXPECT_LE(p.size(), 14u);
    EXPECT_TRUE(seen.insert(p).second) << p;
    if (i == 0) continue;
    int parent = fsrandom::parents[i];
    ASSERT_GE(parent, 0);
    ASSERT_LT(parent, fsrandom::NR_DIRS);
    std::string prefix = parent == 0 ? "" : fsrandom::paths[parent];
    EXPECT_EQ(prefix + "/", p.substr(0, prefix.size() + 1)) << p;
  }
}

TEST_F(RandomTree, BadStateRecordsBuildANewTree) {
  std::string first = tree();
  std::string state = readFile(path("disktest.opt"));
  // The same state read back keeps the tree even under another seed.
  writeFile(path("seed"), "99\n");
  // While the state file exists it decides the tree: a different seed still yields the first tree.
  EXPECT_EQ(first, tree());
  std::string climbing = state;
  // Writes "/../x" and a zero byte starting 4 bytes into the sixth record. A state holding a path
  // that climbs with ".." is not reused, and a new tree is built.
  std::memcpy(&climbing[19 * 5 + 4], "/../x\0", 6);
  writeFile(path("disktest.opt"), climbing);
  EXPECT_NE(first, tree());
  std::string unterminated = state;
  // Fills the eighth record from byte 4 to its end with 'a', leaving no zero byte in that text.
  // This too makes the build start over.
  std::memset(&unterminated[19 * 7 + 4], 'a', 15);
  writeFile(path("disktest.opt"), unterminated);
  std::string again = tree();
  EXPECT_NE(first, again);
  // The rebuilt state file keeps the size of 600 records of 19 bytes.
  EXPECT_EQ(state.size(), readFile(path("disktest.opt")).size());
}

TEST_F(Diag, IozoneRefusesRecordLengthsAndBadUsage) {
  // Record lengths one below the 128 minimum and one above the 65536 maximum each make main_iozone
  // return 1 and print the matching error line.
  struct Case {
    const char* reclen;
    const char* message;
  } cases[] = {{"127", "Error: Minimum record length is 128 bytes\n"},
               {"65537", "Error: Maximum record length is 65536 bytes\n"}};
  for (const Case& c : cases) {
    printed_g.clear();
    char a0[] = "iozone";
    char a1[] = "1";
    std::string rec = c.reclen;
    // argc is 3: the program name, "1", and the record length under test.
    char* argv[] = {a0, a1, rec.data()};
    EXPECT_EQ(1, main_iozone(nullptr, nullptr, 3, argv));
    EXPECT_NE(std::string::npos, printed_g.find(c.message));
  }
  printed_g.clear();
  char a[] = "x";
  char* argv5[] = {a, a, a, a, a};
  // Five arguments are refused as bad usage with result 1.
  EXPECT_EQ(1, main_iozone(nullptr, nullptr, 5, argv5));
  EXPECT_NE(std::string::npos, printed_g.find("IOZONE: bad usage\n"));
  printed_g.clear();
  char help[] = "help";
  char* argvHelp[] = {a, help};
  // A lone "help" argument returns 0 and prints the help-mode header.
  EXPECT_EQ(0, main_iozone(nullptr, nullptr, 2, argvHelp));
  EXPECT_NE(std::string::npos, printed_g.find("IOZONE: help mode\n\n"));
}

TEST_F(Diag, IozoneAutomaticSeries) {
  char a0[] = "iozone";
  char a1[] = "auto=tmpfile";
  char* argv[] = {a0, a1};
  EXPECT_EQ(0, main_iozone(nullptr, nullptr, 2, argv));
  std::size_t runs = 0;
  // Counts each appearance of the message exactly as the program prints it. at moves one character
  // past each hit, so every hit is counted once; 25 hits are expected for the series.
  for (std::size_t at = 0; (at = printed_g.find("file closed after writting.", at)) != std::string::npos; ++at) ++runs;
  EXPECT_EQ(25u, runs);
  EXPECT_NE(std::string::npos, printed_g.find("Completed series of tests\n"));
  // The series removes its temporary file when it finishes.
  EXPECT_FALSE(exists(path("tmpfile")));
}

}  // namespace
