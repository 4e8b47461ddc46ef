/*
 * Checks that the debug print, debug link and stop-request entry points forward to whatever
 * engine, service or handler was last installed. Installing the previous value or null brings back
 * the earlier behaviour. Globals record what the fakes received. The stop test depends on the
 * order of its calls because the stop state lasts the whole process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"
#include "platform/common/run_stop.h"

namespace {

std::string printed;

// Formats into a 64-byte buffer and returns the count plus 100. A result of 103 for "x=4"
// therefore shows that dbg_printf passed back the engine's own value.
int keepText(const char* format, va_list args) {
  char text[64];
  int n = std::vsnprintf(text, sizeof text, format, args);
  printed += text;
  return n + 100;
}

TEST(ServiceHooks, DbgPrintfGoesToTheInstalledEngine) {
  printed.clear();
  dbg_vprintf_type before = dbg_set_vprintf(keepText);
  EXPECT_EQ(dbg_printf("%s=%d", "x", 4), 103);
  // Setting an engine returns the one it replaced, so restoring `before` hands back keepText.
  EXPECT_EQ(dbg_set_vprintf(before), keepText);
  EXPECT_EQ(printed, "x=4");
}

s_cmd registered{};
std::uint32_t linkInto(const char* name, help_proc_type, cmd_proc_type cmd_proc) {
  std::snprintf(registered.cmd_str, sizeof registered.cmd_str, "%s", name);
  registered.cmd_proc = cmd_proc;
  return 5;
}
// Answers every lookup with the single registered entry, which tells the installed service apart
// from the plain table.
const s_cmd* findIn(const char*) { return &registered; }
std::uint32_t proc(char*, int*, char*) { return 1; }

TEST(ServiceHooks, DbgLinkGoesToTheInstalledService) {
  const dbg_link_service service = {linkInto, findIn};
  dbg_set_link_service(&service);
  EXPECT_EQ(dbg_link("own", nullptr, proc), 5u);
  EXPECT_EQ(dbg_find_link("anything"), &registered);
  EXPECT_STREQ(registered.cmd_str, "own");
  dbg_set_link_service(nullptr);
  EXPECT_EQ(dbg_find_link("own"), nullptr);  // the plain table never saw it
}

// The run's stop requests over the process's life: the state is the
// process's, so one test walks it from start to end.
std::vector<int> stopsHandled;
void keepStop(int sig) { stopsHandled.push_back(sig); }

// Trace: 15 is kept over the later 2. Points reached before a handler exists leave it pending. The
// first point after keepStop is set calls it once with 15 and clears the pending value. The second
// point, and the request 1 that follows, call nothing more.
TEST(ServiceHooks, AStopRequestWaitsForItsHandlerAndEndsTheRunOnce) {
  EXPECT_EQ(run_stop_pending(), 0);
  run_stop_point();
  run_stop_request(15);
  run_stop_request(2);
  EXPECT_EQ(run_stop_pending(), 15) << "the first request counts";
  run_stop_point();
  EXPECT_EQ(run_stop_pending(), 15) << "without a handler a request waits";
  run_stop_set_handler(keepStop);
  run_stop_point();
  run_stop_point();
  EXPECT_EQ(stopsHandled, std::vector<int>{15});
  EXPECT_EQ(run_stop_pending(), 0) << "the outcome is decided at the end";
  run_stop_request(1);
  run_stop_point();
  EXPECT_EQ(stopsHandled, std::vector<int>{15});
}

}  // namespace
