// The command tags written back into the configuration file.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "migr_config_text.h"
#include "migr_test_support.h"
#include "migrator/MigrConfig.h"
#include "migrator/MigrControl.h"
#include "unprivileged.h"

namespace {

struct Tags {
  std::string nt, ext, chain, loopback;
};

class CommandTagsTest : public mt::ScratchTest {
 protected:
  void TearDown() override {
    MigrConfig::deleteFileInstance();
    mt::ScratchTest::TearDown();
  }
  // One run's tag update on file, as a new run would do it.
  void update(const Tags& tags, const std::string& file = "site.cfg") {
    MigrConfig::deleteFileInstance();
    MigrControl control("testkey");
    control.updateCommandTags(file, tags.nt, tags.ext, tags.chain, tags.loopback);
  }
  // The text after "END_PATH_CFG\n".
  std::string afterBlock() {
    const std::string text = mt::readText("site.cfg");
    return text.substr(text.find("END_PATH_CFG\n") + 13);
  }
};

// The example with its "CHAIN A" line taken out.
std::string exampleWithoutChain() {
  std::string text = mt::exampleConfig;
  text.erase(text.find("CHAIN A\n"), 8);
  return text;
}

TEST_F(CommandTagsTest, ATagGoesRightAfterTheBlockAndARerunChangesNothing) {
  mt::writeText("site.cfg", exampleWithoutChain());
  update({"", "", "A", ""});
  EXPECT_EQ(mt::exampleConfig, mt::readText("site.cfg"));
  update({"", "", "A", ""});
  EXPECT_EQ(mt::exampleConfig, mt::readText("site.cfg"));
}

TEST_F(CommandTagsTest, ANewValueReplacesTheOld) {
  mt::writeText("site.cfg", mt::exampleConfig);
  update({"", "", "B", ""});
  EXPECT_EQ("CHAIN B\nCDE_FILE_PATH /srv/keldo/cde\n", afterBlock());
}

TEST_F(CommandTagsTest, NoOptionRemovesTheTag) {
  mt::writeText("site.cfg", mt::exampleConfig);
  update({});
  EXPECT_EQ(exampleWithoutChain(), mt::readText("site.cfg"));
}

TEST_F(CommandTagsTest, CommentedTagsAndLongerWordsAreLeftAlone) {
  mt::writeText("site.cfg", exampleWithoutChain() + "#CHAIN B\n# COUNT NEXT\n");
  update({"NANT-A", "", "A", ""});
  EXPECT_EQ("NT NANT-A\nCDE_FILE_PATH /srv/keldo/cde\n#CHAIN B\n# COUNT NEXT\n", afterBlock());
  update({});
  EXPECT_EQ("CDE_FILE_PATH /srv/keldo/cde\n#CHAIN B\n# COUNT NEXT\n", afterBlock());
}

// Only whole tag lines after the path block are the tags; every other text
// that names a tag stays, whatever the options.
TEST_F(CommandTagsTest, TagWordsOutsideTagLinesStay) {
  const std::string before = "# Site A: the NT board is NANT-D, CHAIN A is active, EXT trunk 7\n";
  const std::string after =
      "# the LOOPBACK line is written by keldo\n"
      "# CHAIN B\n"
      "CHAIN A is active\n"
      "CHAIN\n"
      "EXTRA NT 1\n"
      " NT NANT-A\n"
      "NTX 1\n";
  std::string text = exampleWithoutChain();
  text.insert(0, before);
  text.insert(text.find("CDE_FILE_PATH"), after);
  const Tags runs[] = {{}, {"NANT-D", "7", "B", "LB"}, {}};
  for (const Tags& tags : runs) {
    mt::writeText("site.cfg", text);
    update(tags);
    const std::string written = tags.nt.empty() ? "" : "LOOPBACK LB\nNT NANT-D\nCHAIN B\nEXT 7\n";
    EXPECT_EQ(text.substr(0, text.find("END_PATH_CFG\n") + 13) + written + after + "CDE_FILE_PATH /srv/keldo/cde\n",
              mt::readText("site.cfg"));
  }
}

// A tag line as an editor may leave it: blanks and tabs around the value, a
// carriage return, no line end at the end of the file.
TEST_F(CommandTagsTest, TagLinesWithOtherBlanksAndLineEnds) {
  const struct {
    const char* line;
    const char* option;
    const char* left;  // what follows the block afterwards
    bool breakGoes;    // the last line, without a line end, goes with the break before it
  } cases[] = {
      {"CHAIN \t A \r\n", "A", "CHAIN \t A \r\n", false},
      {"CHAIN\tA\r\n", "B", "CHAIN B\n", false},
      {"CHAIN A", "", "", true},
      {"CHAIN A", "B", "CHAIN B", false},
      {"#CHAIN A\n", "B", "#CHAIN A\n", false},
      {"#CHAIN A\nCHAIN A\n", "", "#CHAIN A\nCHAIN A\n", false},
      {"CHAIN A\n#CHAIN B\n", "", "#CHAIN B\n", false},
      {"CHAIN 12345678901234567890\n", "", "CHAIN 12345678901234567890\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string text = exampleWithoutChain();
    text.erase(text.find("CDE_FILE_PATH"));
    mt::writeText("site.cfg", text + c.line);
    update({"", "", c.option, ""});
    EXPECT_EQ(text.substr(0, text.size() - (c.breakGoes ? 1 : 0)) + c.left, mt::readText("site.cfg"));
  }
}

// A tag line goes after the end marker's whole line, whatever stands on it,
// and only a line that begins with a marker is one; a run without the option
// takes the line out again.
TEST_F(CommandTagsTest, ATagLineFollowsTheWholeMarkerLine) {
  std::string paths = exampleWithoutChain();
  paths.erase(paths.find("END_PATH_CFG"));
  const std::string topComment = "# the paths stand between START_PATH_CFG and END_PATH_CFG\n";
  const struct {
    const char* what;
    std::string text;
    std::string written;  // after the run with -loopback 5
    std::string removed;  // after a run without it
  } cases[] = {
      {"a comment after the marker", paths + "END_PATH_CFG   # end of the paths\nX 1\n",
       paths + "END_PATH_CFG   # end of the paths\nLOOPBACK 5\nX 1\n", paths + "END_PATH_CFG   # end of the paths\nX 1\n"},
      {"a top comment naming both markers", topComment + paths + "END_PATH_CFG\nX 1\n",
       topComment + paths + "END_PATH_CFG\nLOOPBACK 5\nX 1\n", topComment + paths + "END_PATH_CFG\nX 1\n"},
      {"a comment in the block naming the end marker", paths + "# END_PATH_CFG follows\nEND_PATH_CFG\n",
       paths + "# END_PATH_CFG follows\nEND_PATH_CFG\nLOOPBACK 5\n", paths + "# END_PATH_CFG follows\nEND_PATH_CFG\n"},
      {"blanks before the marker, a carriage return", paths + "\t END_PATH_CFG\r\nX 1\r\n",
       paths + "\t END_PATH_CFG\r\nLOOPBACK 5\nX 1\r\n", paths + "\t END_PATH_CFG\r\nX 1\r\n"},
      {"the marker line last, without a line end", paths + "END_PATH_CFG", paths + "END_PATH_CFG\nLOOPBACK 5",
       paths + "END_PATH_CFG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mt::writeText("site.cfg", c.text);
    update({"", "", "", "5"});
    EXPECT_EQ(c.written, mt::readText("site.cfg"));
    update({"", "", "", "5"});
    EXPECT_EQ(c.written, mt::readText("site.cfg"));
    update({});
    EXPECT_EQ(c.removed, mt::readText("site.cfg"));
  }
}

TEST_F(CommandTagsTest, AllFourTagsInTheirOrder) {
  mt::writeText("site.cfg", exampleWithoutChain());
  update({"NANT-A", "e", "A", "1"});
  EXPECT_EQ("LOOPBACK 1\nNT NANT-A\nCHAIN A\nEXT e\nCDE_FILE_PATH /srv/keldo/cde\n", afterBlock());
}

TEST_F(CommandTagsTest, AFifteenCharacterValueIsWrittenOnce) {
  mt::writeText("site.cfg", exampleWithoutChain());
  update({"", "123456789012345", "", ""});
  update({"", "123456789012345", "", ""});
  EXPECT_EQ("EXT 123456789012345\nCDE_FILE_PATH /srv/keldo/cde\n", afterBlock());
}

TEST_F(CommandTagsTest, TheModeIsKeptAndALinkKept) {
  mt::writeText("real.cfg", mt::exampleConfig);
  ::chmod("real.cfg", 0640);
  std::filesystem::create_symlink("real.cfg", "site.cfg");
  update({"", "", "B", ""});
  EXPECT_TRUE(std::filesystem::is_symlink("site.cfg"));
  EXPECT_EQ(0640u, mt::modeOf("real.cfg"));
  EXPECT_NE(std::string::npos, mt::readText("real.cfg").find("END_PATH_CFG\nCHAIN B\n"));
  EXPECT_EQ(2u, std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()));
}

TEST_F(CommandTagsTest, AnUnwritableDirectoryLeavesTheFileAsItWas) {
  std::filesystem::create_directory("ro");
  mt::writeText("ro/site.cfg", mt::exampleConfig);
  ::chmod("ro", 0555);
  mt::Ended ended = mt::runEnding([] {
    if (!testsupport::becomeUnprivileged()) return;
    MigrControl control("testkey");
    control.updateCommandTags("ro/site.cfg", "", "", "B", "");
  });
  EXPECT_EQ(3, ended.status);
  EXPECT_EQ("Could NOT open the configuration file\nro/site.cfg: Permission denied", ended.firstInfo());
  EXPECT_EQ(mt::exampleConfig, mt::readText("ro/site.cfg"));
}

// A file size limit makes the write of the new text fall short: also as root.
TEST_F(CommandTagsTest, AShortWriteLeavesTheFileAsItWas) {
  mt::writeText("site.cfg", mt::exampleConfig);
  mt::Ended ended = mt::runEnding([] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small = {16, 16};
    setrlimit(RLIMIT_FSIZE, &small);
    MigrControl control("testkey");
    control.updateCommandTags("site.cfg", "", "", "B", "");
  });
  EXPECT_EQ(3, ended.status);
  EXPECT_EQ("Could NOT write to the the configuration file\nsite.cfg: File too large", ended.firstInfo());
  EXPECT_EQ(mt::exampleConfig, mt::readText("site.cfg"));
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()));
}

}  // namespace
