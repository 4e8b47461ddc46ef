// The engine's built-in self-test.
#include "migr_test_support.h"
#include "migrator/MigrTest.h"

namespace {

class SelfTest : public mt::ScratchTest {};

// MigrTest::init runs the self-test and writes testResult.log. The case passes only if no line
// says FAILED, the graph and file operations lines each end in "Passed" and a newline, and no
// error report was raised.
TEST_F(SelfTest, WritesEveryComponentPassed) {
  EXPECT_TRUE(MigrTest::init());
  const std::string result = mt::readText("testResult.log");
  EXPECT_EQ(std::string::npos, result.find("FAILED"));
  EXPECT_NE(std::string::npos, result.find("Graph test: Passed\n"));
  EXPECT_NE(std::string::npos, result.find("File operations test: Passed\n"));
  EXPECT_TRUE(mt::reports().empty());
}

}  // namespace
