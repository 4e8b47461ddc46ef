// Version texts and path joining.
#include <gtest/gtest.h>

#include "migrator/MigrUtility.h"

namespace {

// One input text and the output a conversion is expected to give for it; the three conversion
// tests share this type.
struct Conversion {
  const char* in;
  const char* out;
};

TEST(MigrUtility, SixCharacterFormFromDottedText) {
  const Conversion cases[] = {
      {"", ""},
      {"A4.500", "A4.500"},   // already in the form: unchanged
      {"4.5.0.0", "04.500"},
      {"4.4.0.7", "04.407"},
      {"4.5", "04.500"},      // missing numbers are 0
      {"010.1.0.0", "08.100"},  // strtol base 0: a leading 0 is octal
  };
  for (const Conversion& c : cases) {
    // The output starts as "junk" so each case shows that the function overwrites it, including
    // the empty input that gives an empty output.
    std::string out = "junk";
    MigrUtility::convertTo2dot3Format(c.in, out);
    EXPECT_EQ(c.out, out) << c.in;
  }
}

TEST(MigrUtility, DottedConversionOfSixCharacterForm) {
  // Only a six-character text with a dot in the third place converts. A3.30 is one character short
  // and A3-300 has a dash, so both give an empty output.
  const Conversion cases[] = {{"A3.300", "3.3.0.0"}, {"04.507", "4.5.0.7"}, {"A3.30", ""}, {"A3-300", ""}, {"", ""}};
  for (const Conversion& c : cases) {
    std::string out = "junk";
    MigrUtility::convertFrom2dot3Format(c.in, out);
    EXPECT_EQ(c.out, out) << c.in;
  }
}

TEST(MigrUtility, FourDottedNumbers) {
  // A leading letter shows up as a first number 0 followed by the digits, as A4.500 gives
  // 0.4.500.0. A two-digit start keeps both parts and fills the rest with 0, as 04.500 gives
  // 4.500.0.0.
  const Conversion cases[] = {{"", ""}, {"A4.500", "0.4.500.0"}, {"04.500", "4.500.0.0"}, {"4.5.0.0", "4.5.0.0"}};
  for (const Conversion& c : cases) {
    std::string out = "junk";
    MigrUtility::makeVersionString(c.in, out);
    EXPECT_EQ(c.out, out) << c.in;
  }
}

// A version that starts with a letter maps to the work directory itself. A two-digit version goes
// under data/ in its four-number form.
TEST(MigrUtility, ContainerDirectoryOfAVersion) {
  std::string out;
  MigrUtility::constructPath("work", "A4.500", out);
  EXPECT_EQ("work", out);
  MigrUtility::constructPath("work", "04.500", out);
  EXPECT_EQ("work/data/4.500.0.0", out);
}

// The version is the part after data/. A path with no such part gives an empty version, which
// replaces the earlier value.
TEST(MigrUtility, Release4VersionOfAPath) {
  std::string version = "junk";
  MigrUtility::getVersionFromPath("from_1/data/4.5.0.0/dm", version);
  EXPECT_EQ("4.5.0.0", version);
  MigrUtility::getVersionFromPath("from_1/data/dm", version);
  EXPECT_EQ("", version);
}

// The form needs exactly six characters with digits after the dot. The main release keeps the
// first digit after the dot and zeroes the last two: A4.507 gives A4.500.
TEST(MigrUtility, FormChecksAndMainRelease) {
  EXPECT_TRUE(MigrUtility::is2dot3Format("A3.300"));
  EXPECT_TRUE(MigrUtility::is2dot3Format("04.500"));
  EXPECT_FALSE(MigrUtility::is2dot3Format("A3.3000"));
  EXPECT_FALSE(MigrUtility::is2dot3Format("A3.3a0"));
  std::string out;
  MigrUtility::getMainReleaseVersion("A4.507", out);
  EXPECT_EQ("A4.500", out);
}

TEST(MigrUtility, EmptyTextEqualsNothing) {
  // Two empty texts do not count as equal: mystrcmp returns 0 only for equal non-empty texts and
  // -1 in every other case.
  EXPECT_EQ(-1, MigrUtility::mystrcmp("", ""));
  EXPECT_EQ(-1, MigrUtility::mystrcmp("A3.300", "A3.400"));
  EXPECT_EQ(-1, MigrUtility::mystrcmp("A4.500", "A3.300"));  // never positive
  EXPECT_EQ(0, MigrUtility::mystrcmp("A3.300", "A3.300"));
}

TEST(MigrUtility, PathPartsJoinWithOneSlash) {
  const struct {
    const char* first;
    const char* second;
    const char* joined;
  } cases[] = {{"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"},
               {"", "b", "b"},      {"a", "", "a"}};
  for (const auto& c : cases) {
    std::string out;
    MigrUtility::appendPath(c.first, c.second, out);
    EXPECT_EQ(c.joined, out) << c.first << " + " << c.second;
  }
  std::string out;
  // The three parts are joined as they are, with no separator added.
  MigrUtility::append("from_", "1", "_2", out);
  EXPECT_EQ("from_1_2", out);
}

}  // namespace
