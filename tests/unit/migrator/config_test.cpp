// The configuration file: its faults, its path tables and look-ups, and its
// keyword lines.
#include <filesystem>

#include "migr_config_text.h"
#include "migr_test_support.h"
#include "migrator/MigrCdePath.h"
#include "migrator/MigrConfig.h"
#include "migrator/MigrConfigFile.h"
#include "migrator/MigrErrors.h"

namespace {

// A path block with the three tables given.
std::string block(const std::string& tables) { return "START_PATH_CFG\n" + tables + "\nEND_PATH_CFG\n"; }

// The three tables must come in this order inside the block, releases, then cloning paths, then
// migration steps; the "out of order" case swaps the first two and gets the configtype syntax
// error.
const char* const releases = "releasetodbversion = [ {3.3,A3.300}, {3.4,A3.400} ]\n";
const char* const cloning = "cloningpaths = [ {A3.300,A3.300} ]\n";
const char* const steps = "migrpaths = [ {A3.300,A3.400} ]\n";

// Each test writes its own site.cfg into the scratch directory; TearDown drops the shared file
// instance so that no later test reads a buffer built from this test's text.
class MigrConfigTest : public mt::ScratchTest {
 protected:
  void TearDown() override {
    MigrConfig::deleteFileInstance();
    mt::ScratchTest::TearDown();
  }
  // The path tables of a file with this text.
  MigrConfigFile tables(const std::string& text) {
    mt::writeText("site.cfg", text);
    MigrConfig::setConfigFielName("site.cfg");
    // The MigrConfig is built right after the name is set, so it reads the text just written; the
    // parsed tables are returned by value.
    return MigrConfigFile(MigrConfig());
  }
  MigrConfig* reader(const std::string& text) {
    mt::writeText("site.cfg", text);
    MigrConfig::setConfigFielName("site.cfg");
    // Dropping the instance first makes getFileInstance build a new one from the text just written
    // instead of handing back one made by an earlier call.
    MigrConfig::deleteFileInstance();
    return MigrConfig::getFileInstance();
  }
};

TEST_F(MigrConfigTest, EveryFaultEndsTheToolWithItsRecord) {
  // The 19- and 20-character cases mark the element limit: 19 'v's still parse and fail only the
  // consistency check against releasetodbversion, while 20 is already a syntax error.
  const struct {
    const char* what;
    std::string text;  // the file; null text: no file at all
    std::uint32_t type;
    const char* info;
  } cases[] = {
      {"no file", "", MIGR_ERR_CONFIG_FILE, "Configuration file not found."},
      {"no markers", "hello\n", MIGR_ERR_CONFIG_FILE, "Missing Start,End path Delimiters in cfg file"},
      {"end marker only", "END_PATH_CFG\n", MIGR_ERR_CONFIG_FILE, "Missing Start,End path Delimiters in cfg file"},
      {"markers named in a comment only", "# the paths: START_PATH_CFG ... END_PATH_CFG\n", MIGR_ERR_CONFIG_FILE,
       "Missing Start,End path Delimiters in cfg file"},
      {"end marker inside a line only", "START_PATH_CFG\n" + std::string(releases) + cloning + steps + "# END_PATH_CFG\n",
       MIGR_ERR_CONFIG_FILE, "Missing Start,End path Delimiters in cfg file"},
      {"both markers on one line", "START_PATH_CFG END_PATH_CFG\n", MIGR_ERR_CONFIG_FILE,
       "Missing Start,End path Delimiters in cfg file"},
      {"end marker as part of a word", "START_PATH_CFG\n" + std::string(releases) + cloning + steps + "END_PATH_CFGS\n",
       MIGR_ERR_CONFIG_FILE, "Missing Start,End path Delimiters in cfg file"},
      {"out of order", block(std::string(cloning) + releases + steps), MIGR_ERR_ENGINE,
       "Syntax errors in reading configtype"},
      {"no cloning table", block(std::string(releases) + steps), MIGR_ERR_ENGINE,
       "Syntax errors in reading configtype"},
      {"no migrpaths table", block(std::string(releases) + cloning), MIGR_ERR_ENGINE,
       "Syntax errors in reading configrecords"},
      {"empty table", block(std::string(releases) + "cloningpaths = [ ]\n" + steps), MIGR_ERR_ENGINE,
       "Syntax errors in reading configrecords"},
      {"exclamation mark", block(std::string(releases) + cloning + "migrpaths = [ {A3.300,A3.400!} ]"),
       MIGR_ERR_ENGINE, "Syntax errors in reading configrecords"},
      {"20-character element",
       block(std::string(releases) + cloning + "migrpaths = [ {A3.300," + std::string(20, 'v') + "} ]"),
       MIGR_ERR_ENGINE,
       "Syntax errors in reading configrecords"},
      {"trailing comma", block(std::string(releases) + cloning + "migrpaths = [ {A3.300,A3.400}, ]"),
       MIGR_ERR_ENGINE, "Syntax errors in reading configrecords"},
      {"19-character element",
       block(std::string(releases) + cloning + "migrpaths = [ {A3.300," + std::string(19, 'v') + "} ]"),
       MIGR_ERR_ENGINE, "Inconsistency in tables migrpathArray and releasetodbVersionArray"},
      {"unknown step version", block(std::string(releases) + cloning + "migrpaths = [ {A3.300,A3.500} ]"),
       MIGR_ERR_ENGINE, "Inconsistency in tables migrpathArray and releasetodbVersionArray"},
      {"unknown cloning version", block(std::string(releases) + "cloningpaths = [ {A3.300,A3.301} ]" + steps),
       MIGR_ERR_ENGINE, "Inconsistency in tables cloningPathsArray and releasetodbVersionArray"},
  };
  // site.cfg is removed before every case, so a file left by an earlier case never stands in for
  // the "no file" case.
  for (const auto& c : cases) {
    std::filesystem::remove("site.cfg");
    // The "no file" case is picked by its title, not by its text, so its empty text is never
    // written.
    if (std::string(c.what) != "no file") mt::writeText("site.cfg", c.text);
    // The read runs inside runEnding because a fault ends the run with status 3; the lambda
    // captures nothing and finds the file by name.
    mt::Ended ended = mt::runEnding([] {
      MigrConfig::setConfigFielName("site.cfg");
      MigrConfigFile::getInstance();
    });
    EXPECT_EQ(3, ended.status) << c.what;
    // Exactly one report: the first fault ends the run before any later check can add another, and
    // index 0 is then safe to read.
    ASSERT_EQ(1u, ended.reports.size()) << c.what;
    EXPECT_EQ(c.type, ended.reports[0].type) << c.what;
    EXPECT_EQ(2u, ended.reports[0].cls) << c.what;
    EXPECT_EQ("migr", ended.reports[0].user) << c.what;
    EXPECT_EQ(c.info, ended.reports[0].info) << c.what;
  }
}

TEST_F(MigrConfigTest, AFileThatCannotBeReadIsCorrupted) {
  std::filesystem::create_directory("site.cfg");  // exists, but reads fail: also as root
  mt::Ended ended = mt::runEnding([] {
    MigrConfig::setConfigFielName("site.cfg");
    MigrConfig::getFileInstance();
  });
  EXPECT_EQ(3, ended.status);
  // The information holds two lines: the message, then the file name with the reason the read
  // failed.
  EXPECT_EQ("Configuration file is corrupted\nsite.cfg: not a regular file", ended.firstInfo());
}

TEST_F(MigrConfigTest, TablesWithoutAPathBlockAreNoConfigData) {
  mt::writeText("site.cfg", "hello\n");
  MigrConfig::setConfigFielName("site.cfg");
  MigrConfig reader;  // reports its own fault; this error service returns
  MigrConfigFile parsed(reader);
  // Index 0 is the fault the reader reports for itself, index 1 the one MigrConfigFile adds when
  // it gets no tables.
  ASSERT_EQ(2u, mt::reports().size());
  EXPECT_EQ(MIGR_ERR_ENGINE, mt::reports()[1].type);
  EXPECT_EQ("Unable to get configdata", mt::reports()[1].info);
}

TEST_F(MigrConfigTest, ReleasePairsToVersionPairs) {
  MigrConfigFile config = tables(mt::exampleConfig);
  std::string from, to;
  // Both releases are mapped through releasetodbversion and the first matching step in migrpaths
  // is returned; getNextDBVersion then goes on from there and gives false when no step is left.
  ASSERT_TRUE(config.getFirstDBVersion("3.3", "3.4", from, to));
  EXPECT_EQ("A3.300", from);
  EXPECT_EQ("A3.400", to);
  EXPECT_FALSE(config.getNextDBVersion("3.3", "3.4", from, to));
  ASSERT_TRUE(config.getFirstDBVersion("3.x", "4.4", from, to));  // prefix "3"
  EXPECT_EQ("A3.400", from);
  EXPECT_EQ("A4.400", to);
  EXPECT_FALSE(config.getNextDBVersion("3.x", "4.4", from, to));
  ASSERT_TRUE(config.getFirstDBVersion("4.4", "4.5", from, to));  // exactly 4.4, not 4.4.07
  EXPECT_EQ("A4.400", from);
  EXPECT_FALSE(config.getNextDBVersion("4.4", "4.5", from, to));
  EXPECT_FALSE(config.getFirstDBVersion("3.3", "4.5", from, to));  // no direct step
}

TEST_F(MigrConfigTest, WildcardMatchesEveryReleaseWithItsPrefix) {
  MigrConfigFile config = tables(block(
      "releasetodbversion = [ {4.5,A4.500}, {5.0,A5.000}, {5.1,A5.100}, {50,A50.00}, {6.0,A6.000} ]\n"
      "cloningpaths = [ {A5.000,A5.000} ]\n"
      "migrpaths = [ {A4.500,A5.000}, {A4.500,A5.100}, {A4.500,A50.00}, {A4.500,A6.000} ]\n"));
  std::string from, to;
  std::vector<std::string> found;
  // The first/next pair is walked as a cursor until it returns false, collecting each to-version
  // in the order migrpaths lists them.
  for (bool more = config.getFirstDBVersion("4.5", "5.x", from, to); more;
       more = config.getNextDBVersion("4.5", "5.x", from, to))
    found.push_back(to);
  // "50" matches because the prefix is "5", the text before ".x", without its dot; 6.0 has no such
  // prefix and is left out.
  EXPECT_EQ((std::vector<std::string>{"A5.000", "A5.100", "A50.00"}), found);
}

TEST_F(MigrConfigTest, ABlankAfterTheCommaBelongsToTheElement) {
  MigrConfigFile config = tables(block(
      "releasetodbversion = [ {3.3,A3.300}, {3.4, A3.400} ]\n"
      "cloningpaths = [ {A3.300,A3.300} ]\n"
      "migrpaths = [ {A3.300, A3.400} ]\n"));
  // The blank after the comma stays in the element, so the stored step is {A3.300, " A3.400"}, and
  // plain "A3.400" is neither a step target nor a known to-version.
  EXPECT_FALSE(config.checkMigrPath("A3.300", "A3.400"));
  EXPECT_FALSE(config.checkToVersion("A3.400"));
  EXPECT_TRUE(config.checkMigrPath("A3.300", " A3.400"));
}

// The path block lies between the lines that begin with the markers: a
// marker word in a comment or inside another line moves neither end.
TEST_F(MigrConfigTest, ThePathBlockLiesBetweenMarkerLines) {
  const std::string tablesText = std::string(releases) + cloning + steps;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a top comment naming both markers",
       "# the paths stand between START_PATH_CFG and END_PATH_CFG\n" + block(tablesText)},
      {"a comment inside naming the end marker",
       "START_PATH_CFG\n" + std::string(releases) + "# END_PATH_CFG comes after migrpaths\n" + cloning + steps +
           "END_PATH_CFG\n"},
      {"blanks before the markers, a comment after", " \tSTART_PATH_CFG\n" + tablesText + "  END_PATH_CFG # end\n"},
      {"carriage returns", "START_PATH_CFG\r\n" + tablesText + "END_PATH_CFG\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes and parses its own text; an empty report list shows that no marker was
    // missed or taken from a comment.
    MigrConfigFile config = tables(c.text);
    EXPECT_TRUE(mt::reports().empty());
    EXPECT_TRUE(config.checkMigrPath("A3.300", "A3.400"));
    // The target version comes first and the source second, as the several-steps test shows.
    EXPECT_TRUE(config.doesFromTopathExist("A3.400", "A3.300"));
  }
}

