// The debug mode's module dispatcher: how a console line reaches a module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbg_test_support.h"
#include "platform/log/MigrDbgBase.h"
#include "platform/log/MigrDbgDispatch.h"

namespace {

// What the modules were asked to do, one text per call.
std::vector<std::string> calls_g;

// Records which registration's help ran.
template <int Id>
void helpOf() {
  calls_g.push_back("help" + std::to_string(Id));
}

template <int Id>
std::uint32_t commandOf(char* line, int* index, char* word) {
  // Records the id, the word, its 1-based word index and the whole line, e.g. "cmd1 pt @2 [Dm pt
  // /x T]" for the second word at top level.
  calls_g.push_back("cmd" + std::to_string(Id) + " " + word + " @" + std::to_string(*index) + " [" + line + "]");
  return 1;
}

class Dispatch : public testing::Test {
 protected:
  void SetUp() override {
    calls_g.clear();
    dt::catchConsole();
  }
  // One console line, as the line reader hands it over.
  bool input(const std::string& text) {
    // The line is kept in a member so the writable buffer handed to dbgInput stays alive for the
    // call.
    line_m = text;
    return dispatch_m.dbgInput(&line_m[0]);
  }
  MigrDbgDispatch dispatch_m;
  std::string line_m;
};

TEST_F(Dispatch, ModuleWordIsLowerCasedButTheCommandWordsAreNot) {
  dispatch_m.dbgLink("dm", helpOf<1>, commandOf<1>);
  // "DM" is lower-cased to "dm", which enters the module and prints the "dm>" prompt.
  EXPECT_TRUE(input("DM"));
  EXPECT_EQ("dm", dispatch_m.currentModule());
  EXPECT_EQ("dm>", dt::console());
  // Inside a module only exact lower-case "exit" leaves; "EXIT now" goes to the command as typed,
  // giving console "dm>" then "dm>" then ">".
  EXPECT_TRUE(input("EXIT now"));
  EXPECT_EQ("dm", dispatch_m.currentModule());
  EXPECT_TRUE(input("exit"));
  EXPECT_EQ("", dispatch_m.currentModule());
  EXPECT_EQ((std::vector<std::string>{"cmd1 EXIT @1 [EXIT now]"}), calls_g);
  EXPECT_EQ("dm>dm>>", dt::console());
}

TEST_F(Dispatch, TopLevelCommandGoesToTheFirstRegistrationOnly) {
  dispatch_m.dbgLink("dm", helpOf<1>, commandOf<1>);
  dispatch_m.dbgLink("dm", helpOf<2>, commandOf<2>);
  // At top level the module word is followed by the command at index 2, and only the first "dm"
  // registration gets it; the prompt stays ">".
  EXPECT_TRUE(input("Dm pt /x T"));
  EXPECT_EQ((std::vector<std::string>{"cmd1 pt @2 [Dm pt /x T]"}), calls_g);
  EXPECT_EQ(">", dt::console());
}

TEST_F(Dispatch, HelpReachesOneOrEveryRegistration) {
  const struct {
    const char* line;
    std::vector<std::string> calls;
  } cases[] = {
      {"help dm", {"help1"}},
      {"dm help", {"help1", "help2"}},
  };
  // "help dm" reaches the first registration only, while "dm help", or "help" inside the module,
  // reaches both.
  dispatch_m.dbgLink("dm", helpOf<1>, commandOf<1>);
  dispatch_m.dbgLink("dm", helpOf<2>, commandOf<2>);
  for (const auto& c : cases) {
    calls_g.clear();
    EXPECT_TRUE(input(c.line));
    EXPECT_EQ(c.calls, calls_g) << c.line;
  }
  calls_g.clear();
  input("dm");
  EXPECT_TRUE(input("help"));
  EXPECT_EQ((std::vector<std::string>{"help1", "help2"}), calls_g);
}

TEST_F(Dispatch, ModuleListRows) {
  const struct {
    int modules;
    const char* listing;
  } cases[] = {
      {6,
       "m0          m1          m2          m3          \n\r"
       "m4          m5          "},
      {10,
       "m0          m1          m2          m3          \n\r"
       "m4          m5          m6          m7          m8          \n\r"
       "m9          "},
  };
  static const help_proc_type noHelp = helpOf<0>;
  for (const auto& c : cases) {
    MigrDbgDispatch dispatch;
    // Listed names are padded to 12 characters, four on the first row and five on each later one:
    // 10 modules give rows of 4, 5 and 1.
    for (int i = 0; i < c.modules; ++i) dispatch.dbgLink(("m" + std::to_string(i)).c_str(), noHelp, commandOf<0>);
    for (const char* line : {"HELP", "help all"}) {
      dt::catchConsole();
      std::string text = line;
      EXPECT_TRUE(dispatch.dbgInput(&text[0]));
      EXPECT_EQ(std::string("Following topics are available :\n\r") + c.listing + "\n\r\n\r>", dt::console());
    }
  }
}

TEST_F(Dispatch, EmptyLinesOnlyPrompt) {
  dispatch_m.dbgLink("dm", helpOf<1>, commandOf<1>);
  // DEL, like space, tab and carriage return, only separates words, so each of these lines just
  // prints ">".
  for (const char* line : {"", " \t\r", "\x7f"}) {
    EXPECT_TRUE(input(line));
  }
  input("dm");
  EXPECT_TRUE(input(""));
  EXPECT_TRUE(input(" \t"));
  EXPECT_TRUE(calls_g.empty());
  // Three top-level prompts, then entering dm and two empty lines give three "dm>" prompts.
  EXPECT_EQ(">>>dm>dm>dm>", dt::console());
}

TEST_F(Dispatch, UnknownNamesAndTopLevelExit) {
  dispatch_m.dbgLink("dm", helpOf<1>, commandOf<1>);
  dispatch_m.dbgLink("Upper", helpOf<2>, commandOf<2>);
  EXPECT_TRUE(input("FOO bar"));
  EXPECT_TRUE(input("help xyz"));
  EXPECT_TRUE(input("Upper"));  // registered names are not lower-cased: unreachable
  EXPECT_EQ(
      "foo: No such module registered\n\r>"
      "xyz: No such module registered\n\r>"
      "upper: No such module registered\n\r>",
      dt::console());
  dt::catchConsole();
  // A top-level EXIT, after leading blanks, returns false and prints no prompt.
  EXPECT_FALSE(input("  EXIT"));
  EXPECT_EQ("", dt::console());
  EXPECT_TRUE(calls_g.empty());
}

TEST_F(Dispatch, EveryRegistrationIsKeptAsGiven) {
  dispatch_m.dbgLink("dm", helpOf<1>, commandOf<1>);
  dispatch_m.dbgLink("dm", helpOf<1>, commandOf<1>);
  dispatch_m.dbgLink("a_module_name_longer_than_19", helpOf<1>, commandOf<1>);
  ASSERT_EQ(3, dispatch_m.moduleCount());
  EXPECT_EQ("dm", dispatch_m.module(1).getAppName());
  // Names are cut to 19 characters.
  EXPECT_EQ("a_module_name_longe", dispatch_m.module(2).getAppName());
  // getInstance returns the same object on every call.
  EXPECT_EQ(MigrDbgDispatch::getInstance(), MigrDbgDispatch::getInstance());
}

TEST(DispatchLink, MissingArgumentsAbort) {
  MigrDbgDispatch dispatch;
  // A null name, help or command aborts; each is tried in a child process so the test process
  // survives.
  EXPECT_TRUE(dt::aborts([&] { dispatch.dbgLink(nullptr, helpOf<1>, commandOf<1>); }));
  EXPECT_TRUE(dt::aborts([&] { dispatch.dbgLink("dm", nullptr, commandOf<1>); }));
  EXPECT_TRUE(dt::aborts([&] { dispatch.dbgLink("dm", helpOf<1>, nullptr); }));
  EXPECT_FALSE(dt::aborts([&] { dispatch.dbgLink("dm", helpOf<1>, commandOf<1>); }));
}

TEST(DispatchWords, WordsAndSeparators) {
  const std::string longWord(300, 'w');
  const struct {
    std::string text;
    int nr;
    int found;
    const char* word;
  } cases[] = {
      {"  one\ttwo\r\nthree", 2, 1, "three"},
      {"a\x7f" "b", 1, 1, "b"},
      {"a\xc3\xa9z", 1, 1, "z"},     // bytes from 128 on separate words
      {"x!~y", 0, 1, "x!~y"},        // every printable character is a word character
      {"one two", 2, 0, "untouched"},
      {"", 0, 0, "untouched"},
      {"  " + longWord + " ", 0, 1, longWord.c_str()},
  };
  for (const auto& c : cases) {
    std::string word = "untouched";
    // nr is 0-based; when the line has fewer words, 0 is returned and word keeps its old text. A
    // 300-character word comes back whole.
    EXPECT_EQ(c.found, MigrDbgDispatch::getSubstrings(c.text.c_str(), word, c.nr)) << c.text;
    EXPECT_EQ(c.word, word) << c.text;
  }
  std::string mixed = "MiXeD 1";
  MigrDbgDispatch::strTolower(mixed);
  EXPECT_EQ("mixed 1", mixed);
}

}  // namespace
