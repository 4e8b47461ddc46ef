/*
 * Tests the scanners that read a numbered blank-separated word of a line. On success they move the
 * index past the word; when there is no word they return 0x12000, and when the word is not a valid
 * number they return 0x12002. Other cases cover MAC addresses, words and strings, and the number,
 * case and byte-swap helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/trace/dbg_scan.h"

namespace {

TEST(DbgScan, Scan32ReadsDecimalHexAndPrefixed) {
  const struct {
    const char* word;
    std::uint32_t rc;
    std::uint32_t value;
  } cases[] = {
      {"10", 0, 10}, {"1a", 0, 26}, {"0x10", 0, 16}, {"0XFF", 0, 255}, {"1g", 0x12002, 0}, {"0xg", 0x12002, 0},
  };
  for (const auto& c : cases) {
    std::string line = std::string("cmd ") + c.word + " next";
    int index = 1;
    std::uint32_t value = 0;
    EXPECT_EQ(dbg_scan32(line.c_str(), &index, &value), c.rc) << c.word;
    EXPECT_EQ(value, c.value) << c.word;
    EXPECT_EQ(index, c.rc == 0 ? 2 : 1) << c.word;
  }
  int index = 3;
  std::uint32_t value = 0;
  EXPECT_EQ(dbg_scan32("a b", &index, &value), 0x12000u);
}

TEST(DbgScan, NumbersOfEachKind) {
  int index = 0;
  int i = 0;
  EXPECT_EQ(dbg_scanint("123 -45 12a", &index, &i), 0u);
  EXPECT_EQ(i, 123);
  // A failed scan leaves the index on "-45", so the signed scan below reads that same word.
  EXPECT_EQ(dbg_scanint("123 -45 12a", &index, &i), 0x12002u);
  EXPECT_EQ(dbg_scansignedint("123 -45 12a", &index, &i), 0u);
  EXPECT_EQ(i, -45);
  EXPECT_EQ(dbg_scansignedint("123 -45 12a", &index, &i), 0x12002u);
  index = 0;
  std::uint32_t h = 0;
  EXPECT_EQ(dbg_scanhex("0x1F 1f", &index, &h), 0u);
  EXPECT_EQ(h, 0x1Fu);
  // The hex scanner reads "1f" with or without the 0x prefix.
  EXPECT_EQ(dbg_scanhex("0x1F 1f", &index, &h), 0u);
  EXPECT_EQ(h, 0x1Fu);
  index = 0;
  std::uint16_t u16 = 0;
  EXPECT_EQ(dbg_scanunsignedshort("65535", &index, &u16), 0u);
  EXPECT_EQ(u16, 65535);
  index = 0;
  std::uint8_t b = 7;
  EXPECT_EQ(dbg_scanbool("0 5 x", &index, &b), 0u);
  EXPECT_EQ(b, 0);
  // Any nonzero number reads as 1; the non-number "x" gives 0x12000.
  EXPECT_EQ(dbg_scanbool("0 5 x", &index, &b), 0u);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(dbg_scanbool("0 5 x", &index, &b), 0x12000u);
}

TEST(DbgScan, MacAddresses) {
  const struct {
    const char* word;
    std::uint32_t rc;
  } cases[] = {
      {"00:1a-2B:3:04:ff", 0}, {"0:1:2:3:4", 0x12000}, {"0:1:2:3:4:5:6", 0x12000},
      {"00:11:22:33:44:5g", 0x12000}, {"000:11:22:33:44:55", 0}, {"00::22:33:44:55", 0x12000},
  };
  for (const auto& c : cases) {
    int index = 0;
    std::uint8_t mac[6] = {};
    EXPECT_EQ(dbg_scanmac(c.word, &index, mac), c.rc) << c.word;
  }
  int index = 0;
  std::uint8_t mac[6] = {};
  ASSERT_EQ(dbg_scanmac("00:1a-2B:3:04:ff", &index, mac), 0u);
  const std::uint8_t expected[6] = {0x00, 0x1a, 0x2b, 0x03, 0x04, 0xff};
  EXPECT_EQ(std::memcmp(mac, expected, 6), 0);
  EXPECT_EQ(index, 1);
}

TEST(DbgScan, WordsAndStrings) {
  char out[8];
  // A byte above 0x7F splits words like a blank; get_substrings returns 1 when the word exists,
  // and a size of 4 keeps 3 characters.
  EXPECT_EQ(get_substrings("one\xE9two  three", out, 1, sizeof out), 1);
  EXPECT_STREQ(out, "two");
  EXPECT_EQ(get_substrings("one two three", out, 2, 4), 1);
  EXPECT_STREQ(out, "thr");
  EXPECT_EQ(get_substrings("one", out, 1, sizeof out), 0);

  char word[DBG_SCANSTR_SIZE];
  int index = 0;
  // Leading dashes are skipped. ";" is refused yet still moved over, so the index ends at 2.
  EXPECT_EQ(dbg_scanstr("--name ; x", &index, word), 0u);
  EXPECT_STREQ(word, "name");
  EXPECT_EQ(dbg_scanstr("--name ; x", &index, word), 0x12000u);
  EXPECT_EQ(index, 2);  // moved on over ";"
  char small[4];
  EXPECT_EQ(dbg_scanstrn("--name ; abcdef", &index, small, sizeof small), 0u);
  EXPECT_STREQ(small, "abc");
  const std::string longWord(300, 'w');
  index = 0;
  EXPECT_EQ(dbg_scanstr(longWord.c_str(), &index, word), 0u);
  // A 300-character word is cut to 255 characters.
  EXPECT_EQ(std::strlen(word), 255u);
}

TEST(DbgScan, Helpers) {
  const char* end = nullptr;
  // A sign, a 0x, 0b or leading-0 prefix picks the base; end points at the first character left
  // unread.
  EXPECT_EQ(dbg_ctoi("-0x1fz", &end), -31);
  EXPECT_STREQ(end, "z");
  EXPECT_EQ(dbg_ctoi("0b101", nullptr), 5);
  EXPECT_EQ(dbg_ctoi("017", nullptr), 15);
  EXPECT_EQ(dbg_ctoi("42", nullptr), 42);
  char text[] = "MiXeD";
  str_tolower(text);
  EXPECT_STREQ(text, "mixed");
  int index = 1;
  EXPECT_TRUE(is_on_str("fl onwards", &index));
  EXPECT_FALSE(is_on_str("fl off", &index));
  unsigned char bytes[4] = {1, 2, 3, 4};
  dbg_swap_long(bytes);
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[3], 1);
  // After the long swap the bytes are 4 3 2 1; the word swap exchanges the first two, giving 3 4.
  dbg_swap_word(bytes);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[1], 4);
}

}  // namespace
