/*
 * Tests the debug formatter behind dbg_printf and dbg_vprintf, whose output reaches a sink that
 * keeps each chunk. The conversion table records its own rules, which differ from the C library's
 * in places. Other cases cover %n, splitting long text into 511-character chunks, the
 * 512-character limit of dbg_prints, the line and progress-bar helpers with their reports, and
 * dbg_itoa.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/common/dbg_output.h"
#include "platform/trace/dbg_dispatch.h"
#include "platform/trace/dbg_format.h"
#include "trace_test_support.h"

namespace {

// Every case prints to a sink that keeps the chunks it is given.
class DbgPrintf : public ::testing::Test {
 protected:
  void SetUp() override {
    dispatchRegisterDbgOutputCallback(tt::captureSink);
    tt::clearCaptured();
  }
};

// dbg_printf takes formats the compiler's printf checks refuse ("%e" without
// an argument); the va_list form keeps those cases honest.
std::string fmt(const char* format, ...) {
  tt::clearCaptured();
  va_list args;
  va_start(args, format);
  dbg_vprintf(format, args);
  va_end(args);
  return tt::captured();
}

// From the table: precision stops at 20 decimals and at 33 digits for integers. %f switches to
// exponent form for 1e20. %e, %g and %E print only their letter. %llx and %lld use the low 32
// bits, while %ld and %lx use all 64. %hd and %hu cut to 16 bits. A zero flag with a precision
// pads with blanks. An unknown conversion prints its letter, and a trailing % prints nothing.
TEST_F(DbgPrintf, Conversions) {
  const char* null = nullptr;
  const struct {
    std::string got;
    std::string expected;
  } cases[] = {
      {fmt("%5.2f", 3.14159), " 3.14"},
      {fmt("%.0f", 2.5), "3."},
      {fmt("%f", -1.5), "-1.500000"},
      {fmt("%.25f", 0.5), "0.50000000000000000000"},
      {fmt("%f", 1e20), "1.000000e20"},
      {fmt("%e"), "e"},
      {fmt("%g|%E"), "g|E"},
      {fmt("%#x", 5), "0x05"},
      {fmt("%#X", 0xab), "0XAB"},
      {fmt("%#o", 8), "010"},
      {fmt("%05d", -42), "-0042"},
      {fmt("%+d %+05d % d", 5, 5, 5), "+5 +0005  5"},
      {fmt("%-4d|", 7), "7   |"},
      {fmt("%4d|", -7), "  -7|"},
      {fmt("%.3d", 7), "007"},
      {fmt("%08.3d", 7), "     007"},
      {fmt("%hd", 0x18000), "-32768"},
      {fmt("%hu", 0x18000), "32768"},
      {fmt("%llx", 0x1234567890LL), "34567890"},
      {fmt("%lld", 0x1FFFFFFFFLL), "-1"},
      {fmt("%ld %lu", -4000000000L, 18446744073709551615UL), "-4000000000 18446744073709551615"},
      {fmt("%lx", 0x123456789abcUL), "123456789abc"},
      {fmt("%u", 4294967295u), "4294967295"},
      {fmt("%u", -1), "4294967295"},
      {fmt("%p", reinterpret_cast<void*>(0xffff800000001000ULL)), "ffff800000001000"},
      {fmt("%s", null), "(null)"},
      {fmt("%-8s|%8s|%.2s", "ab", "cd", "xyz"), "ab      |      cd|xy"},
      {fmt("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |"},
      {fmt("%c%c", 'o', 'k'), "ok"},
      {fmt("100%%"), "100%"},
      {fmt("%5%|%q"), "%|q"},
      {fmt("%.40d", 1), std::string(33 - 1, '0') + "1"},
      {fmt("end%"), "end"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(DbgPrintf, CountStoresTheCharactersOfTheChunk) {
  int n = -1;
  // %n stores the characters written so far, here 3.
  fmt("abc%n", &n);
  EXPECT_EQ(n, 3);
}

TEST_F(DbgPrintf, LongTextReachesTheSinkIn511CharacterChunks) {
  const std::string text(1200, 'x');
  // 1200 characters go out as 511 + 511 + 178.
  EXPECT_EQ(dbg_printf("%s", text.c_str()), 1200);
  ASSERT_EQ(tt::chunks().size(), 3u);
  EXPECT_EQ(tt::chunks()[0].size(), 511u);
  EXPECT_EQ(tt::chunks()[1].size(), 511u);
  EXPECT_EQ(tt::chunks()[2].size(), 178u);
  EXPECT_EQ(tt::captured(), text);
}

TEST_F(DbgPrintf, PrintsStopAtTheLengthLimit) {
  const std::string ok(512, 'a');
  // 512 characters are accepted; 513 return 0 and print nothing.
  EXPECT_EQ(dbg_prints_length(ok.c_str(), 512), 512);
  EXPECT_EQ(dbg_prints(std::string(513, 'b').c_str()), 0);
  EXPECT_EQ(tt::captured(), ok);
}

TEST_F(DbgPrintf, HelpersPrintTheirLines) {
  dbg_draw_line();
  EXPECT_EQ(tt::captured(), std::string(72, '-') + "\r\n");
  tt::clearCaptured();
  // 1 of 4 on an 8-wide bar gives 2 '#' marks and 25%.
  EXPECT_EQ(dbg_print_progress_bar_and_percentage(1, 4, 8), 0u);
  EXPECT_EQ(tt::captured(), "[##      ] ( 25%)");
  tt::captureReports();
  // A max of 0, or a current value above the max, draws nothing and raises a report.
  dbg_print_progress_bar_and_percentage(1, 0, 8);
  dbg_print_progress_bar_and_percentage(5, 4, 8);
  ASSERT_EQ(tt::reports().size(), 2u);
  EXPECT_EQ(tt::reports()[0].info, "max_value cannot be 0\r\n");
  EXPECT_EQ(tt::reports()[1].info, "current_value (5) cannot be greater than max_value (4)\r\n");
  EXPECT_EQ(tt::reports()[1].user, "DBGP");
}

TEST(DbgFormat, Itoa) {
  char buffer[40];
  // Base 16, upper case, zero-padded to width 4, gives "00FF"; the return value is the length
  // written.
  EXPECT_EQ(dbg_itoa(buffer, 255, 16, true, 4), 4);
  EXPECT_STREQ(buffer, "00FF");
  EXPECT_EQ(dbg_itoa(buffer, 0, 10, false, 0), 1);
  EXPECT_STREQ(buffer, "0");
}

}  // namespace