TEST_F(MigrConfigTest, CloningPathsAndVersionChecks) {
  MigrConfigFile config = tables(mt::exampleConfig);
  std::string from, to;
  int position = 0;
  // position is the cursor between calls; the example holds one cloning pair, so the second call
  // gives false.
  ASSERT_TRUE(config.getCloningPaths(from, to, position));
  EXPECT_EQ("A4.400", from);
  EXPECT_EQ("A4.407", to);
  EXPECT_FALSE(config.getCloningPaths(from, to, position));
  EXPECT_TRUE(config.checkFromVersion("A3.300"));
  // A4.500 occurs only as the target of a step, so it counts as a to-version but not as a
  // from-version.
  EXPECT_FALSE(config.checkFromVersion("A4.500"));
  EXPECT_TRUE(config.checkToVersion("A4.500"));
  EXPECT_TRUE(config.checkMigrPath("A3.400", "A4.400"));
  EXPECT_FALSE(config.checkMigrPath("A4.400", "A3.400"));
}

TEST_F(MigrConfigTest, APathExistsOverSeveralSteps) {
  MigrConfigFile config = tables(block(
      "releasetodbversion = [ {3.2,A3.200}, {3.3,A3.300}, {3.4,A3.400}, {3.5,A3.500}, {3.6,A3.600} ]\n"
      "cloningpaths = [ {A3.200,A3.200} ]\n"
      "migrpaths = [ {A3.200,A3.300}, {A3.300,A3.500}, {A3.400,A3.600}, {A3.500,A3.600} ]\n"));
  // A3.300 reaches A3.600 over two steps, A3.300 to A3.500 to A3.600; the reverse has no step, and
  // a version with itself has no path at all.
  EXPECT_TRUE(config.doesFromTopathExist("A3.600", "A3.300"));
  EXPECT_FALSE(config.doesFromTopathExist("A3.300", "A3.600"));
  EXPECT_FALSE(config.doesFromTopathExist("A3.300", "A3.300"));
}

