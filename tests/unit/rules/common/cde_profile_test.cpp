// The reading of a CDE profile's text: line search, split into words,
// numbers and value texts, and the lines each says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rules/common/CdeProfile.h"

namespace {

// A Case's form of zero or below sends it to readNumber, reading hex only for hexNumberForm; any
// positive form is the CdeFormat bits handed to readValues, as the branch in the test loop
// chooses.
constexpr int numberForm = 0;
constexpr int hexNumberForm = -1;
// A value no read writes: a failed number read must leave it in place, and the values arrays'
// count starts at it so a count that is never set would show.
constexpr std::uint32_t untouched = 0xDEADBEEF;

struct Case {
  const char* title;
  std::string profile;
  const char* name;
  int form;  // numberForm, hexNumberForm, or the CdeFormat bits of the values form
  // 1 when the parameter is found and read, 0 when it is not, as the rows pair them.
  int result;
  std::vector<std::uint32_t> numbers;  // the number, or the values as numbers
  std::vector<std::string> texts;      // the values as texts
  // An empty list leaves the said lines unchecked.
  CdeLines lines;                      // every line said, in order
};

// The first line of a read; words(n) follows it, with n the words on the found line counting the
// name: "start_timer 30" gives 2, the name alone gives 1.
std::string start(const char* name) { return std::string("start to read CDE Parameter : ") + name; }
std::string words(int n) { return "get CDE parameter number :" + std::to_string(n); }
// Said by some reads between the start and words lines, as the rows show; its trailing blank is
// part of the text and is compared exactly.
const char* const tab = "the separator is Tab ";
// The lines, then the two of a failed number lookup of name.
CdeLines numberFails(CdeLines lines, const std::string& name) {
  // The first failure line carries the MgchMgsl variant's prefix, which another variant replaces,
  // as the last test shows.
  lines.push_back("MgchMgsl migration, Read Parameter " + name + " from CDE profile fail!");
  lines.push_back("Read CDE parameter: " + name + " fail!");
  return lines;
}

// Every form the table names, run on one case; the values form's arrays as
// large as the MgchMgsl callers clear them.
struct ValuesArrays {
  // Zeroed so the checks after a read can tell the slots it wrote from those it left; a stored
  // text is cut to 35 characters, per the "text cut" row.
  char texts[35][cdeWordSlot] = {};
  std::uint32_t lengths[35] = {};
  std::uint32_t numbers[35] = {};
  // Starts at untouched: a successful read sets it to the value count, a failed one to 0, or to
  // 0xFFFFFFFF when the profile is empty.
  std::uint32_t count = untouched;
  // Pointers into this object, so the arrays must outlive the read that fills them.
  CdeValuesOut out() { return {texts, lengths, numbers, &count}; }
};

TEST(CdeProfile, ReadsAParameterAsTheProfileHoldsIt) {
  const std::string forty(40, 't');
  // The limit rows trace the number rules: 2147483648 stops at 2147483647, -1 wraps to 4294967295,
  // -2147483649 gives 0x80000000, hex FFFFFFFF also stops at 2147483647, and a word with no
  // leading digit reads as 0.
  const Case cases[] = {
      {"blank", "start_timer 30", "start_timer", numberForm, 1, {30}, {}, {start("start_timer"), words(2)}},
      {"tab", "start_timer\t30", "start_timer", numberForm, 1, {30}, {}, {start("start_timer"), tab, words(2)}},
      {"no value", "start_timer", "start_timer", numberForm, 0, {untouched}, {},
       numberFails({start("start_timer"), tab, words(1)}, "start_timer")},
      {"hash comment", "# start_timer 30", "start_timer", numberForm, 0, {untouched}, {},
       numberFails({start("start_timer"), "read CDE line fail!"}, "start_timer")},
      {"slash comment after blanks", "   / start_timer 30", "start_timer", numberForm, 0, {untouched}, {},
       numberFails({start("start_timer"), "read CDE line fail!"}, "start_timer")},
      {"tab before the mark is no comment", "\t# start_timer 31", "start_timer", numberForm, 1, {31}, {}, {}},
      {"inside a longer word", "max_data_jitter 10", "data_jitter", numberForm, 1, {10}, {}, {}},
      {"case matters", "START_TIMER 1\nstart_timer 2", "start_timer", numberForm, 1, {2}, {}, {}},
      {"end stops", "x 1\nend\nstart_timer 5", "start_timer", numberForm, 0, {untouched}, {},
       numberFails({start("start_timer"), tab, words(0)}, "start_timer")},
      {"end with carriage return does not", "x 1\nend\r\nstart_timer 5", "start_timer", numberForm, 1, {5}, {}, {}},
      {"end on the first line does not", "end\nstart_timer 5", "start_timer", numberForm, 1, {5}, {}, {}},
      {"empty lines do not count", "\n\nend\nstart_timer 6\r\n", "start_timer", numberForm, 1, {6}, {}, {}},
      {"text without carriage return",
       "ephemeralTermPrefix abc\r",
       "ephemeralTermPrefix",
       cdeFormatText,
       1,
       {},
       {"abc"},
       {start("ephemeralTermPrefix"), words(2)}},
      {"text cut", "p " + forty, "p", cdeFormatText, 1, {}, {forty.substr(0, 35)}, {}},
      {"numbers",
       "data_jitter 60 40 50",
       "data_jitter",
       cdeFormatNumber,
       1,
       {60, 40, 50},
       {},
       {start("data_jitter"), words(4)}},
      {"hex number", "DSCP_voice 2E", "DSCP_voice", cdeFormatNumber | cdeFormatHex, 1, {46}, {}, {}},
      {"texts and numbers", "p 0x1f 7x", "p", cdeFormatText | cdeFormatNumber | cdeFormatHex, 1, {31, 0x7}, {"0x1f", "7x"},
       {}},
      {"above the signed limit", "v 2147483648", "v", numberForm, 1, {2147483647}, {}, {}},
      {"negative", "v -1", "v", numberForm, 1, {4294967295u}, {}, {}},
      {"below the signed limit", "v -2147483649", "v", numberForm, 1, {0x80000000u}, {}, {}},
      {"hex above the signed limit", "v FFFFFFFF", "v", hexNumberForm, 1, {2147483647}, {}, {}},
      {"hex with 0x and blanks", "v  0x2e", "v", hexNumberForm, 1, {46}, {}, {}},
      {"no digit", "v abc", "v", numberForm, 1, {0}, {}, {}},
      {"tab split sees the first piece only", "x\t1 \t2", "x", cdeFormatNumber, 1, {1}, {}, {start("x"), tab, words(2)}},
      {"empty profile, number", "", "x", numberForm, 0, {untouched}, {}, numberFails({}, "x")},
      {"empty profile, values", "", "x", cdeFormatText | cdeFormatNumber, 0, {}, {},
       {"Read CDE parameterName: x fail!"}},
      {"name alone, values", "x\n", "x", cdeFormatNumber, 0, {}, {}, {start("x"), tab, words(1),
                                                                       "Read CDE parameterName: x fail!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CdeLines lines;
    // The number form: value starts at untouched so the failing rows can expect it back.
    if (c.form <= 0) {
      std::uint32_t value = untouched;
      EXPECT_EQ(c.result, cdeProfile_readNumber(c.profile, c.name, value, c.form == hexNumberForm, cdeMgslVariant,
                                                lines));
      EXPECT_EQ(c.numbers.at(0), value);
    } else {
      ValuesArrays a;
      EXPECT_EQ(c.result, cdeProfile_readValues(c.profile, c.name, a.out(), c.form, cdeMgslVariant, lines));
      // Text and number forms fill their arrays from the same words, so the longer expectation is
      // the count: "p 0x1f 7x" gives 2 texts and 2 numbers.
      const std::size_t values = std::max(c.numbers.size(), c.texts.size());
      // A failed read's count separates the two failures: 0xFFFFFFFF for an empty profile, 0 for a
      // found name with no value, as in the last two rows.
      EXPECT_EQ(c.result == 0 ? std::uint32_t(c.profile.empty() ? 0xFFFFFFFFu : 0u) : values, a.count);
      for (std::size_t i = 0; i < c.numbers.size(); ++i) EXPECT_EQ(c.numbers[i], a.numbers[i]) << i;
      for (std::size_t i = 0; i < c.texts.size(); ++i) {
        EXPECT_EQ(c.texts[i], std::string(a.texts[i])) << i;
        EXPECT_EQ(c.texts[i].size(), a.lengths[i]) << i;
      }
      // Nothing beyond the values, and no text where none was asked for.
      for (std::size_t i = (c.form & cdeFormatText) != 0 ? values : 0; i < 35; ++i) EXPECT_EQ(0, a.texts[i][0]) << i;
      for (std::size_t i = (c.form & cdeFormatNumber) != 0 ? values : 0; i < 35; ++i) EXPECT_EQ(0u, a.numbers[i]) << i;
    }
    if (!c.lines.empty()) {
      EXPECT_EQ(c.lines, lines);
    }
  }
}

TEST(CdeProfile, LongLinesStayWithinTheirBounds) {
  // 50 words of 100 characters after the name: a line of over 5000.
  std::string line = "p";
  for (int i = 0; i < 50; ++i) line += " " + std::to_string(i % 10) + std::string(99, 'w');
  CdeLines lines;
  // Each word after the name is 100 characters; the tokenizer keeps maxWords words, the name and
  // 34 values, and cuts each value to 79 characters.
  const std::vector<std::string> words = cdeProfile_tokenize(line, cdeMgslVariant.maxWords, lines);
  ASSERT_EQ(35u, words.size());
  EXPECT_EQ("p", words[0]);
  for (std::size_t i = 1; i < words.size(); ++i) EXPECT_EQ(79u, words[i].size()) << i;

  ValuesArrays a;
  // The values form also keeps 34 values: its texts are cut further to 35 characters, and each
  // number is the digit its word starts with.
  ASSERT_EQ(1, cdeProfile_readValues(line + "\n", "p", a.out(), cdeFormatText | cdeFormatNumber, cdeMgslVariant,
                                     lines));
  EXPECT_EQ(34u, a.count);
  for (std::size_t i = 0; i < 34; ++i) {
    EXPECT_EQ(35u, a.lengths[i]);
    EXPECT_EQ(35u, std::strlen(a.texts[i]));
    EXPECT_EQ(i % 10, a.numbers[i]);
  }
  // Slot 34 stays empty, because 35 words leave 34 values in slots 0 to 33.
  EXPECT_EQ(0, a.texts[34][0]);
  std::uint32_t value = 0;
  // The number read succeeds on the line with no trailing newline.
  EXPECT_EQ(1, cdeProfile_readNumber(line, "p", value, false, cdeMgslVariant, lines));
  EXPECT_EQ(0u, value);  // "0www...": the digits before the first letter
}

TEST(CdeProfile, AVariantTakesFewerWordsAndShorterTexts) {
  // Words capped at five and texts at five characters, with its own failure prefix: the name and
  // four values fit, and "u_law_long" is cut to "u_law".
  const CdeProfileVariant fiveWords = {5, 5, "MGCHUP migration, Read Parameter "};
  ValuesArrays a;
  CdeLines lines;
  ASSERT_EQ(1, cdeProfile_readValues("defaultISDNCodec u_law_long 2 3 4 5 6\n", "defaultISDNCodec", a.out(),
                                     cdeFormatText, fiveWords, lines));
  EXPECT_EQ(4u, a.count);
  EXPECT_EQ("u_law", std::string(a.texts[0]));
  EXPECT_EQ(0, a.texts[4][0]);
  std::uint32_t value = 0;
  // A profile without y fails, and its first failure line, second from the end, carries this
  // variant's prefix.
  EXPECT_EQ(0, cdeProfile_readNumber("x", "y", value, false, fiveWords, lines));
  EXPECT_EQ("MGCHUP migration, Read Parameter y from CDE profile fail!", lines.at(lines.size() - 2));
}

}  // namespace
