/*
 * Tests GOgetopt, GOgetopt_long and GOgetopt_long_only, which parse an argument vector held in a
 * getopt_info rather than in globals. It also tests the helpers that turn a debug command line
 * into such a vector. Args builds the vector from owned strings so the parser can reorder the
 * pointers while the texts stay alive. The cases cover the ordering chosen by the option string's
 * first character, required and optional arguments, and long options. They also cover the
 * diagnostics, which GetoptMessages reads back from the trace printer's trc.log file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/node_getopt.h"
#include "platform/common/trc_printer.h"
#include "test_files.h"

namespace {

// Owns the argument texts; the parser permutes the pointers.
struct Args {
  // info is zeroed so optind starts at 0, and opterr is set so that errors are reported. argv
  // points into texts, which must not change while info is in use.
  explicit Args(std::vector<std::string> words) : texts(std::move(words)) {
    std::memset(&info, 0, sizeof info);
    info.opterr = 1;
    for (std::string& t : texts) info.argv[info.argc++] = &t[0];
  }
  std::string at(int i) const { return info.argv[i]; }
  std::vector<std::string> texts;
  getopt_info info;
};

TEST(Getopt, LettersWithArgumentsThenEnd) {
  Args a({"prog", "-a", "-bX", "file"});
  // Starting from optind 0, the first call skips argv[0]. "b:" takes the rest of the word "-bX" as
  // its argument.
  EXPECT_EQ(GOgetopt(&a.info, "ab:"), 'a');
  EXPECT_EQ(GOgetopt(&a.info, "ab:"), 'b');
  EXPECT_STREQ(a.info.optarg, "X");
  EXPECT_EQ(GOgetopt(&a.info, "ab:"), -1);
  EXPECT_EQ(a.at(a.info.optind), "file");
}

TEST(Getopt, NonOptionsAreMovedBehind) {
  Args a({"prog", "file", "-a", "-b", "arg", "other"});
  EXPECT_EQ(GOgetopt(&a.info, "ab:"), 'a');
  EXPECT_EQ(GOgetopt(&a.info, "ab:"), 'b');
  EXPECT_STREQ(a.info.optarg, "arg");
  EXPECT_EQ(GOgetopt(&a.info, "ab:"), -1);
  // Options are moved to the front. After -1, optind 4 is the first non-option, and both
  // non-options keep their original order.
  EXPECT_EQ(a.info.optind, 4);
  EXPECT_EQ(a.at(4), "file");
  EXPECT_EQ(a.at(5), "other");
}

TEST(Getopt, OrderingsAndDoubleDash) {
  Args req({"prog", "file", "-a"});
  // A leading '+' stops at the first non-option. A leading '-' returns each non-option as code 1
  // with the word in optarg.
  EXPECT_EQ(GOgetopt(&req.info, "+a"), -1);
  EXPECT_EQ(req.info.optind, 1);

  Args inOrder({"prog", "file", "-a"});
  EXPECT_EQ(GOgetopt(&inOrder.info, "-a"), 1);
  EXPECT_STREQ(inOrder.info.optarg, "file");
  EXPECT_EQ(GOgetopt(&inOrder.info, "-a"), 'a');
  EXPECT_EQ(GOgetopt(&inOrder.info, "-a"), -1);

  Args dashes({"prog", "-a", "--", "-b"});
  EXPECT_EQ(GOgetopt(&dashes.info, "ab"), 'a');
  // "--" ends the options and is consumed, leaving optind on "-b".
  EXPECT_EQ(GOgetopt(&dashes.info, "ab"), -1);
  EXPECT_EQ(dashes.at(dashes.info.optind), "-b");

  Args grouped({"prog", "-ac", "-o", "-c"});
  // A leading ':' is part of the string. "o::" takes an argument only from the rest of its own
  // word, so the following -c is parsed as an option.
  EXPECT_EQ(GOgetopt(&grouped.info, ":aco::"), 'a');
  EXPECT_EQ(GOgetopt(&grouped.info, ":aco::"), 'c');
  EXPECT_EQ(GOgetopt(&grouped.info, ":aco::"), 'o');
  EXPECT_EQ(grouped.info.optarg, nullptr);  // optional: only the rest of the word
  EXPECT_EQ(GOgetopt(&grouped.info, ":aco::"), 'c');
  EXPECT_EQ(GOgetopt(&grouped.info, ":aco::"), -1);
}

TEST(Getopt, LongOptions) {
  int flag = 0;
  const option longopts[] = {{"verbose", 0, &flag, 7}, {"name", 1, nullptr, 'n'}, {"nap", 2, nullptr, 'p'},
                             {nullptr, 0, nullptr, 0}};
  // The flag member makes --verbose store 7 in flag and return 0. --name takes x after '=' or y as
  // the next word, and --nap has an optional argument and gets none.
  Args a({"prog", "--verbose", "--name=x", "--name", "y", "--nap", "-name", "z"});
  int index = -1;
  EXPECT_EQ(GOgetopt_long(&a.info, "n:", longopts, &index), 0);
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(GOgetopt_long(&a.info, "n:", longopts, &index), 'n');
  EXPECT_STREQ(a.info.optarg, "x");
  EXPECT_EQ(GOgetopt_long(&a.info, "n:", longopts, &index), 'n');
  EXPECT_STREQ(a.info.optarg, "y");
  EXPECT_EQ(GOgetopt_long(&a.info, "n:", longopts, &index), 'p');
  EXPECT_EQ(a.info.optarg, nullptr);
  // GOgetopt_long_only also matches the single-dash "-name" against the long table and takes z as
  // its argument.
  EXPECT_EQ(GOgetopt_long_only(&a.info, "n:", longopts, &index), 'n');
  EXPECT_STREQ(a.info.optarg, "z");
  EXPECT_EQ(GOgetopt_long_only(&a.info, "n:", longopts, &index), -1);
}

// Diagnostics go to the trace printer, which writes "trc.log" in the working directory.
class GetoptMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    // Messages reach trc.log, which trace() reads relative to the current directory.
    testsupport::traceToFile();
    trc_init(true);
  }
  // Tracing is switched off after each case.
  void TearDown() override { trc_init(false); }
  std::string trace() {
    std::ifstream in("trc.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  testsupport::ScratchDir dir_;
};

TEST_F(GetoptMessages, EachErrorItsText) {
  const option longopts[] = {{"name", 1, nullptr, 'n'}, {"nap", 0, nullptr, 'p'}, {"quiet", 0, nullptr, 'q'},
                             {nullptr, 0, nullptr, 0}};
  const struct {
    std::vector<std::string> argv;
    const char* optstring;
    int rc;
    const char* message;
  } cases[] = {
      {{"prog", "-z"}, "ab", '?', "prog: invalid option -- z\r\n"},
      {{"prog", "-b"}, "ab:", '?', "prog: option requires an argument -- b\r\n"},
      {{"prog", "-b"}, ":ab:", ':', "prog: option requires an argument -- b\r\n"},
      {{"prog", "--na"}, "", '?', "prog: option `--na' is ambiguous\r\n"},
      {{"prog", "--quiet=1"}, "", '?', "prog: option `--quiet' doesn't allow an argument\r\n"},
      {{"prog", "--name"}, "", '?', "prog: option `--name' requires an argument\r\n"},
      {{"prog", "--what"}, "", '?', "prog: unrecognized option `--what'\r\n"},
  };
  // Messages accumulate in one trc.log, so the expected text is their concatenation in case order.
  // "--na" is ambiguous between name and nap. A leading ':' changes the return for a missing
  // argument to ':' while the message still appears.
  std::string expected;
  for (const auto& c : cases) {
    Args a(c.argv);
    EXPECT_EQ(GOgetopt_long(&a.info, c.optstring, longopts, nullptr), c.rc) << c.message;
    expected += c.message;
  }
  Args quiet({"prog", "-z"});
  // With opterr 0, the unknown letter is still returned as '?' and stored in optopt, but nothing
  // is added to the trace, as the final comparison shows.
  quiet.info.opterr = 0;
  EXPECT_EQ(GOgetopt(&quiet.info, "a"), '?');
  EXPECT_EQ(quiet.info.optopt, 'z');
  EXPECT_EQ(trace(), expected);
}

TEST(GetoptDbg, LineBecomesArguments) {
  char line[] = "cmd sub -a  x\tlast";
  char word[] = "sub";
  getopt_info info;
  std::memset(&info, 0, sizeof info);
  // A nonzero optind checks that the scan resets it to 0.
  info.optind = 5;
  // argv[0] is the passed word. The rest come from word 2 of the line on, where "-a" sits with cmd
  // as word 0; runs of blanks give no empty words, and argv ends with nullptr.
  ASSERT_EQ(getopt_dbgscan(&info, line, 2, word), 0u);
  EXPECT_EQ(info.optind, 0);
  ASSERT_EQ(info.argc, 4);
  EXPECT_STREQ(info.argv[0], "sub");
  EXPECT_STREQ(info.argv[1], "-a");
  EXPECT_STREQ(info.argv[2], "x");
  EXPECT_STREQ(info.argv[3], "last");
  EXPECT_EQ(info.argv[4], nullptr);
  info.opterr = 1;
  EXPECT_EQ(GOgetopt(&info, "a"), 'a');
}

TEST(GetoptDbg, TooManyWords) {
  // The word plus 62 line words makes argc 63, which fits. 63 line words give
  // GETOPT_ERR_TOO_MANY_ARGS with argc 0.
  for (int words : {62, 63}) {
    std::string line = "cmd";
    for (int i = 0; i < words; ++i) line += " w";
    char* argv[GETOPT_MAX_ARGS];
    int argc = -1;
    char word[] = "cmd";
    std::uint32_t rc = getopt_dbg2argv(&line[0], 1, word, &argc, argv);
    EXPECT_EQ(rc, words == 63 ? GETOPT_ERR_TOO_MANY_ARGS : 0u);
    EXPECT_EQ(argc, words == 63 ? 0 : 63);
  }
}

}  // namespace