TEST_F(MigrConfigTest, AContinuationLineAddsItsWords) {
  MigrConfig* config = reader(std::string(mt::exampleConfig) +
                              "OTHER_PATH /a\n"
                              "\n"
                              "# a comment inside\n"
                              "   + /b\n"
                              "NEXT x\n");
  std::vector<std::string> words;
  // The blank line and the comment between are skipped; the "+" line adds /b, making three words
  // with the keyword counted.
  EXPECT_EQ(3, config->readKeywordLine("OTHER_PATH", words));
  EXPECT_EQ((std::vector<std::string>{"OTHER_PATH", "/a", "/b"}), words);
  // Both OTHER_PATH and the example's CDE_FILE_PATH contain PATH; a count of 0 shows neither was
  // taken.
  EXPECT_EQ(0, config->readKeywordLine("PATH", words));  // never inside a longer word
}

TEST_F(MigrConfigTest, KeywordsMatchOnlyWholeWords) {
  MigrConfig* config = reader(std::string(mt::exampleConfig) + "# COUNT NEXT\nNEXT_T 1\n#EXT old\nNT NANT-A\n");
  char value[20] = "";
  // "COUNT" ends in NT and comes first; NANT-A shows that only the whole word NT was matched.
  ASSERT_TRUE(config->readMyCmdLine("NT", value, 19));
  EXPECT_STREQ("NANT-A", value);
  // NEXT and NEXT_T both contain EXT and stand earlier, yet the value is "old", from the "#EXT"
  // line.
  ASSERT_TRUE(config->readMyCmdLine("EXT", value, 19));  // "#EXT": the commented-out tag
  EXPECT_STREQ("old", value);
  ASSERT_TRUE(config->readMyCmdLine("CHAIN", value, 19));
  EXPECT_STREQ("A", value);
}

