/*
 * Drives the console hook with "xapi" lines through dbg_input and checks the text it writes into
 * the capture sink. The suite first installs the console with tt::captureSink and registers the
 * xapi commands. It then starts an xapi task XTSK and a plain task PTSK, both only yielding, so
 * that commands have named tasks to act on. Each command's output is captured on its own and
 * compared exactly or by fragment. Some cases also read back the state a command changed, or pass
 * a pointer or id printed by one command to the next. stillRunning checks that no captured report
 * reached class 2.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/psos/psos.h"
#include "platform/trace/dbg_dispatch.h"
#include "platform/xapi/xapi_buffer.h"
#include "platform/xapi/xapi_debug.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_notepad.h"
#include "platform/xapi/xapi_queue.h"
#include "platform/xapi/xapi_setup.h"
#include "platform/xapi/xapi_task.h"
#include "platform/xapi/xapi_time.h"
#include "platform/xapi/xapi_timer.h"
#include "unit/platform/trace/trace_test_support.h"

namespace {

constexpr std::uint32_t calm = 10;  // stays ready behind the test

// The zero wake-after gives up the processor on every pass, so these tasks stay ready without
// starving the test.
void idle(kword, kword, kword, kword) {
  for (;;) tm_wkafter(0);
}

// Filled by the create calls in SetUpTestSuite; xtsk also appears in the expected notepad output.
std::uint32_t xtsk = 0, ptsk = 0;

class XapiDbg : public ::testing::Test {
 protected:
  // Runs once for the suite, before any dbg_input. XTSK comes from xt_create and PTSK from
  // t_create, so the notepad case can compare an xapi task with a non-xapi one.
  static void SetUpTestSuite() {
    ASSERT_EQ(0u, dbg_init(10, tt::captureSink));
    ASSERT_EQ(0u, dbg_xapi_init());
    const kword args[4] = {};
    ASSERT_EQ(0u, xt_create("XTSK", calm, 4096, 4096, 0, &xtsk));
    ASSERT_EQ(0u, xt_start(xtsk, 0, idle, args));
    ASSERT_EQ(0u, t_create("PTSK", calm, 4096, 4096, 0, &ptsk));
    ASSERT_EQ(0u, t_start(ptsk, 0, idle, args));
  }
  void SetUp() override {
    tt::captureReports();
    tt::clearCaptured();
  }
  // The console's output of one "xapi" line; result receives the hook's answer.
  std::string run(const std::string& words, std::uint32_t* result = nullptr) {
    // Clearing first means only this call's output is returned. dbg_input takes a writable char
    // buffer, which &line[0] supplies.
    tt::clearCaptured();
    std::string line = "xapi " + words;
    std::uint32_t rc = dbg_input(&line[0], nullptr);
    if (result != nullptr) *result = rc;
    return tt::captured();
  }
  static bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  // No report ended the tool.
  static void stillRunning() {
    // Class 2 or higher is treated as ending the tool, so anything below 2 counts as still
    // running.
    for (const tt::Report& r : tt::reports()) EXPECT_LT(r.cls, 2u) << r.info;
  }
};

std::string hex(unsigned long v) {
  char text[32];
  // Lowercase hex without a 0x prefix, the form the commands accept and print: 0x1a2b becomes
  // "1a2b".
  std::snprintf(text, sizeof text, "%lx", v);
  return text;
}

TEST_F(XapiDbg, TaskGroups) {
  // 19 is refused, and the listing below ends at 18.
  EXPECT_EQ("group number out of bounds [0 - 19].\r\n", run("xt_settaskgroup ROOT 19"));
  EXPECT_EQ("", run("xt_settaskgroup XTSK TG_VCE"));
  EXPECT_EQ("TG_VCE\r\n", run("xt_gettaskgroup XTSK"));
  EXPECT_EQ("Failed to parse task group identifier\r\n", run("xt_settaskgroup XTSK TG_NONE"));
  EXPECT_EQ("Failed to parse task group identifier\r\n",
            run("xt_settaskgroup XTSK TG_VCE_AND_MANY_MORE_CHARACTERS_X"));  // 33 characters, never cut
  EXPECT_EQ("group missing.\r\n", run("xt_settaskgroup XTSK"));
  EXPECT_EQ("task not found.\r\n", run("xt_gettaskgroup NOPE"));
  EXPECT_EQ("task missing.\r\n", run("xt_gettaskgroup"));
  const std::string list = run("xt_listtaskgroups");
  EXPECT_EQ(0u, list.find("0\tTG_UNSPECIFIED\r\n"));
  EXPECT_TRUE(contains(list, "\r\n18\tTG_LEGACY_SYNC\r\n"));
  // 19 lines, one for each group from 0 to 18.
  EXPECT_EQ(19, std::count(list.begin(), list.end(), '\n'));
  EXPECT_EQ("", run("xt_setloadgroup XTSK 3"));
  EXPECT_EQ("3\r\n", run("xt_getloadgroup XTSK"));
  // A group that is not a number is reported as missing.
  EXPECT_EQ("group number missing.\r\n", run("xt_setloadgroup XTSK x"));
}

TEST_F(XapiDbg, TimeZone) {
  EXPECT_EQ("\r\nTimezone: DISABLED.\r\n\r\nTimezone: not forcibly disabled\r\nTimezone not set. \r\n",
            run("timezonestats"));
  EXPECT_EQ("", run("settimezone 0 60:0:0"));
  EXPECT_TRUE(contains(run("timezonestats"), "Timezone offset:      +60:0:0\r\n"));
  // 60:0:0 gives 3600 seconds, so the first field counts minutes: 60 × 60.
  EXPECT_EQ(3600u, timezone_offset_secs);
  // The first argument picks the sign (0 plus, 1 minus, 2 refused). 780:0:0, which is 13 hours, is
  // accepted, but one second more is refused.
  EXPECT_EQ("invalid arguments.\r\n", run("settimezone 1 780:0:1"));
  EXPECT_EQ("", run("settimezone 1 780:0:0"));
  EXPECT_TRUE(contains(run("timezonestats"), "Timezone offset:      -780:0:0\r\n"));
  EXPECT_EQ("invalid argument.\r\n", run("settimezone 2 1:0:0"));
  // Two fields are not enough; all three are needed.
  EXPECT_EQ("invalid argument.\r\n", run("settimezone 0 1:0"));
  EXPECT_EQ("", run("timezone enable"));
  EXPECT_TRUE(contains(run("timezonestats"), "\r\nTimezone: ENABLED.\r\n"));
  EXPECT_EQ("", run("timezone forcedisable"));
  EXPECT_TRUE(contains(run("timezonestats"), "forcibly DISABLED inspite of External Timeserver Presence"));
  EXPECT_EQ("", run("timezone undo"));
  EXPECT_EQ("", run("timezone disable"));
  EXPECT_EQ("invalid command.\r\n", run("timezone sideways"));
  EXPECT_EQ("invalid argument.\r\n", run("timezone"));
}

TEST_F(XapiDbg, BuffersAreAllocatedShownAndFreedOnce) {
  std::uint32_t rc = 0;
  // The second number may not exceed the first, so 32 fill bytes in a 16-byte body is refused with
  // 0x10003.
  EXPECT_EQ("invalid argument. - Param 2 should be less than Param 1\r\n", run("allocb 16 32 1", &rc));
  EXPECT_EQ(0x10003u, rc);
  EXPECT_EQ("Not able to scan Third param ......\r\n", run("allocb 16 4", &rc));
  EXPECT_EQ(0x10003u, rc);
  // A 16-byte body whose first 4 bytes are set to 7 and the rest left zero, as the dump below
  // shows. The hook returns 1 on success.
  const std::string out = run("allocb 16 4 7", &rc);
  EXPECT_EQ(1u, rc);
  EXPECT_EQ(0u, out.find("************************************************\r\n"));
  EXPECT_TRUE(contains(out, "body length   : 16\r\n"));
  EXPECT_TRUE(contains(out, "================== buffer data =================\r\n 07 07 07 07 00 00"));
  const std::string mark = "Allocated Buffer Pointer : 0x";
  ASSERT_TRUE(contains(out, mark));
  // The pointer text sits between the mark and the "  \r\n" that follows it.
  const std::string p = out.substr(out.find(mark) + mark.size(), out.find("  \r\n", out.find(mark)) - out.find(mark) - mark.size());
  // The pointer line ends the output, and the mark appears only once.
  EXPECT_EQ(out, out.substr(0, out.find(mark)) + mark + p + "  \r\n");
  EXPECT_TRUE(contains(run("db " + p), "body length   : 16\r\n"));
  EXPECT_EQ("Buffer Pointer Released: 0x" + p + "  \r\n", run("freeb " + p, &rc));
  EXPECT_EQ(1u, rc);
  // Once freed, the pointer no longer names a live buffer, so a second free and a dump are both
  // refused.
  EXPECT_EQ("invalid argument.\r\n", run("freeb " + p, &rc));
  EXPECT_EQ(0x10003u, rc);
  EXPECT_EQ("invalid argument.\r\n", run("db " + p));
  EXPECT_EQ("Not able to scan first param......\r\n", run("freeb", &rc));
  EXPECT_EQ(0x10003u, rc);
  stillRunning();
}

TEST_F(XapiDbg, TypedAddressesOutsideOwnedMemoryAreRefused) {
  EXPECT_EQ("invalid argument.\r\n", run("db 0x1234"));
  EXPECT_EQ("invalid argument.\r\n", run("dm 0x1234"));
  EXPECT_EQ("invalid argument.\r\n", run("db"));
  // Inside allocator memory but no buffer start: a plain block of general memory.
  void* mem = nullptr;
  ASSERT_EQ(0u, xm_getmem(64, &mem));
  std::memset(mem, 0, 64);
  // 16 bytes into a general-memory block lies inside allocator memory but is no buffer start, so
  // db refuses it.
  EXPECT_EQ("invalid argument.\r\n", run("db " + hex(reinterpret_cast<unsigned long>(mem) + 16)));
  // A message in owned memory: shown; its buffer word must name a live buffer.
  auto* msg = static_cast<T_xapi_msg*>(mem);
  msg->msg_id = 5;
  msg->msg_type = 1;
  msg->data1 = 0x1234;
  const std::string shown = run("dm " + hex(reinterpret_cast<unsigned long>(mem)));
  EXPECT_TRUE(contains(shown, "message id    : 5\r\nmessage type  : message buffer\r\n"));
  EXPECT_TRUE(contains(shown, "buffer ptr    : 1234\r\n"));
  // 0x1234 is no live buffer, so the "b" option is refused while the plain dump still works.
  EXPECT_EQ("invalid argument.\r\n", run("dm " + hex(reinterpret_cast<unsigned long>(mem)) + " b"));
  // With a live buffer in the message, "b" shows it after the message.
  std::uint32_t rc = 0;
  const std::string made = run("allocb 8 2 5", &rc);
  const std::string mark = "Allocated Buffer Pointer : 0x";
  // Reads the address that allocb printed, which is hex after the mark.
  const unsigned long buf = std::strtoul(made.c_str() + made.find(mark) + mark.size(), nullptr, 16);
  msg->data1 = static_cast<kword>(buf);
  const std::string both = run("dm " + hex(reinterpret_cast<unsigned long>(mem)) + " b");
  EXPECT_TRUE(contains(both, "buffer ptr    : " + hex(buf) + "\r\npool id       : 0\r\n"));
  // allocb 8 2 5 set the first two bytes to 5 and left the rest zero.
  EXPECT_TRUE(contains(both, " 05 05 00 00"));
  EXPECT_EQ("Buffer Pointer Released: 0x" + hex(buf) + "  \r\n", run("freeb " + hex(buf)));
  // An option other than "b" is refused.
  EXPECT_EQ("invalid argument.\r\n", run("dm " + hex(reinterpret_cast<unsigned long>(mem)) + " x"));
  ASSERT_EQ(0u, xm_retmem(mem));
  stillRunning();
}

TEST_F(XapiDbg, QueuesAreCreatedAndDeletedOnce) {
  const std::string out = run("crtq");
  const std::string mark = "Message Queue Created :  Queue Id : 0x";
  ASSERT_EQ(0u, out.find(mark));
  // The id runs from the mark to the " \r\n", three characters, that ends the line.
  const std::string id = out.substr(mark.size(), out.size() - mark.size() - 3);
  EXPECT_EQ(mark + id + " \r\n", out);
  EXPECT_EQ("Message Queue deleted successfuly for 0x" + id + "\r\n", run("dltq " + id));
  EXPECT_EQ("Delete Queue Failed for Queue Id : 0x" + id + "\r\n", run("dltq " + id));
  std::uint32_t rc = 0;
  EXPECT_EQ("Not able to scan first param......\r\n", run("dltq", &rc));
  EXPECT_EQ(0x10003u, rc);
  stillRunning();
}

TEST_F(XapiDbg, ErrorLevelAndPrefixes) {
  // The level starts at TRACE; the case restores it after setting error.
  EXPECT_EQ("TRACE\r\n", run("errorlevel"));
  EXPECT_EQ("", run("errorlevel error"));
  EXPECT_EQ("ERROR record\r\n", run("errorlevel"));
  EXPECT_EQ("", run("errorlevel trace"));
  EXPECT_EQ("invalid argument.\r\n", run("errorlevel x"));
  EXPECT_EQ(0u, run("dpx").find("maximum number of pools : "));
  EXPECT_TRUE(contains(run("dp"), "APPL\t00\t"));
  EXPECT_EQ(0u, run("df").find("maximum number of flows : "));
  std::uint32_t rc = 7;
  // An unknown command prints nothing, and the hook returns 0.
  EXPECT_EQ("", run("foo", &rc));
  EXPECT_EQ(0u, rc);
}

TEST_F(XapiDbg, Timers) {
  EXPECT_EQ("Bad timer ID\r\n", run("tmr_suspend 0x12345"));
  EXPECT_EQ("invalid argument.\r\n", run("tmr_resume"));
  std::uint32_t tmid = 0;
  // The callback does nothing; the timer only has to exist so the commands can find it.
  ASSERT_EQ(0u, xtm_createtimer("TIMA", XTM_ONE_SHOT, [](kword) {}, 0, &tmid));
  EXPECT_EQ("", run("tmr_trace_on " + hex(tmid)));
  timer* t = nullptr;
  // The trace and suspend commands are checked in the timer record itself, not through output.
  ASSERT_EQ(0u, lookup_timer(tmid, &t));
  EXPECT_EQ(1, t->trace);
  EXPECT_EQ("", run("tmr_trace_off " + hex(tmid)));
  EXPECT_EQ(0, t->trace);
  EXPECT_EQ("", run("tmr_suspend " + hex(tmid)));
  EXPECT_EQ(1, t->suspended);
  const std::string plain = run("timers");
  EXPECT_EQ(0u, plain.find("Max number of timers : 64\r\n"));
  // The plain listing's rule is exactly 100 '=' wide, and the "s" listing's rule is 152.
  EXPECT_TRUE(contains(plain, std::string(100, '=') + "\r\n"));
  EXPECT_FALSE(contains(plain, std::string(101, '=')));
  // The id is padded to eight hex digits with zeros, so 1a is shown as 0000001a.
  EXPECT_TRUE(contains(plain, "TIMA " + std::string(8 - hex(tmid).size(), '0') + hex(tmid) + " CREAT |ONE SHOT| FUNC"));
  const std::string stats = run("timers s");
  EXPECT_TRUE(contains(stats, std::string(152, '=') + "\r\n"));
  EXPECT_TRUE(contains(stats, "App uptime:"));
  ASSERT_EQ(0u, xtm_deletetimer(tmid));
}

TEST_F(XapiDbg, Notepads) {
  EXPECT_EQ(0u, run("notepads").find("Load group        : 0\n\r"));
  EXPECT_TRUE(contains(run("notepads"), "Backtrace logging : 4\n\r"));
  const std::string all = run("xt_notepad XTSK");
  // One line for each notepad.
  EXPECT_EQ(static_cast<long>(xapi_nr_notepads), std::count(all.begin(), all.end(), '\n'));
  EXPECT_EQ(0u, all.find("notepad =  0 => value = 0x"));
  char expected[80];
  // 18 is written in decimal and shown as 0x00000012.
  std::snprintf(expected, sizeof expected, "notepad 3 of task 0x%08x to 0x00000012\r\n", xtsk);
  EXPECT_EQ(expected, run("xt_notepad XTSK 3 18"));
  EXPECT_EQ("value = 0x00000012\r\n", run("xt_notepad XTSK 3"));
  // PTSK was made with t_create, so its notepads are refused.
  EXPECT_EQ("command failed. (non-xapi task?)\r\n", run("xt_notepad PTSK 3"));
  EXPECT_TRUE(contains(run("xt_notepad PTSK"), "command failed. (non-xapi task?)\r\n"));
  EXPECT_EQ("notepad missing.\r\n", run("xt_notepad XTSK x"));
  EXPECT_EQ("invalid value\r\n", run("xt_notepad XTSK 3 y"));
  xapi_notepad_mark_address(6);
  // Once notepad 6 is marked as an address, writes to it are refused as invalid values.
  EXPECT_EQ("invalid value\r\n", run("xt_notepad XTSK 6 1"));
  EXPECT_TRUE(contains(run("dump_notepads 3"), "XTSK         18(0x00000012)\n\r"));
  // Notepads are numbered from 0, so an index equal to the count is out of range.
  EXPECT_EQ("invalid argument.\r\n", run("dump_notepads " + std::to_string(xapi_nr_notepads)));
  EXPECT_EQ("invalid argument.\r\n", run("dump_notepads"));
  stillRunning();
}

TEST_F(XapiDbg, TimeAndHelp) {
  const std::string out = run("time");
  EXPECT_EQ(0u, out.find("Local time    :  "));
  EXPECT_TRUE(contains(out, "Network time  : "));
  const std::string last = "Timedelta registry link list:\n\r";
  // The time-delta registry heading ends the output.
  EXPECT_EQ(out.size() - last.size(), out.find(last)) << out;
  tt::clearCaptured();
  // Called directly rather than through dbg_input; it writes to the same capture sink.
  dbg_xapi_help();
  const std::string help = tt::captured();
  EXPECT_EQ(0u, help.find("\r\npause <time>                    : xtm_wkafter <time> (=ms) current task."));
  EXPECT_TRUE(contains(help, "\r\nformat_ptr 0x"));
  EXPECT_TRUE(contains(help, "\r\n\r\nnote : [] optional parameter, {} mandatory parameter\r\n"));
}

}  // namespace
