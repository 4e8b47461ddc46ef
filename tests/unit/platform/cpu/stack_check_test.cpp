/*
 * Tests the stack checker: the high-water scan, the fill and pattern of new stacks, the
 * Stack_check_Dump_usage table, and fatal ends. Table tests capture stdout and pick a task's rows
 * by the id prefix. Fatal tests run in a forked child and compare its trace log or stdout. Tasks
 * are more urgent than the init task, so each runs until it blocks before the test goes on.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_extras_support.h"
#include "platform/common/trc_printer.h"
#include "platform/cpu/stack_check.h"
#include "test_files.h"

namespace {

using cpux::task_info;

const char detail0Header[] =
    "   ID         NAME         LOW        HIGH      TOTAL     MAX USED    MIN AVAILABLE     MAX SP\r\n";
const char detail1Header[] =
    "   ID         NAME         LOW        HIGH      TOTAL     MAX USED     USED      MIN AVAILABLE   "
    "AVAILABLE       MAX SP             SP         OVERFLOW?\r\n";

unsigned char* stack_bytes(rtems_id id) { return static_cast<unsigned char*>(task_info(id).stack_area); }

// --- high-water mark --------------------------------------------------------

struct Mark_case {
  const char* what;
  std::vector<int> touched;  // byte offsets that no longer hold the fill
  int mark;                  // expected offset, -1 for none
};

// The scan starts at offset 32 and reports the lowest 8-byte word with a non-fill byte: 24 is
// ignored, and 107 lies in the word from 104.
const Mark_case markCases[] = {
    {"untouched stack", {}, -1},
    {"use only below the scan start", {24}, -1},
    {"use reaching the scan start", {32}, 32},
    {"the lowest of several", {200, 104}, 104},
    {"one byte marks its whole word", {107}, 104},
};

TEST(StackHighWater, LowestWordThatLostTheFill) {
  for (const Mark_case& c : markCases) {
    alignas(16) unsigned char stack[256];
    std::memset(stack, STACK_CHECK_FILL_BYTE, sizeof stack);
    for (int at : c.touched) stack[at] = 0;
    const void* mark = Stack_check_find_high_water_mark(stack, sizeof stack);
    if (c.mark < 0) {
      EXPECT_EQ(mark, nullptr) << c.what;
    } else {
      EXPECT_EQ(mark, stack + c.mark) << c.what;
    }
  }
}

// --- fill and pattern ---------------------------------------------------------

TEST(StackCheck, NewStackIsFilledAndGetsThePatternWhenItRuns) {
  rtems_id id = cpux::create_task("FILL");
  Exec_task_info info = task_info(id);
  const unsigned char* bytes = stack_bytes(id);
  std::size_t filled = 0;
  while (filled < info.stack_size / 2 && bytes[filled] == STACK_CHECK_FILL_BYTE) ++filled;
  EXPECT_EQ(filled, info.stack_size / 2);

  // The start preempts the test and the task blocks, so by then the pattern is in place.
  ASSERT_EQ(rtems_task_start(id, [](rtems_task_argument) { cpux::block_forever(); }, 0), RTEMS_SUCCESSFUL);
  const std::uint32_t pattern[4] = {0xFEEDF00D, 0x0BAD0D06, 0xDEADF00D, 0x600D0D06};
  EXPECT_EQ(std::memcmp(bytes + STACK_CHECK_PATTERN_OFFSET, pattern, sizeof pattern), 0);
  rtems_task_delete(id);
}

// A task using its stack down to area + 24 switches out and back unreported.
TEST(StackCheck, UseAboveThePatternIsNotReported) {
  static bool survived;
  survived = false;
  rtems_id id = cpux::start_task("DEEP", [](rtems_task_argument) {
    volatile unsigned char* area = stack_bytes(RTEMS_SELF);
    // Writing stops above the 16 pattern bytes at offsets 8 to 23, so the switch-out check finds
    // the pattern intact.
    for (std::size_t at = 24; at < 1024; ++at) area[at] = 0x5A;
    // Sleeping one tick switches the task out, where the check runs; the test sleeps two so the
    // task has woken and set survived.
    rtems_task_wake_after(1);
    survived = true;
    cpux::block_forever();
  });
  rtems_task_wake_after(2);
  EXPECT_TRUE(survived);
  rtems_task_delete(id);
}

// --- the stack table ----------------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // Each line keeps its newline; text after the last newline is dropped.
  for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
    lines.push_back(text.substr(from, nl + 1 - from));
  }
  return lines;
}

std::vector<std::string> rows_of(rtems_id id, const std::vector<std::string>& lines) {
  char prefix[16];
  // Rows start with the id as 0x, eight hex digits and a space, so only an exact id match is
  // taken.
  std::snprintf(prefix, sizeof prefix, "0x%08x ", id);
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    if (line.compare(0, std::strlen(prefix), prefix) == 0) rows.push_back(line);
  }
  return rows;
}

std::string dump(int detail) { return cpux::capture_stdout(Stack_check_Dump_usage, detail); }

void block_entry(rtems_task_argument) { cpux::block_forever(); }

TEST(StackTable, OneRowPerTaskRunningOneIncluded) {
  rtems_id a = cpux::start_task("STKA", block_entry);
  rtems_id self = task_info(RTEMS_SELF).id;
  for (int detail : {0, 1}) {
    std::vector<std::string> lines = lines_of(dump(detail));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], detail ? detail1Header : detail0Header);
    EXPECT_EQ(rows_of(a, lines).size(), 1u) << detail;
    EXPECT_EQ(rows_of(self, lines).size(), 1u) << detail;
  }
  rtems_task_delete(a);
}

TEST(StackTable, ShortRowAddsUp) {
  rtems_id id = cpux::start_task("STKB", block_entry);
  Exec_task_info info = task_info(id);
  std::vector<std::string> rows = rows_of(id, lines_of(dump(0)));
  ASSERT_EQ(rows.size(), 1u);
  // "0x%08x" id, a space, the name padded to eight, then the numbers.
  ASSERT_GT(rows[0].size(), 19u);
  EXPECT_EQ(rows[0].substr(10, 9), "     STKB");
  kword low, high, mark;
  int total, used, available;
  ASSERT_EQ(std::sscanf(rows[0].c_str() + 19, " 0x%" SCNxPTR " 0x%" SCNxPTR " %d %d %d 0x%" SCNxPTR, &low, &high,
                        &total, &used, &available, &mark),
            6);
  kword area = reinterpret_cast<kword>(info.stack_area);
  EXPECT_EQ(low, area);
  EXPECT_EQ(high, area + info.stack_size - 1);
  // The total leaves out 16 bytes, the pattern's size, and used plus available must equal it. The
  // mark lies used bytes below the end of the area.
  EXPECT_EQ(total, int(info.stack_size) - 16);
  EXPECT_GT(used, 0);
  EXPECT_EQ(used + available, total);
  EXPECT_EQ(mark, area + info.stack_size - used);
  rtems_task_delete(id);
}

struct Verdict_case {
  int touched;  // offset made to lose the fill, -1 none
  const char* verdict;
};

// Free space below the high-water mark: 16 bytes at area + 32, 24 at area + 40.
const Verdict_case verdictCases[] = {{32, "yes\r\n"}, {40, "no\r\n"}, {-1, "no\r\n"}};

// Touching offset 32 leaves 16 free bytes below the mark and the verdict is yes; offset 40 or no
// touch gives no. Seven spaces precede the verdict.
TEST(StackTable, LongRowEndsInTheOverflowVerdict) {
  for (const Verdict_case& c : verdictCases) {
    rtems_id id = cpux::start_task("VERD", block_entry);
    if (c.touched >= 0) stack_bytes(id)[c.touched] = 0;
    std::vector<std::string> rows = rows_of(id, lines_of(dump(1)));
    ASSERT_EQ(rows.size(), 1u);
    const std::string& row = rows[0];
    std::size_t n = std::strlen(c.verdict);
    ASSERT_GE(row.size(), n);
    EXPECT_EQ(row.substr(row.size() - n), c.verdict) << "touched at " << c.touched << ": " << row;
    EXPECT_EQ(row.substr(row.size() - n - 7, 7), "       ") << row;
    rtems_task_delete(id);
  }
}

// --- fatal paths, in child processes ----------------------------------------

rtems_id blowId_m;

void blow_own_pattern(rtems_task_argument) {
  volatile unsigned char* area = stack_bytes(RTEMS_SELF);
  // Zeroes the 16 pattern bytes at offsets 8 to 23, then sleeps so the switch-out check sees the
  // damage.
  for (std::size_t at = 8; at < 24; ++at) area[at] = 0;
  rtems_task_wake_after(1);
  cpux::block_forever();
}

// Runs in the child. The task was created before the fork, so its id, stack and control block
// match the parent's copy that expected_report reads.
void start_blowing_task() {
  testsupport::traceToFile();
  trc_init(true);
  rtems_task_start(blowId_m, blow_own_pattern, 0);
}

std::string expected_report(rtems_id id) {
  Exec_task_info info = task_info(id);
  kword area = reinterpret_cast<kword>(info.stack_area);
  char text[512];
  std::snprintf(text, sizeof text,
                "BLOWN STACK!!! Offending task(%p): id=0x%08x; name=    BLOW\r\n"
                "  stack covers range 0x%08" PRIxPTR " - 0x%08" PRIxPTR " (%d bytes)\r\n"
                "  Damaged pattern begins at 0x%08" PRIxPTR " and is 16 bytes long\r\n",
                static_cast<void*>(info.tcb), id, area, area + info.stack_size - 1, int(info.stack_size),
                area + 8);
  return text;
}

TEST(StackCheckFatal, DamagedPatternIsReportedAtSwitchOutAndEndsTheProcess) {
  for (bool nodebug : {true, false}) {
    blowId_m = cpux::create_task("BLOW");
    cpux::Child_result r = cpux::run_in_child(start_blowing_task, nodebug);
    // With RTEMS_NODEBUG the child exits with 66; without it the child aborts, and the logged
    // report is the same.
    if (nodebug) {
      ASSERT_TRUE(WIFEXITED(r.wait_status));
      EXPECT_EQ(WEXITSTATUS(r.wait_status), 66);
    } else {
      ASSERT_TRUE(WIFSIGNALED(r.wait_status));
      EXPECT_EQ(WTERMSIG(r.wait_status), SIGABRT);
    }
    EXPECT_EQ(r.trc_log, expected_report(blowId_m)) << "nodebug " << nodebug;
    // The parent's copy of the task is deleted each round.
    rtems_task_delete(blowId_m);
  }
}

struct Fatal_case {
  std::uint32_t code;
  bool prints_table;
};

std::uint32_t fatalCode_m;

// Only fatal code 0 prints the short table to stdout; both codes end the child with a non-zero
// status.
TEST(StackCheckFatal, FatalErrorZeroPrintsTheShortTable) {
  const Fatal_case cases[] = {{0, true}, {5, false}};
  for (const Fatal_case& c : cases) {
    fatalCode_m = c.code;
    // The lambda captures nothing, so it converts to the plain function pointer run_in_child
    // takes, and it reads the code from the global.
    cpux::Child_result r = cpux::run_in_child([] { rtems_fatal_error_occurred(fatalCode_m); }, true);
    ASSERT_TRUE(WIFEXITED(r.wait_status)) << c.code;
    EXPECT_NE(WEXITSTATUS(r.wait_status), 0) << c.code;
    EXPECT_EQ(r.out.rfind(detail0Header, 0) == 0, c.prints_table) << c.code << ": " << r.out;
  }
}

}  // namespace
