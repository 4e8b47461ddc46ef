// The buffered file and the byte stream over it, on host files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/fsapi/BufferedFsFile.h"
#include "unit/platform/fshost/fs_test_dir.h"

namespace {

// Option values passed straight to open; the tests rely only on their outcomes, such as optNew
// creating a file that then refuses reads.
constexpr unsigned optRead = 4, optNew = 514;

class Buffered : public FsTestDir {};

// Builds n bytes cycling through 'a' to 'z', so byte i is 'a' + i % 26 (byte 27 is 'b'), and a
// chunk written or read at the wrong offset shows as a mismatch.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// Only the answers of open, read, write and seek are checked here, with no data on disk: a
// rejected option gives -22, a missing file a negative code, and a file opened new refuses reads
// with -13.
TEST_F(Buffered, OnlyPlainReadOrWriteOptionsOpen) {
  BufferedFsFile f;
  int error = 0;
  EXPECT_FALSE(f.open("x", 6, error));
  EXPECT_EQ(-22, error);
  EXPECT_FALSE(f.open("missing", optRead, error));
  EXPECT_LT(error, 0);
  EXPECT_TRUE(f.open("x", optNew, error));
  char c = 0;
  EXPECT_EQ(-13, f.read(&c, 1));
  EXPECT_EQ(-22, f.read(nullptr, 1));
  EXPECT_EQ(1, f.write("", 0));
  EXPECT_EQ(0, f.seek(5, FsFile::begin));
}

TEST_F(Buffered, WritesGoOutInWholeBuffers) {
  const std::string data = pattern(2500);
  {
    BufferedFsFile f;
    ASSERT_TRUE(f.open("a", optNew));
    // With the default buffer, 1000 bytes go out in one underlying write and the other 500 stay
    // buffered until the object is destroyed at the end of the block.
    EXPECT_EQ(1000, f.write(data.data(), 1500));  // the last underlying write
    EXPECT_EQ(1u, f.getFsAccessCount());
    EXPECT_EQ(1000u, readFile("a").size());
  }
  EXPECT_EQ(data.substr(0, 1500), readFile("a"));
  {
    BufferedFsFile f;
    ASSERT_TRUE(f.open("b", optNew));
    // 2500 bytes cost two accesses: the full buffer of 1000 goes out, then the remaining 1500 in
    // one direct write, and 1500 is returned.
    EXPECT_EQ(1500, f.write(data.data(), 2500));
    EXPECT_EQ(2u, f.getFsAccessCount());
    EXPECT_EQ(2500u, readFile("b").size());
  }
  EXPECT_EQ(data, readFile("b"));
  {
    // A buffer of 4 bytes: filling it exactly writes nothing yet, and only the next write flushes
    // it.
    BufferedFsFile f(4);
    ASSERT_TRUE(f.open("c", optNew));
    EXPECT_EQ(1, f.write("abcd", 4));    // fills the buffer exactly
    EXPECT_EQ(0u, f.getFsAccessCount());
    EXPECT_EQ(4, f.write("ef", 2));      // the full buffer goes first
    EXPECT_EQ(1u, f.getFsAccessCount());
  }
  EXPECT_EQ("abcdef", readFile("c"));
}

TEST_F(Buffered, ReadsRefillAndStopAtTheEnd) {
  const std::string data = pattern(2300);
  writeFile("r", data);
  BufferedFsFile f;
  ASSERT_TRUE(f.open("r", optRead));
  std::string got(3000, '\0');
  EXPECT_EQ(10, f.read(&got[0], 10));
  EXPECT_EQ(1u, f.getFsAccessCount());
  // After the first read filled 1000 bytes, 990 are left in the buffer; the other 210 come from
  // one refill, leaving 790 buffered.
  EXPECT_EQ(1200, f.read(&got[10], 1200));     // 990 buffered, then a refill
  EXPECT_EQ(2u, f.getFsAccessCount());
  // 790 buffered plus the 300 bytes left of 2300 gives 1090, short of the 1500 asked.
  EXPECT_EQ(1090, f.read(&got[1210], 1500));   // 790 buffered, then a direct read of what is left
  EXPECT_EQ(data, got.substr(0, 2300));
  // At the end of the data a read returns 0.
  EXPECT_EQ(0, f.read(&got[0], 5));
  BufferedFsFile w;
  ASSERT_TRUE(w.open("w", optNew));
  EXPECT_EQ(-13, w.read(&got[0], 1));
}

TEST_F(Buffered, ReadUntilDelimiter) {
  writeFile("lines", "one\ntwo\nthree");
  BufferedFsFile f;
  ASSERT_TRUE(f.open("lines", optRead));
  char line[8];
  unsigned len = 99;
  EXPECT_EQ(1, f.readUntilDelim(line, sizeof line, len, '\n'));
  EXPECT_STREQ("one", line);
  EXPECT_EQ(3u, len);
  EXPECT_EQ(1, f.readUntilDelim(line, sizeof line, len, '\n'));
  EXPECT_STREQ("two", line);
  // Filling with 'x' makes the comparison prove that a terminator is written when the data ends
  // without a delimiter.
  std::memset(line, 'x', sizeof line);
  EXPECT_EQ(1, f.readUntilDelim(line, sizeof line, len, '\n'));  // the data ends first: terminated
  EXPECT_STREQ("three", line);
  EXPECT_EQ(5u, len);
  BufferedFsFile g;
  ASSERT_TRUE(g.open("lines", optRead));
  // A buffer of 2 cannot hold "one" and its terminator, so -1 comes back.
  EXPECT_EQ(-1, g.readUntilDelim(line, 2, len, '\n'));
  EXPECT_EQ(-22, g.readUntilDelim(line, 0, len, '\n'));
  EXPECT_EQ(-22, g.readUntilDelim(nullptr, 4, len, '\n'));
}

TEST_F(Buffered, NullWriteBufferIsTheFileLayersAssertion) {
  GTEST_FLAG_SET(death_test_style, "fast");
  BufferedFsFile f;
  ASSERT_TRUE(f.open("n", optNew));
  // The forked child sends standard output to standard error so that the death test can match the
  // printed assertion text.
  EXPECT_DEATH((dup2(2, 1), static_cast<void>(f.write(nullptr, 1))),
               "assert error: buffer != NULL in file: src/FSAPIPP/BufferedFsFile, line: 288 \r\n");
}

TEST_F(Buffered, StreamNumbersAreBigEndian) {
  {
    FsFileStream s("s", optNew);
    s << static_cast<unsigned long long>(0x0102030405060708ULL) << static_cast<short>(-2) << -5L << 0xFFFFFFFFUL
      << true << 'z' << "abcdefghij" << static_cast<unsigned short>(7);
    const unsigned char raw[] = {9, 8, 7, 6};
    s.put(raw, 4, 1);
  }
  const std::string bytes = readFile("s");
  EXPECT_EQ(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\xFF\xFE\xFF\xFF\xFF\xFB\xFF\xFF\xFF\xFF\x01z", 20),
            bytes.substr(0, 20));
  EXPECT_EQ(std::string("abcdefghij\0\0\x07\x08\x07\x06", 16), bytes.substr(20));
  FsFileStream in("s", optRead);
  unsigned long long big = 0;
  unsigned short twoBytes = 0;
  long minusFive = 0;
  unsigned long all = 0;
  bool flag = false;
  char z = 0;
  in >> big >> twoBytes >> minusFive >> all >> flag >> z;
  EXPECT_EQ(0x0102030405060708ULL, big);
  // The short -2 was written as the bytes FF FE, so reading them as an unsigned short gives
  // 0xFFFE, that is 65534.
  EXPECT_EQ(65534u, twoBytes);
  EXPECT_EQ(-5L, minusFive);
  EXPECT_EQ(0xFFFFFFFFUL, all);
  EXPECT_TRUE(flag);
  EXPECT_EQ('z', z);
  char text[4] = "???";
  // A 4-byte buffer takes "abc" and its terminator; the reads after it show that the rest of the
  // stored string was consumed.
  in.getString(text, sizeof text);
  EXPECT_STREQ("abc", text);
  unsigned short seven = 0;
  in >> seven;
  EXPECT_EQ(7u, seven);
  const char* untouched = "keep";
  in >> untouched;
  EXPECT_STREQ("keep", untouched);
  EXPECT_EQ(0u, in.getPos());
  in.skip(1);
  unsigned char rest[8] = {};
  EXPECT_EQ(2u, in.get(rest, 5, 1));  // only two bytes are left
  EXPECT_EQ(7, rest[1]);
  EXPECT_EQ(6, rest[2]);
}

TEST_F(Buffered, LongsOutsideFourBytesAreAnAssertion) {
  GTEST_FLAG_SET(death_test_style, "fast");
  FsFileStream s("big", optNew);
  // 0x100000000 is 2^32, the smallest positive value that needs a fifth byte, for both the signed
  // and the unsigned long.
  EXPECT_DEATH((dup2(2, 1), s << 0x100000000L), "assert error: value fits in 4 bytes");
  EXPECT_DEATH((dup2(2, 1), s << 0x100000000UL), "assert error: value fits in 4 bytes");
}

}  // namespace
