/*
 * Tests the debug hook that answers queries about parsed command-line parameters. SetUp sends
 * trace output to "trc.log", parses a line with a version word, a first view of plain parameters
 * and a braced second view, and each query's answer is then read back from the file.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/common/cmd_args.h"
#include "platform/common/trc_printer.h"
#include "platform/trace/cmd_args_debug.h"
#include "test_files.h"
#include "trace_test_support.h"

namespace {

// The hook answers through the task's default stream, which reaches "trc.log".
class CmdHook : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::traceToFile();
    trc_init(true);
    CmdArgs::getCmdArgObj()->init();
    // From the expected answers: version "V7", view 1 holds "a=10 b s=text" and view 2 holds
    // "{a=2}".
    ASSERT_EQ(cmdArgsInit("V7 a=10 b s=text {a=2}"), CmdArgs::success_c);
  }
  void TearDown() override {
    trc_init(false);
    CmdArgs::getCmdArgObj()->init();
  }
  std::uint32_t command(const char* text) {
    std::string line = text;
    char word[64] = "";
    std::size_t blank = line.find(' ');
    // The first word is copied as the command word; the buffer is zero-filled, so the copy ends
    // with a terminator as long as the word is under 64 characters, and index 1 points at the word
    // after it.
    line.copy(word, blank == std::string::npos ? line.size() : blank);
    int index = 1;
    return dbgCmdArgCmd(&line[0], &index, word);
  }
  tt::TempDir dir;
};

TEST_F(CmdHook, AnswersEachQuery) {
  const struct {
    const char* line;
    std::uint32_t rc;
  } cases[] = {
      {"flag b", 1},      {"flag a", 1},     {"value a", 1},     {"value s", 1},     {"string s", 1},
      {"string zz", 1},   {"getView", 1},    {"getView 2", 1},   {"getView 9", 1},   {"setView 2", 1},
      {"setView 5", 1},   {"buildVersion", 1}, {"paramInfo", 1}, {"flag", 0},        {"getView x", 0},
      {"setView", 0},     {"other", 0},
  };
  // rc 1 means the hook handled the query, even when the answer is "not found"; 0 comes back for a
  // missing argument, a view that is not a number, or an unknown word.
  for (const auto& c : cases) EXPECT_EQ(command(c.line), c.rc) << c.line;
  EXPECT_EQ(tt::readFile("trc.log"),
            "getFlag - b is found\n\r"
            "getFlag - a is not found\n\r"
            "getValue - a is 10\n\r"
            "getValue - s is not found\n\r"
            "getString - s is text\n\r"
            "getString - zz is not found\n\r"
            "ViewId = 1\n\ra=10 b s=text \n\r"
            "ViewId = 2\n\r{a=2}\n\r"
            "View is not found\n\r"
            "ViewId = 2 is Set\n\r"
            "View is not found, error Code = ffffffff\n\r"
            "Version : V7\n\r"
            "nbrOfViews =  2\n\rParam Info : a=10 b s=text {a=2}\n\r");
}

TEST_F(CmdHook, HelpLines) {
  dbgCmdArgHelp();
  const std::string text = tt::readFile("trc.log");
  // The help text starts with an empty line, written as "\n\r".
  EXPECT_EQ(text.substr(0, 2), "\n\r");
  EXPECT_NE(text.find("setView <viewId>   - To set the command line parameters \n\r"), std::string::npos);
  EXPECT_NE(text.find("paramInfo          - To get the no.of Views and the param Info\n\r"), std::string::npos);
}

}  // namespace
