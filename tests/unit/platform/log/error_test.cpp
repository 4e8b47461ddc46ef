/*
 * Checks how an error record's info text is wrapped beside its label, how error class numbers map
 * to names, what err_printf and err_report write into the log file once it is open, and that the
 * node's reset, policy and watchdog calls return 0 and change nothing. The record test opens the
 * early error log, then LogStream, then switches errors to the stream before the last report.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/common/err_service.h"
#include "platform/log/Error.h"
#include "platform/log/LogStream.h"
#include "platform/log/log_text.h"
#include "unit/platform/trace/trace_test_support.h"

namespace {

// Collects each wrapped piece, starting the first with label copies of 'L' so every expected line
// shows its full width and later lines show their 26-space indent.
std::vector<std::string> wrapped(const char* info, int label) {
  std::vector<std::string> lines;
  log_wrap_info(info, label, [&](const char* text, int length, bool first) {
    lines.push_back((first ? std::string(static_cast<std::size_t>(label), 'L') : "") + std::string(text, length));
  });
  return lines;
}

TEST(LogWrap, LinesKeepWithinTheLimit) {
  const std::string l27(27, 'L');
  const std::string in(26, ' ');
  const struct {
    std::string info;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {l27}},
      {"   ", {l27}},
      {" a  b\tc ", {l27 + "a b\tc "}},
      {std::string(52, 'w'), {l27 + std::string(52, 'w') + " "}},
      {std::string(60, 'A'), {l27 + std::string(52, 'A'), in + std::string(8, 'A') + " "}},
      {std::string(53, 'B'), {l27 + std::string(53, 'B') + " "}},
      {std::string(30, 'a') + " " + std::string(30, 'b'), {l27 + std::string(30, 'a') + " ", in + std::string(30, 'b') + " "}},
      {std::string(51, 'a') + " " + std::string(53, 'b'),
       {l27 + std::string(51, 'a') + " ", in + std::string(53, 'b') + " "}},
      // A line break starts a new line; one at either end or a second one adds none.
      {"a\nb c", {l27 + "a ", in + "b c "}},
      {"\na \n\n b\n", {l27 + "a ", in + "b "}},
      {"a\n\rb\n\r", {l27 + "a ", in + "b "}},
      {"a\n" + std::string(60, 'C'), {l27 + "a ", in + std::string(53, 'C'), in + std::string(7, 'C') + " "}},
  };
  // With a label of 27, a 53-character word stays whole on the first line, a 60-character one is
  // cut into 52 and 8, and blanks collapse to one.
  for (const auto& c : cases) EXPECT_EQ(wrapped(c.info.c_str(), 27), c.lines) << c.info;
  // A null info gives only the label line.
  EXPECT_EQ(wrapped(nullptr, 27), std::vector<std::string>{l27});
  // 399 characters stay whole; 400 are cut to 375 and the mark.
  std::string all;
  for (const std::string& l : wrapped(std::string(399, 'x').c_str(), 27)) all += l;
  EXPECT_EQ(std::count(all.begin(), all.end(), 'x'), 399);
  all.clear();
  for (const std::string& l : wrapped(std::string(400, 'y').c_str(), 27)) all += l;
  EXPECT_EQ(std::count(all.begin(), all.end(), 'y'), 375);
  EXPECT_NE(all.find("yERROR STRING TOO BIG "), std::string::npos);
}

TEST(ErrorClasses, Names) {
  const struct {
    std::uint32_t cls;
    const char* name;
  } cases[] = {{0, "NOTIFY_ONLY"}, {1, "RECOV"},        {2, "NON_RECOV"},   {11, "COLD_RESET"}, {12, "Unknown"},
               {14, "Unknown"},    {15, "PARITY_ERROR"}, {18, "PROC_FAULTS"}, {19, "UNKNOWN"},    {20, "Unknown"},
               {0xFFFFFFFF, "Unknown"}};
  // 0, 1, 2, 11, 15, 18 and 19 have names; every other number, up to 0xFFFFFFFF, gives "Unknown",
  // distinct from 19's "UNKNOWN".
  for (const auto& c : cases) EXPECT_STREQ(Error::className(c.cls), c.name) << c.cls;
}

TEST(ErrorRecords, FormattedTextIsWrittenAsItIs) {
  tt::TempDir dir;
  Error::installHandler();
  ASSERT_TRUE(Error::errorEarlyInit("run.log", 0));
  ASSERT_EQ(LogStream::init("run.log", false), 0);
  // Type 0xFFFFFFFF prints as 4294967295 and class 1 as RECOV; the user and file names are written
  // as given, never used as formats. The info format is filled once, turning "%s and %d%%" with
  // "100%d" and 5 into "100%d and 5%".
  EXPECT_EQ(err_printf(0xFFFFFFFF, 1, "%s", "%d.c", 3, "%s and %d%%", "100%d", 5), 0u);
  const std::string longText(3000, 'z');
  // 3000 characters exceed the limit, so the info ends with the too-big mark.
  EXPECT_EQ(err_printf(2, 0, "usr", nullptr, 4, "%s", longText.c_str()), 0u);
  // Reports after this go through the stream, and their closing END rule is one dash longer.
  Error::initStreamError();
  EXPECT_EQ(err_report(3, 1, "strm", "", 5, "100%s", 5), 0u);
  LogStream::close();
  const std::string log = tt::readFile("run.log");
  EXPECT_NE(log.find(" error type               :4294967295\n"
                     " error class              :RECOV\n"
                     " user name                :%s\n"
                     " file name                :%d.c\n"
                     " line number              :3\n"
                     " error info               :100%d and 5% \n"
                     "------------------ END -----------------\n"),
            std::string::npos);
  EXPECT_NE(log.find("zzzERROR STRING TOO BIG \n------------------ END -----------------\n"), std::string::npos);
  EXPECT_NE(log.find("\n\n------------- ERROR RECORD -------------\n time                     :"), std::string::npos);
  EXPECT_NE(log.find(" user name                :strm\n file name                :\n"), std::string::npos);
  EXPECT_NE(log.find(" error info               :100%s \n------------------ END ------------------\n"),
            std::string::npos);
}

TEST(ErrorNodeCalls, DoNothing) {
  unsigned long reason = 9;
  // err_last_reset sets the reason to 0; install_rst_hdlr leaves the handle as it was.
  EXPECT_EQ(err_last_reset(&reason), 0u);
  EXPECT_EQ(reason, 0u);
  EXPECT_EQ(err_set_policy(1, 2), 0u);
  EXPECT_EQ(err_get_policy(1, 2), 0u);
  unsigned long handle = 7;
  EXPECT_EQ(install_rst_hdlr(0, nullptr, &handle), 0u);
  EXPECT_EQ(handle, 7u);
  EXPECT_EQ(err_kick_watchdog(), 0u);
}

}  // namespace
