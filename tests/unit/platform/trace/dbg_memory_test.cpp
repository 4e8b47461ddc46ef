/*
 * Tests the memory commands of the dbg hook, all run through dbg_input: dm displays, pm patches,
 * fm fills and wm writes to a file, with .s and .w suffixes for 16- and 32-bit units. Everything
 * works on one 256-byte block of XAPI memory, refilled with the values 0 to 255 before each case.
 * Other cases check that addresses outside memory the program owns are refused, the setmem lines
 * printed when simout is on, action scanning, and the CommandLine word reader.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "exec/exec_show.h"
#include "platform/trace/CommandLine.h"
#include "platform/trace/dbg_dispatch.h"
#include "platform/trace/dbg_memory.h"
#include "platform/xapi/xapi_memory.h"
#include "trace_test_support.h"

namespace {

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

unsigned char* block = nullptr;  // B: 256 bytes of XAPI memory, 0x00 to 0xFF

// Bare lowercase hex of an address plus an offset, the form the commands read.
std::string hex(const void* p, unsigned long plus = 0) {
  char text[32];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)) + plus);
  return text;
}

class MemoryCommands : public ::testing::Test {
 protected:
  // The dispatcher, the memory commands and the block are set up once for the whole suite, so the
  // block is shared between cases and only its contents are reset.
  static void SetUpTestSuite() {
    ASSERT_EQ(0u, dbg_init(10, tt::captureSink));
    ASSERT_EQ(0u, dbg_memory_init());
    void* mem = nullptr;
    ASSERT_EQ(0u, xm_getmem(256, &mem));
    block = static_cast<unsigned char*>(mem);
  }
  void SetUp() override {
    for (int i = 0; i < 256; ++i) block[i] = static_cast<unsigned char>(i);
  }
  std::string run(const std::string& words) {
    tt::clearCaptured();
    std::string line = "dbg " + words;
    dbg_input(&line[0], nullptr);
    return tt::captured();
  }
  static std::string B(unsigned long plus = 0) { return hex(block, plus); }
  // Each dump line starts with a space, eight hex digits of address and two spaces.
  static std::string lineAt(unsigned long plus) {
    char text[32];
    std::snprintf(text, sizeof text, " %08lx  ", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(block)) + plus);
    return text;
  }
};

TEST_F(MemoryCommands, DisplayShowsLinesAndContinues) {
  // A length of 20 hex is 32 bytes, two lines of 16; bytes that are not printable show as '.'.
  const std::string first = run("dm " + B() + " 20");
  EXPECT_EQ(lineAt(0) + "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f    ................\r\n" + lineAt(16) +
                "10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f    ................\r\n",
            first);
  // A bare dm goes on from where the last dump stopped, at 0x20, and shows five lines: 0x20 to
  // 0x6f.
  const std::string next = run("dm");
  EXPECT_EQ(5, lines(next));
  EXPECT_EQ(0u, next.find(lineAt(0x20) + "20 21 22 23"));
  EXPECT_NE(std::string::npos, next.find(lineAt(0x60) + "60 61 62 63"));
  // 0x40 to 0x4f are printable, showing as "@ABCDEFGHIJKLMNO".
  EXPECT_NE(std::string::npos, run("dm " + B(0x40) + " 10").find("   @ABCDEFGHIJKLMNO\r\n"));
}

TEST_F(MemoryCommands, ShortUnitsAndAShortLine) {
  // The length counts bytes: 4 bytes are two 16-bit units in host order ("0100 0302"), and a short
  // line is padded so its text column still lines up.
  const std::string out = run("dm.s " + B() + " 4");
  EXPECT_EQ(lineAt(0) + "0100 0302 " + std::string(40, ' ') + " ....\r\n", out);
  EXPECT_EQ(lineAt(0) + "03020100 07060504 0b0a0908 0f0e0d0c                ................\r\n",
            run("dm.w " + B() + " 10"));
}

TEST_F(MemoryCommands, AddressesOutsideOwnedMemoryAreRefused) {
  EXPECT_EQ("invalid argument\r\n", run("dm 1000 20"));
  EXPECT_EQ("invalid argument\r\n", run("dm " + B() + " xyz"));
  EXPECT_EQ("invalid argument\r\n", run("pm 1000 1"));
  EXPECT_EQ("invalid argument\r\n", run("fm 1000 4 1"));
  EXPECT_EQ("invalid argument\r\n", run("wm 1000 4 out.bin"));
  EXPECT_EQ("Dumping memory from address 0x0 is refused.\r\n", run("dm 0"));
  // A display that would run past the end of the running task's stack is refused whole.
  Exec_task_info self;
  ASSERT_EQ(RTEMS_SUCCESSFUL, exec_task_info(0, &self));
  const char* top = static_cast<const char*>(self.stack_area) + self.stack_size;
  // 32 bytes ending exactly at the stack top are shown; 16 bytes from 8 below it would run past
  // and are refused whole.
  EXPECT_EQ(2, lines(run("dm " + hex(top - 32) + " 20")));
  EXPECT_EQ("invalid argument\r\n", run("dm " + hex(top - 8) + " 10"));
  static unsigned long hostWord = 0;
  // A host variable is not owned memory, so pm is refused and the word stays 0.
  EXPECT_EQ("invalid argument\r\n", run("pm " + hex(&hostWord) + " 1"));
  EXPECT_EQ(0ul, hostWord);
}

TEST_F(MemoryCommands, SimoutPrintsSetMemoryLines) {
  // With simout on, dm prints setmem lines of 32-bit words instead of a dump.
  run("fl simout on");
  const std::string out = run("dm " + B() + " 4");
  run("fl simout off");
  char expected[64];
  std::snprintf(expected, sizeof expected, "setmem /l 0x%08lx=0x03020100\r\n",
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(block)));
  EXPECT_EQ(expected, out);
}

TEST_F(MemoryCommands, PatchAndFillStoreUnitsAtAnyAlignment) {
  // A 32-bit patch at offset 1 covers bytes 1 to 4 and leaves bytes 0 and 5 untouched.
  EXPECT_EQ("", run("pm.w " + B(1) + " deadbeef"));
  std::uint32_t word = 0;
  std::memcpy(&word, block + 1, sizeof word);
  EXPECT_EQ(0xdeadbeefu, word);
  EXPECT_EQ(0u, block[0]);
  EXPECT_EQ(5u, block[5]);
  // The range end is exclusive: four 16-bit units fill bytes 0 to 7, and byte 8 keeps its value.
  EXPECT_EQ("", run("fm.s " + B() + ".." + B(8) + " 1234"));
  for (int i = 0; i < 4; ++i) {
    std::uint16_t unit = 0;
    std::memcpy(&unit, block + 2 * i, sizeof unit);
    EXPECT_EQ(0x1234u, unit) << i;
  }
  EXPECT_EQ(8u, block[8]);
  // A count of 3 fills bytes 16 to 18 only; a fill with no value is refused.
  EXPECT_EQ("", run("fm " + B(16) + " 3 aa"));
  EXPECT_EQ(0xaau, block[18]);
  EXPECT_EQ(19u, block[19]);
  EXPECT_EQ("invalid argument\r\n", run("fm " + B(16) + " 3"));
}

TEST_F(MemoryCommands, WriteAppendsToAFile) {
  tt::TempDir dir;
  EXPECT_EQ("", run("wm " + B() + " 20 out.bin"));
  // The second write appends, so the file holds 64 bytes, with the block starting over at offset
  // 32.
  EXPECT_EQ("", run("wm " + B() + " 20 out.bin"));
  const std::string data = tt::readFile("out.bin");
  ASSERT_EQ(64u, data.size());
  EXPECT_EQ(0x1f, data[31]);
  EXPECT_EQ(0x00, data[32]);
  struct stat st;
  ASSERT_EQ(0, stat("out.bin", &st));
  // umask can only be read by setting it, so it is set to 0 and then put back.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(0666u & ~mask, st.st_mode & 0777u);
}

TEST_F(MemoryCommands, HelpAndOtherWords) {
  tt::clearCaptured();
  std::string help = "help dbg";
  dbg_input(&help[0], nullptr);
  const std::string text = tt::captured();
  EXPECT_EQ(0u, text.find("\n\r--- [] optional"));
  EXPECT_NE(std::string::npos, text.find("\n\r------------- Memory Tools ------------\n\rdm[.<width>] {<address> | <range>}     : Display Memory.\r\n"));
  action_record action{A_NONE, {}};
  char line[64];
  std::snprintf(line, sizeof line, "dm %s 20", B().c_str());
  int index = 1;
  char word[] = "dm";
  // For dm, the action's info starts with the end address, block + 0x20; an unknown word gives
  // false.
  EXPECT_TRUE(dbg_memory_scan_partial(line, &index, word, &action));
  EXPECT_EQ(A_MEM_DUMP, action.action_type);
  unsigned long end = 0;
  std::memcpy(&end, action.action_info, sizeof end);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) + 0x20, end);
  char other[] = "xx";
  index = 1;
  EXPECT_FALSE(dbg_memory_scan_partial(line, &index, other, &action));
}

TEST(CommandLineTest, WordsPrefixesAndStrings) {
  CommandLine help("  he  hel help hx");
  ASSERT_TRUE(help.firstArg());
  for (int i = 0; i < 3; ++i) {
    // "he", "hel" and "help" all pass as prefixes of "help"; "hx" does not.
    EXPECT_TRUE(help.checkArg("help")) << i;
    EXPECT_TRUE(help.nextArg());
  }
  EXPECT_FALSE(help.checkArg("help"));
  EXPECT_FALSE(help.nextArg());
  // With no word left, checkArg matches anything.
  EXPECT_TRUE(help.checkArg("anything"));  // no word left: empty
  CommandLine words("abcdef 12 ff");
  ASSERT_TRUE(words.firstArg());
  char text[8] = "zzzzzzz";
  // getString copies at most size - 1 characters and a terminator; a size of 0 writes nothing, and
  // 1 writes only the terminator.
  words.getString(text, 4);
  EXPECT_STREQ("abc", text);
  words.getString(text, 0);
  EXPECT_STREQ("abc", text);  // nothing written
  words.getString(text, 1);
  EXPECT_STREQ("", text);
  ASSERT_TRUE(words.nextArg());
  EXPECT_EQ(12ul, words.getULong());
  ASSERT_TRUE(words.nextArg());
  EXPECT_EQ(255ul, words.getHex());
  EXPECT_FALSE(CommandLine("   ").firstArg());
}

}  // namespace
