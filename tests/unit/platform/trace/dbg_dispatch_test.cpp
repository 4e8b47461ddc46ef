/*
 * Tests the debug dispatcher. dbg_link stores hooks under lower-case names of at most six
 * characters in a table sized by dbg_init. dbg_input reads the first word of a line and calls each
 * hook of that name in table order until one returns nonzero. The cases also cover help listing,
 * module mode kept in a caller's context string, reports of a full table and of unbalanced
 * critical sections, and the commands of the built-in "dbg" hook: flags, print, redirection, shell
 * priority, the tech-support sink and table-driven command lists. The test hooks record what they
 * were called with in calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"
#include "platform/common/os_calls.h"
#include "platform/psos/psos.h"
#include "platform/trace/dbg_dispatch.h"
#include "platform/xapi/xapi_task.h"
#include "trace_test_support.h"

namespace {

// What the test hooks were called with, in order.
std::vector<std::string> calls;

// Returns nonzero only for "mine"; its 0 for any other word lets the dispatcher go on to the next
// hook of the same name.
std::uint32_t krnlFirst(char*, int* index, char* cmdWord) {
  calls.push_back(std::string("first:") + cmdWord + ":" + std::to_string(*index));
  return std::strcmp(cmdWord, "mine") == 0 ? 7 : 0;
}
std::uint32_t krnlSecond(char*, int*, char* cmdWord) {
  calls.push_back(std::string("second:") + cmdWord);
  return 1;
}
void krnlHelp() { calls.push_back("help"); }
// Enters a critical section and never leaves it, so the dispatcher sees the lock count change
// across the call.
std::uint32_t leavesCritical(char*, int*, char*) {
  xt_entercritical();
  return 1;
}

// Each case starts a fresh dispatcher: 10 slots, the hook "dbg" in the first.
class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    tt::captureReports();
    // Ten slots, one of them taken by the built-in "dbg" hook.
    ASSERT_EQ(dbg_init(10, tt::captureSink), 0u);
    tt::clearCaptured();
    calls.clear();
  }
  std::uint32_t input(const char* line, char* context = nullptr) {
    std::string copy = line;
    return dbg_input(&copy[0], context);
  }
};

TEST_F(Dispatcher, SeventhExtraLinkFindsTheTableFull) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(dbg_link("krnl", krnlHelp, krnlFirst), 0u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dbg_link("bitm", nullptr, krnlSecond), 0u) << i;
  EXPECT_TRUE(tt::reports().empty());
  // dbg plus 3 krnl plus 6 bitm fill all 10 slots, so the next link fails with 0x12001; the
  // report's type 73729 is that same code in decimal.
  EXPECT_EQ(dbg_link("bitm", nullptr, krnlSecond), 0x12001u);
  ASSERT_EQ(tt::reports().size(), 1u);
  const tt::Report& r = tt::reports()[0];
  EXPECT_EQ(r.type, 73729u);
  EXPECT_EQ(r.cls, 1u);
  EXPECT_EQ(r.user, "dbg");
  EXPECT_EQ(r.info, "No free dbg_link space");
}

TEST_F(Dispatcher, NamesAreStoredLowerCaseCutToSix) {
  dbg_link("Memory", nullptr, krnlFirst);
  dbg_link("kerneltrace", nullptr, krnlFirst);
  ASSERT_NE(dbg_find_link("memory"), nullptr);
  EXPECT_STREQ(dbg_find_link("memory")->cmd_str, "memory");
  ASSERT_NE(dbg_find_link("kernel"), nullptr);
  EXPECT_STREQ(dbg_find_link("kernel")->cmd_str, "kernel");
  // A bare "dispatch_stats" reaches no hook, so only the second line prints. current_hooks 3
  // counts dbg and the two links above.
  input("dispatch_stats");
  input("dbg dispatch_stats");
  EXPECT_EQ(tt::captured(), "max_hooks     : 10\r\ncurrent_hooks : 3\r\n");
}

TEST_F(Dispatcher, SameNameHooksAreTriedInOrderAndListedOnce) {
  dbg_link("krnl", krnlHelp, krnlFirst);
  dbg_link("aaa", nullptr, krnlSecond);
  dbg_link("KRNL", krnlHelp, krnlSecond);
  const s_cmd* first = dbg_find_link("krnl");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->duplicated_name, 0);
  // The second krnl entry sits right after the first even though "aaa" was linked between them;
  // duplicated_name marks it as a repeat.
  EXPECT_EQ(first[1].duplicated_name, 1);
  EXPECT_EQ(first[1].cmd_proc, krnlSecond);

  // The first hook returns 0 for "other", so the second is tried and its 1 is returned. The index
  // handed over, 2, points past the word the hook gets.
  EXPECT_EQ(input("krnl other x"), 1u);
  EXPECT_EQ(calls, (std::vector<std::string>{"first:other:2", "second:other"}));
  calls.clear();
  EXPECT_EQ(input("KRNL mine"), 7u);
  EXPECT_EQ(calls, (std::vector<std::string>{"first:mine:2"}));

  EXPECT_EQ(input("help"), 0u);
  // Each name appears once, in name order, in columns 12 wide.
  EXPECT_EQ(tt::captured(), "\n\rFollowing topics are available :\n\r\n\raaa         dbg         krnl        \n\r\n\r");
  calls.clear();
  EXPECT_EQ(input("krnl help all"), 1u);
  // A topic's help calls the help of every hook sharing its name, so krnl's help runs twice.
  EXPECT_EQ(calls, (std::vector<std::string>{"help", "help"}));
  calls.clear();
  input("help krnl");
  EXPECT_EQ(calls, (std::vector<std::string>{"help", "help"}));
}

// A row holds five names; the sixth starts a new row.
TEST_F(Dispatcher, HelpListsSixthNameOnANewLine) {
  const char* names[] = {"a1", "a2", "a3", "a4", "a5", "a6"};
  for (const char* n : names) dbg_link(n, nullptr, krnlSecond);
  input("help all");
  EXPECT_EQ(tt::captured(),
            "\n\rFollowing topics are available :\n\r\n\ra1          a2          a3          a4          a5          "
            "\n\ra6          dbg         \n\r\n\r");
}

TEST_F(Dispatcher, ModuleModeEnteredByALoneModuleWordLeftByExit) {
  dbg_link("krnl", krnlHelp, krnlFirst);
  char context[32] = "";
  // A lone module word stores the name in context and returns 1; later lines go to that hook with
  // index 1, since no module word comes before.
  EXPECT_EQ(input("krnl", context), 1u);
  EXPECT_STREQ(context, "krnl");
  EXPECT_EQ(input("mine", context), 7u);
  EXPECT_EQ(calls, (std::vector<std::string>{"first:mine:1"}));
  // "exit" empties the context; an empty line, or an unknown first word with no context, returns
  // 0.
  EXPECT_EQ(input("exit", context), 1u);
  EXPECT_STREQ(context, "");
  EXPECT_EQ(input("", context), 0u);
  EXPECT_EQ(input("nobody here"), 0u);
}

TEST_F(Dispatcher, UnbalancedCriticalSectionIsReported) {
  ASSERT_NE(os_calls_allowed(), 0u);
  dbg_link("bad", nullptr, leavesCritical);
  EXPECT_EQ(input("bad go"), 1u);
  // Leaves the section the hook entered, so later cases start with no lock held.
  xt_exitcritical();
  ASSERT_EQ(tt::reports().size(), 1u);
  const tt::Report& r = tt::reports()[0];
  // The dispatcher compares the lock count before and after the hook (0x0 to 0x1) and reports it,
  // naming the full command line.
  EXPECT_EQ(r.type, 65543u);
  EXPECT_EQ(r.cls, 0u);
  EXPECT_EQ(r.user, "DBGP");
  EXPECT_EQ(r.info, "command 'bad go' has imbalanced preemption locks (0x0->0x1) (for example xt_enter/exitcritical)");
}

TEST_F(Dispatcher, DbgHookCommands) {
  const struct {
    const char* line;
    std::uint32_t rc;
    const char* output;
  } cases[] = {
      {"dbg fl", 1, "simout = off\r\n"},
      {"dbg fl simout on", 1, ""},
      {"dbg flags", 1, "simout = on\r\n"},
      {"dbg fl simout off", 1, ""},
      {"dbg fl", 1, "simout = off\r\n"},
      {"dbg print hello  world", 1, " hello  world\n\r"},
      {"dbg redirect", 1, "parse error\n\r"},
      {"dbg setp_shell x", 1, "Incorrect argument list. \r\n"},
      {"dbg erfatal", 1, ""},
      {"dbg erwarningX", 1, ""},
      {"dbg unknown", 0, ""},
  };
  // "fl" and "flags" both show the flags; "erfatal" and "erwarningX" return 1 and print nothing;
  // only the unknown word returns 0.
  for (const auto& c : cases) {
    tt::clearCaptured();
    EXPECT_EQ(input(c.line), c.rc) << c.line;
    EXPECT_EQ(tt::captured(), c.output) << c.line;
  }
  char line[] = "dbg erwarning";
  char word[] = "erwarning";
  int index = 2;
  action_record action{};
  // Scanning fills an action record from the words without carrying out the command.
  EXPECT_TRUE(dbg_scan_partial(line, &index, word, &action));
  EXPECT_EQ(action.action_type, A_ERR_WARNING);
}

TEST_F(Dispatcher, ShellPriorityChange) {
  std::uint32_t old = 0;
  // In this pSOS-style call, a new priority of 0 changes nothing and only reports the current
  // priority in old.
  ASSERT_EQ(t_setpri(0, 0, &old), 0u);
  input("dbg setp_shell 200");
  EXPECT_EQ(tt::captured(), "Priority of shell task changed from " + std::to_string(old) + " to 200\r\n");
  tt::clearCaptured();
  // Puts the shell task back at its starting priority.
  input(("dbg setp_shell " + std::to_string(old)).c_str());
}

TEST_F(Dispatcher, HelpOfTheDbgHook) {
  EXPECT_EQ(input("dbg help"), 1u);
  const std::string text = tt::captured();
  EXPECT_EQ(text.substr(0, 45), "\n\r--- [] optional, {} mandatory parameters.\n\r");
  EXPECT_NE(text.find("dispatch_stats                         : print statistics about dispatch module\n\r"),
            std::string::npos);
}

TEST_F(Dispatcher, RedirectionToAFileAndBack) {
  tt::TempDir dir;
  // While redirected, dbg_printf goes to the file and not to the sink; close_redirect returns it
  // to the sink.
  input("dbg redirect out.txt");
  dbg_printf("to file %d\n", 1);
  input("dbg close_redirect");
  dbg_printf("back\n");
  EXPECT_EQ(tt::readFile("out.txt"), "to file 1\n");
  EXPECT_EQ(tt::captured(), "back\n");
  input("dbg redirect out.txt");  // appends
  dbg_printf("again\n");
  // restore_output also ends a redirection, so the appended line is in the file when it is read.
  restore_output();
  EXPECT_EQ(tt::readFile("out.txt"), "to file 1\nagain\n");
}

// Adds 1000 to the length it is given, so a return value can be seen to come from this callback:
// "abc" gives 1003.
int techSink(char*, int length) { return length + 1000; }

TEST_F(Dispatcher, TechSupportRedirection) {
  // A null sink is refused; enabling and disabling each return 1 only when the state changes.
  // set_techsupport_mode returns the mode it replaces, 0 and then 3.
  EXPECT_EQ(enableDbgOutputRedirectionToTechSupport(nullptr), 0);
  EXPECT_EQ(enableDbgOutputRedirectionToTechSupport(techSink), 1);
  EXPECT_EQ(enableDbgOutputRedirectionToTechSupport(techSink), 0);
  tt::TempDir dir;
  redirect_output("blocked.txt");  // refused while tech support redirects
  EXPECT_FALSE(tt::fileExists("blocked.txt"));
  EXPECT_EQ(disableDbgOutputRedirectionToTechSupport(), 1);
  EXPECT_EQ(disableDbgOutputRedirectionToTechSupport(), 0);
  EXPECT_EQ(dispatchRegisterDbgOutputCallback(techSink), 0);
  EXPECT_EQ(dbg_prints("abc"), 1003);
  EXPECT_EQ(set_techsupport_taskid(5), 0u);
  EXPECT_EQ(set_techsupport_taskid(0), 1u);
  EXPECT_EQ(set_techsupport_mode(3), 0u);
  EXPECT_EQ(set_techsupport_mode(0), 3u);
}

std::uint32_t rowA(char*, int*, char*) { return 11; }
std::uint32_t rowB(char*, int*, char*) { return 22; }

TEST_F(Dispatcher, TableDrivenCommands) {
  const TnD_command_def table[] = {{"show", "<id>", "Show one", rowA}, {"set", "<id> <v>", "Set one", rowB}};
  char line[] = "mod setx 1";
  int index = 2;
  char word[] = "setx";
  // "setx" reaches the "set" row, whose handler returns 22. An empty word, an unknown word or a
  // 300-character line all return 0.
  EXPECT_EQ(process_TnD_command_def(table, 2, line, &index, word), 22u);
  char none[] = "";
  EXPECT_EQ(process_TnD_command_def(table, 2, line, &index, none), 0u);
  char other[] = "list";
  EXPECT_EQ(process_TnD_command_def(table, 2, line, &index, other), 0u);
  std::string longLine(300, 'x');
  EXPECT_EQ(process_TnD_command_def(table, 2, &longLine[0], &index, word), 0u);

  EXPECT_EQ(help_TnD_command_def(table, 2, nullptr, 0), 1u);
  // Each "name args" is padded to the longest one, "set <id> <v>" with 12 characters; a module
  // name, when given, is printed before each row.
  EXPECT_EQ(tt::captured(), "show <id>   : Show one\n\rset <id> <v>: Set one\n\r");
  tt::clearCaptured();
  help_TnD_command_def(table, 1, "mod", 0);
  EXPECT_EQ(tt::captured(), "mod show <id>: Show one\n\r");
}

}  // namespace
