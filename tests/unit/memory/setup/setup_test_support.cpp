/*
 * Drives the test program's root task. runRoot either becomes the address-limit probe or hands
 * over to GoogleTest, and it runs startUp first unless tests are only being listed. startUp brings
 * up the migrator root, trace, streams and the debug dispatcher with consoleSink as its output,
 * counts the hooks before and after trctool_init, then builds the zone spare. Console text builds
 * up in console_g until cleared. CapturedReports swaps in an error handler that stores each report
 * and puts the old handler back when it is destroyed. enterWorkDirectory must run before the node
 * starts, so the zone file lands in a scratch directory that is removed at exit.
 */
#include "setup_test_support.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "exec/exec_port.h"
#include "memory/krnltrc/trctool.h"
#include "memory/setup/memory_setup.h"
#include "migrator/MigrOutput.h"
#include "migrator/MigrStart.h"
#include "platform/common/config_words.h"
#include "platform/common/err_service.h"
#include "platform/common/trc_printer.h"
#include "platform/fsapi/fs_start.h"
#include "platform/trace/dbg_dispatch.h"
#include "unit/memory/prozone/zone_test_support.h"

namespace setup_test {

namespace {

// Hook capacity given to dbg_init; the tests expect four hooks in use after the start-up.
constexpr unsigned debugHookSlots = 10;
// 16 MiB of address space beyond what the probe has already mapped.
constexpr unsigned long addressHeadroom = 16ul * 1024 * 1024;

// Owned until exit, when removeWork deletes it.
zone_test::TempDir* work_g = nullptr;
std::string console_g;
unsigned hooksBefore_g = 0;
unsigned hooksAfter_g = 0;
std::vector<Report> reports_g;
err_handler_type before_g = nullptr;

// Scans the node's copy of the arguments from index 1, skipping the program name.
bool hasArgument(const char* argument) {
  for (int i = 1; i < argcount; ++i) {
    if (std::strcmp(argarray[i], argument) == 0) return true;
  }
  return false;
}

// Ran from the exit, after the zone has taken its file away.
void removeWork() { delete work_g; }

// Each console write is appended whole, and returning length reports all of it as written.
int consoleSink(char* text, int length) {
  console_g.append(text, static_cast<std::size_t>(length));
  return length;
}

// Clears the console, then reads the number after "current_hooks : ", whose 16 characters are
// skipped; it gives 0 if the label is absent.
unsigned currentHooks() {
  clearConsole();
  char line[] = "dbg dispatch_stats";
  dbg_input(line, nullptr);
  const std::string::size_type at = console_g.find("current_hooks : ");
  return at == std::string::npos ? 0 : static_cast<unsigned>(std::atoi(console_g.c_str() + at + 16));
}

void startFileApi() { fsStartNode(kc_ticks2sec); }

// The start-up of the root task, piece by piece, as the tool runs it: the
// file API, the memory set-up and XAPI, then the debug dispatcher and the
// trace tool.
void startUp() {
  // Exit code 90 marks a failed root start.
  if (MigrRootStart() != 0) std::exit(90);
  trc_init(false);
  OstreamInit();
  dbg_init(debugHookSlots, consoleSink);
  hooksBefore_g = currentHooks();
  trctool_init();
  hooksAfter_g = currentHooks();
  constructProzoneSpare();
  // Start-up output is dropped, so each test reads only its own console text.
  clearConsole();
}

// Leaves the set-up too little address space for its host blocks.
[[noreturn]] void probeAddressLimit() {
  startFileApi();
  long pages = 0;
  // The first statm field is the process size in pages; times the page size, plus the headroom, it
  // becomes the address-space limit.
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + addressHeadroom;
  const rlimit lowered = {limit, limit};
  // Exit 91 if the limit cannot be set; printing "survived" and exiting 0 means the set-up got its
  // blocks within the limit.
  if (setrlimit(RLIMIT_AS, &lowered) != 0) std::exit(91);
  initMemoryMngt();
  std::puts("survived");
  std::exit(0);
}

std::uint32_t capture(std::uint32_t number, std::uint32_t errorClass, const char* user, const char* file, int line,
                      const char* info) {
  // Null strings are stored as empty, and returning 0 lets the run go on.
  reports_g.push_back(Report{number, errorClass, user ? user : "", file ? file : "", line, info ? info : ""});
  return 0;
}

}  // namespace

void runRoot() {
  exec_set_idle_advance(false);
  if (hasArgument(addressLimitProbe)) probeAddressLimit();
  testing::InitGoogleTest(&argcount, argarray);
  // When tests are only listed, just their names are printed, so the start-up is skipped.
  if (!testing::GTEST_FLAG(list_tests)) startUp();
  std::exit(RUN_ALL_TESTS());
}

void enterWorkDirectory(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], addressLimitProbe) == 0) return;  // the parent chose its directory
  }
  work_g = new zone_test::TempDir;
  // The run aborts if the scratch directory cannot be entered.
  if (chdir(work_g->path().c_str()) != 0) std::abort();
  std::atexit(removeWork);
}

const std::string& workDirectory() { return work_g->path(); }

unsigned hooksBeforeTraceTool() { return hooksBefore_g; }
unsigned hooksAfterTraceTool() { return hooksAfter_g; }

std::string console() { return console_g; }
void clearConsole() { console_g.clear(); }

CapturedReports::CapturedReports() {
  reports_g.clear();
  before_g = err_set_handler(capture);
}
CapturedReports::~CapturedReports() { err_set_handler(before_g); }
const std::vector<Report>& CapturedReports::list() const { return reports_g; }

}  // namespace setup_test
