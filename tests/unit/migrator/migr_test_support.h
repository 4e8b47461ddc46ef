// Shared by the engine's unit tests: a scratch directory per test, small file
// helpers, the reports the error service received, and a fork for the paths
// that end the tool.
#ifndef KELDO_TESTS_MIGRATOR_MIGR_TEST_SUPPORT_H
#define KELDO_TESTS_MIGRATOR_MIGR_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mt {

struct Report {
  std::uint32_t type;
  std::uint32_t cls;
  std::string user;
  std::string info;
};

// Reports of the returning classes made since the test began.
const std::vector<Report>& reports();

// What a run that ends the tool left behind.
struct Ended {
  int status = -1;            // exit status, -1 when it did not exit
  std::vector<Report> reports;  // as the error service received them
  std::string firstInfo() const { return reports.empty() ? "" : reports.front().info; }
};

// Runs body in a child process whose error service records each report and
// ends the child with status 3 for the classes that end the tool.
Ended runEnding(const std::function<void()>& body);

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);
unsigned modeOf(const std::string& path);

// Each test runs in a directory of its own, removed afterwards.
class ScratchTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string dir_m;

 private:
  std::string before_m;
};

}  // namespace mt

#endif