TEST_F(MigrConfigTest, OneWordOnlyWhenItFits) {
  MigrConfig* config = reader(std::string(mt::exampleConfig) + "EXT 123456789012345\nLONG 12345678901234567890\n");
  char value[20] = "";
  // The limit of 19 allows the 15-character value; the 20-character LONG value does not fit, so
  // the call fails and the buffer keeps its earlier contents.
  ASSERT_TRUE(config->readMyCmdLine("EXT", value, 19));
  EXPECT_STREQ("123456789012345", value);
  EXPECT_FALSE(config->readMyCmdLine("LONG", value, 19));
  EXPECT_STREQ("123456789012345", value);  // left alone
  EXPECT_FALSE(config->readMyCmdLine("MISSING", value, 19));
}

TEST_F(MigrConfigTest, NumbersAndWordRows) {
  const std::string longWord(100, 'w');
  MigrConfig* config = reader(std::string(mt::exampleConfig) + "NUMBERS 10 1f 7\nWORDS " + longWord + " b\n");
  unsigned long one = 0;
  // true reads the numbers as hex, so "10" gives 16; false reads it as decimal 10.
  ASSERT_TRUE(config->readMyCmdLine("NUMBERS", &one, true));
  EXPECT_EQ(0x10ul, one);
  ASSERT_TRUE(config->readMyCmdLine("NUMBERS", &one, false));
  EXPECT_EQ(10ul, one);
  unsigned long two[2] = {};
  // The array holds two numbers, so two are read and the third, 7, is not; two[1] is "1f" read as
  // hex, 31.
  EXPECT_EQ(2, config->readMyCmdLine("NUMBERS", two, sizeof two, true));
  EXPECT_EQ(0x1ful, two[1]);
  char rows[2][MigrFileItf::wordRowSize];
  EXPECT_EQ(2, config->readMyCmdLine("WORDS", rows, 2));
  // rows[1] holds the long word, so rows[0] takes the keyword; a word longer than a row is cut to
  // its first 79 characters.
  EXPECT_EQ(longWord.substr(0, 79), rows[1]);
}

