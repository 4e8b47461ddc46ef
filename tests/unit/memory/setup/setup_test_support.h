// The memory set-up's test program: the node started as the tool starts it,
// in a scratch directory, the start-up pieces run in order inside "ROOT",
// then GoogleTest. Also the debug console's text and captured error reports.
#ifndef KELDO_TESTS_UNIT_MEMORY_SETUP_SETUP_TEST_SUPPORT_H
#define KELDO_TESTS_UNIT_MEMORY_SETUP_SETUP_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace setup_test {

// The argument that makes the program a probe of the set-up's failure: the
// address space is cut short just before initMemoryMngt.
constexpr char addressLimitProbe[] = "--address-limit-probe";

// Before the node starts: a scratch directory becomes the working directory,
// so the zone file goes there (a probe runs where its parent put it).
void enterWorkDirectory(int argc, char** argv);
// The body of "ROOT".
[[noreturn]] void runRoot();
// The scratch directory the zone file lives in.
const std::string& workDirectory();

// Debug hooks registered before the trace tool's start-up, and after it.
unsigned hooksBeforeTraceTool();
unsigned hooksAfterTraceTool();

// The debug console: what it printed since the last clear.
std::string console();
void clearConsole();

struct Report {
  std::uint32_t number;
  std::uint32_t errorClass;
  std::string user;
  std::string file;
  int line;
  std::string info;
};
// Keeps every report (none ends the run) while it lives.
class CapturedReports {
 public:
  CapturedReports();
  ~CapturedReports();
  const std::vector<Report>& list() const;
};

}  // namespace setup_test

#endif
