/*
 * Checks the error-report service, the debug link table and the OS-call flag. The ErrCapture
 * fixture installs capture, which appends each report to a global vector, and puts the previous
 * handler back afterwards. inChild runs a function in a forked child with standard error on a
 * pipe, which shows the plain handler's text and exit status. Cases that end the process or fill
 * the table run in children, so the parent's state stays as it was for the other cases.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/dbg_link.h"
#include "platform/common/err_service.h"
#include "platform/common/os_calls.h"

namespace {

// Runs fn in a child process; gives its exit status and what it wrote to stderr.
struct ChildRun {
  int status;
  std::string err;
};

// The child's stderr becomes the pipe's write end. The parent closes its own copy of that end so
// that read sees end of file once the child exits, then reaps the child. A child ended by a signal
// reports -1.
ChildRun inChild(void (*fn)()) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, "pipe"};
  // Flushing before fork keeps buffered stdio output from being written twice, once by each
  // process.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    fn();
    // _exit ends the child without running the parent's atexit handlers or flushing its streams.
    _exit(0);
  }
  close(fds[1]);
  std::string err;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, err};
}

struct Report {
  std::uint32_t type, cls;
  std::string name, file, info;
  int line;
};
std::vector<Report> reports;

std::uint32_t capture(std::uint32_t errortype, std::uint32_t errorclass, const char* name, const char* file, int line,
                      const char* errorinfo) {
  // Null strings are stored as empty, because std::string cannot be built from a null pointer.
  reports.push_back({errortype, errorclass, name ? name : "", file ? file : "", errorinfo ? errorinfo : "", line});
  // 7 is the value the reporting calls must pass back to their callers.
  return 7;
}

class ErrCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    reports.clear();
    before_ = err_set_handler(capture);
  }
  void TearDown() override { err_set_handler(before_); }
  err_handler_type before_ = nullptr;
};

TEST_F(ErrCapture, HandlerGetsEveryArgumentAndFormattedText) {
  // The last argument is the info's length: "all tasks blocked" has 17 characters.
  EXPECT_EQ(err_report(0x10007, 2, "krnl", "f.cpp", 12, "all tasks blocked", 17), 7u);
  // err_printf formats the info itself, so "%%" yields one percent sign. A null file name is
  // accepted.
  EXPECT_EQ(err_printf(0x12001, 1, "dbg", nullptr, 3, "%s %d%%", "x", 42), 7u);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].type, 0x10007u);
  EXPECT_EQ(reports[0].cls, 2u);
  EXPECT_EQ(reports[0].name, "krnl");
  EXPECT_EQ(reports[0].file, "f.cpp");
  EXPECT_EQ(reports[0].line, 12);
  EXPECT_EQ(reports[0].info, "all tasks blocked");
  EXPECT_EQ(reports[1].info, "x 42%");
  EXPECT_EQ(err_set_handler(nullptr), capture);  // null puts the plain handler back
}

// Classes 0 and 1 print one line, with the type in decimal and hex, and return 0, so the child
// exits 0.
TEST(ErrPlain, ReturningClassesWriteOneLine) {
  ChildRun r = inChild([] {
    std::uint32_t rc = err_report(0x12001, 1, "dbg", "x.cpp", 1, "No free dbg_link space", 22);
    rc |= err_printf(5, 0, "ostr", nullptr, 0, "n=%d", 9);
    _exit(rc == 0 ? 0 : 1);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "error type 73729 (0x12001), class 1, user dbg, info No free dbg_link space\n"
            "error type 5 (0x5), class 0, user ostr, info n=9\n");
}

// Classes 2, 20 and 3 each end the child with status 3 after exactly one line. The last case
// passes null for the user, the file and the info.
TEST(ErrPlain, OtherClassesEndTheRunWithStatus3) {
  for (void (*fn)() : {+[] { err_report(15, 2, "SIGN", nullptr, 0, "STRAY SIGNAL", 12); },
                       +[] { err_printf(0x10007, 20, "krnl", nullptr, 0, "all tasks blocked"); },
                       +[] { err_report(1, 3, nullptr, nullptr, 0, nullptr, 0); }}) {
    ChildRun r = inChild(fn);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(inChild([] { err_report(15, 2, "SIGN", nullptr, 0, "STRAY SIGNAL", 12); }).err,
            "error type 15 (0xf), class 2, user SIGN, info STRAY SIGNAL\n");
}

std::uint32_t hookA(char*, int*, char*) { return 1; }
std::uint32_t hookB(char*, int*, char*) { return 2; }

// Registration lowers the name and keeps at most 6 characters. Lookup matches on those 6
// characters whatever the case, and the first match wins, so hookA is found. The entry right after
// it in the table is flagged as a duplicated name.
TEST(DbgLink, KeepsRegistrationsLowerCaseCutToSix) {
  ASSERT_EQ(dbg_find_link("memory"), nullptr);
  EXPECT_EQ(dbg_link("Memory", nullptr, hookA), 0u);
  EXPECT_EQ(dbg_link("memory", nullptr, hookB), 0u);
  const s_cmd* first = dbg_find_link("MEMORYX");  // compared on 6 characters
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->cmd_str, "memory");
  EXPECT_EQ(first->cmd_proc, hookA);
  EXPECT_EQ(first->duplicated_name, 0);
  EXPECT_EQ(first[1].duplicated_name, 1);
}

TEST(DbgLink, FullTableRefusesAndReportsRecoverable) {
  // In a child: the table stays usable for the other cases of this program.
  ChildRun r = inChild([] {
    std::uint32_t rc = dbg_link("keep", nullptr, hookA);
    // Registers until a call fails, at most 100 times. The table has to fill within that for rc to
    // become DBG_ERR_TABLE_FULL, and the first entry must still be found with hookA.
    for (int i = 0; i < 100 && rc == 0; ++i) rc = dbg_link("fill", nullptr, hookB);
    bool kept = dbg_find_link("keep") != nullptr && dbg_find_link("keep")->cmd_proc == hookA;
    _exit(rc == DBG_ERR_TABLE_FULL && kept ? 0 : 1);
  });
  EXPECT_EQ(r.status, 0);
  // The refusal also goes through the plain handler as class 1, which returns, so the child
  // reaches its own _exit.
  EXPECT_EQ(r.err, "error type 73729 (0x12001), class 1, user dbg, info No free dbg_link space\n");
}

// The flag starts off. pmd_mode_disable turns calls on and returns the old 0, and pmd_mode_enable
// turns them off and returns 1. set_pmd_flag returns the value it replaces: 5 comes back when 0 is
// set.
TEST(OsCalls, OneFlagOffUntilTheDispatcherStarts) {
  EXPECT_EQ(os_calls_allowed(), 0u);
  EXPECT_EQ(pmd_mode_disable(), 0u);
  EXPECT_NE(os_calls_allowed(), 0u);
  EXPECT_EQ(pmd_mode_enable(), 1u);
  EXPECT_EQ(os_calls_allowed(), 0u);
  EXPECT_EQ(set_pmd_flag(5), 0u);
  EXPECT_EQ(set_pmd_flag(0), 5u);
}

}  // namespace