TEST_F(MigrConfigTest, RefreshReadsTheTextAgain) {
  MigrConfig* config = reader(mt::exampleConfig);
  mt::writeText("site.cfg", std::string(mt::exampleConfig) + "LATE yes\n");
  char value[20] = "";
  // The instance keeps the text it read when made: the line written later is neither found nor in
  // getConfigText until refreshBuffer reads the file again.
  EXPECT_FALSE(config->readMyCmdLine("LATE", value, 19));
  EXPECT_EQ(mt::exampleConfig, config->getConfigText());
  config->refreshBuffer();
  EXPECT_TRUE(config->readMyCmdLine("LATE", value, 19));
  EXPECT_EQ(std::string(mt::exampleConfig) + "LATE yes\n", config->getConfigText());
}

// The one reading of the CDE profile directory that the run control and the
// profile readers share.
TEST(MigrCdePath, TheDirectoryOrTheReason) {
  // A value of exactly the maximum length is found; one more character gives migrCdePathTooLong.
  const std::string longest(cdeFilePathMaxLength, 'd');
  const struct {
    std::string text;
    MigrCdePathResult result;
    std::string directory;  // when found
  } cases[] = {
      {"CDE_FILE_PATH cde", migrCdePathFound, "cde"},
      {"CDE_FILE_PATH cde\r\n", migrCdePathFound, "cde"},
      {"X 1\nCDE_FILE_PATH \t /srv/cde dir \t\nCDE_FILE_PATH other\n", migrCdePathFound, "/srv/cde dir"},
      {"CDE_FILE_PATH\n", migrCdePathFound, ""},
      {"#CDE_FILE_PATH cde", migrCdePathMissing, ""},
      {"MY_CDE_FILE_PATH x", migrCdePathMissing, ""},
      {"CDE_FILE_PATHS x", migrCdePathMissing, ""},
      {"", migrCdePathMissing, ""},
      {"CDE_FILE_PATH " + longest + "\n", migrCdePathFound, longest},
      {"CDE_FILE_PATH " + longest + "d", migrCdePathTooLong, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // directory starts as "untouched" to show that it is set only when the result is
    // migrCdePathFound.
    std::string directory = "untouched";
    EXPECT_EQ(c.result, migrCdeFilePath(c.text, directory));
    // The first CDE_FILE_PATH line wins; blanks and tabs around the value, and a carriage return,
    // are dropped while inner blanks stay; a bare keyword gives an empty directory, and a
    // commented or longer keyword counts as missing.
    EXPECT_EQ(c.result == migrCdePathFound ? c.directory : "untouched", directory);
  }
}

}  // namespace
