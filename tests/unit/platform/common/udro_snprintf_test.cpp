/*
 * Checks udro_snprintf and udro_vsnprintf: the returned full length under truncation, string and
 * integer conversions with flags, width and precision, fixed-point floats, conversions that print
 * nothing, and the %n stores. Each fmt call starts from a buffer filled with 'Z', so the result
 * holds only what the formatter wrote up to its terminator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/common/udro_snprintf.h"

namespace {

struct Formatted {
  std::string text;
  int result;
};

// Formats into a 64-byte area; the odd conversions the node allows go through
// the va_list form so the compiler's printf checks stay on everywhere else.
Formatted fmt(const char* format, ...) {
  char out[64];
  std::memset(out, 'Z', sizeof out);
  va_list args;
  va_start(args, format);
  int n = udro_vsnprintf(out, sizeof out, format, args);
  va_end(args);
  // The text is taken up to the first null byte in the buffer.
  return {out, n};
}

TEST(UdroSnprintf, StoresAtMostSizeButCountsEverything) {
  char out[16];
  std::memset(out, 'Z', sizeof out);
  // The return is the full length 15, although only 9 characters and the terminator fit in 10
  // bytes. Byte 10 stays 'Z', so nothing is written past the size.
  EXPECT_EQ(udro_snprintf(out, 10, "%s", "abcdefghijklmno"), 15);
  EXPECT_STREQ(out, "abcdefghi");
  EXPECT_EQ(out[10], 'Z');

  std::memset(out, 'Z', sizeof out);
  // Size 0 writes nothing, not even a terminator, yet "12345-xyz" is still counted as 9.
  EXPECT_EQ(udro_snprintf(out, 0, "%d-%s", 12345, "xyz"), 9);
  EXPECT_EQ(out[0], 'Z');

  EXPECT_EQ(udro_snprintf(out, 1, "%d", 7), 1);
  EXPECT_EQ(out[0], '\0');
  // A null buffer with size 0 is accepted and only measures the length.
  EXPECT_EQ(udro_snprintf(nullptr, 0, "%08x", 1u), 8);
}

struct Case {
  const char* format;
  const char* expected;
};

TEST(UdroSnprintf, Strings) {
  const char* null = nullptr;
  // A null string prints "<NULL>" padded to the width when one is given, and nothing at all
  // without a width.
  EXPECT_EQ(fmt("%8s|", null).text, "  <NULL>|");
  EXPECT_EQ(fmt("[%s]", null).text, "[]");
  EXPECT_EQ(fmt("%-6s|", "ab").text, "ab    |");
  EXPECT_EQ(fmt("%.1s|", "ab").text, "a|");
  EXPECT_EQ(fmt("%6.1s|", "ab").text, "    ab|");
  EXPECT_EQ(fmt("%3s|", "abcdef").text, "abcdef|");
  EXPECT_EQ(fmt("%.*s|", 3, "abcdef").text, "abc|");
  EXPECT_EQ(fmt("%*s|", 4, "a").text, "   a|");
}

TEST(UdroSnprintf, Integers) {
  const struct {
    const char* format;
    int value;
    const char* expected;
  } cases[] = {
      {"%05d", -42, "-0042"},     {"%+d", 5, "+5"},          {"% d", 5, " 5"},
      {"%X", 255, "FF"},          {"%x", 255, "ff"},         {"%o", 8, "10"},
      {"%-5d|", 42, "42   |"},    {"%5d", -42, "  -42"},     {"%.4d", 42, "0042"},
      {"%8.4d", -42, "   -0042"}, {"%u", -1, "4294967295"},  {"%d", 0, "0"},
      {"%.0d", 0, "0"},           {"%#x", 255, "ff"},        {"%hd", 0x18000, "98304"},
  };
  // Each int goes through the variadic form. %u of -1 gives the 32-bit pattern, %#x adds no
  // prefix, and %hd prints 0x18000 in full as 98304.
  for (const auto& c : cases) {
    EXPECT_EQ(fmt(c.format, c.value).text, c.expected) << c.format;
  }
  EXPECT_EQ(fmt("%lld", -1234567890123LL).text, "-1234567890123");
  EXPECT_EQ(fmt("%llx", 0xFEDCBA9876543210ULL).text, "fedcba9876543210");
  EXPECT_EQ(fmt("%ld", -4000000000L).text, "-4000000000");
  EXPECT_EQ(fmt("%lu", 18446744073709551615UL).text, "18446744073709551615");
  EXPECT_EQ(fmt("%llo", 0xFFFFFFFFFFFFFFFFULL).text, "1777777777777777777777");
  // %p prints the pointer in lower-case hex without a prefix.
  EXPECT_EQ(fmt("%p", reinterpret_cast<void*>(0xFFFF800000001000ULL)).text, "ffff800000001000");
  // %c keeps the low byte: the low 8 bits of 0x142 are 0x42, which prints 'B'.
  EXPECT_EQ(fmt("%c%c", 'a', 0x142).text, "aB");
  EXPECT_EQ(fmt("100%%").text, "100%");
}

// Rounding goes up at a half in the last digit shown: 2.5 gives 3, 2.25 gives 2.3 and 9.999 gives
// 10.00. A precision of 20 yields 16 digits.
TEST(UdroSnprintf, Floats) {
  const struct {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {
      {"%.2f", 1.05, "1.05"},
      {"%8.2f", -1.5, "   -1.50"},
      {"%08.2f", -1.5, "-0001.50"},
      {"%f", 3.25, "3.250000"},
      {"%.0f", 2.5, "3"},
      {"%.2f", 9.999, "10.00"},
      {"%.3f", 0.0005, "0.001"},
      {"%.3f", 0.0004, "0.000"},
      {"%-8.1f|", 2.25, "2.3     |"},
      {"%+.1f", 2.0, "+2.0"},
      {"%.12f", 0.000000012345, "0.000000012345"},
      {"%.16f", 0.1, "0.1000000000000000"},
      {"%.20f", 0.5, "0.5000000000000000"},
      {"%.1f", 12345678901234.0, "12345678901234.0"},
      {"%.0f", 1e20, "100000000000000000000"},
      {"%.0f", 1e200, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt(c.format, c.value).text, c.expected) << c.format;
  // %Lf takes a long double.
  EXPECT_EQ(fmt("%.2Lf", 1.25L).text, "1.25");
}

// %e, %g, %E and %G consume their double but print nothing, so the %d after them still gets 7 and
// 8. %wz, %w and %q print nothing, and neither does a lone trailing '%'.
TEST(UdroSnprintf, ConversionsThatPrintNothing) {
  EXPECT_EQ(fmt("%e%d", 1.0, 7).text, "7");
  EXPECT_EQ(fmt("%g|%E|%G|%d", 1.0, 2.0, 3.0, 8).text, "|||8");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
  EXPECT_EQ(fmt("a%wzb").text, "ab");
  EXPECT_EQ(fmt("a%w").text, "a");
  EXPECT_EQ(fmt("a%qb").text, "ab");
  EXPECT_EQ(fmt("a%").text, "a");
#pragma GCC diagnostic pop
}

// %n and its h, l and ll forms each store 3, the number of characters written before them.
TEST(UdroSnprintf, CountStoresTheRunningLength) {
  int n = -1;
  short h = -1;
  long l = -1;
  long long ll = -1;
  fmt("abc%n%hn%ln%lln", &n, &h, &l, &ll);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(l, 3);
  EXPECT_EQ(ll, 3);
}

}  // namespace
