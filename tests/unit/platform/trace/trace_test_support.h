// Helpers for trace and log tests that run inside the node: GoogleTest as the
// body of "ROOT" after the root task's start-up (file API, XAPI), a console
// sink that keeps what it is given, captured error reports and a scratch
// working directory.
#ifndef KELDO_TESTS_TRACE_TEST_SUPPORT_H
#define KELDO_TESTS_TRACE_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace tt {

[[noreturn]] void runTests();

// A console sink: each call's text, in order.
int captureSink(char* text, int length);
const std::vector<std::string>& chunks();
std::string captured();
void clearCaptured();

struct Report {
  std::uint32_t type;
  std::uint32_t cls;
  std::string user;
  std::string file;
  std::string info;
};
// Sends every report to the capture (returns 0) until stopped.
void captureReports();
const std::vector<Report>& reports();
void clearReports();

// A fresh working directory for one case, removed with what is in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_m; }

 private:
  std::string path_m;
  std::string old_m;
};

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace tt

#endif
