// The database's reports by severity, capture mode, and the diagnostics file.
#include <gtest/gtest.h>

#include <string>

#include "datamngt/error/Error.h"
#include "db_test_support.h"

namespace {

// Reports are captured first, and then the logging status is read again, in the case's scratch
// directory, which the member already made the working directory before SetUp ran.
class Reports : public ::testing::Test {
 protected:
  void SetUp() override {
    dbt::captureReports();
    CError::readErrorLoggingStatus();
  }
  void TearDown() override { dbt::stopCapture(); }
  dbt::TempDir dir;
};

// Each entry point gives its own class: notifyError 0, RecError 1, NRecError 2, WarmReset 10,
// Assert 2. File and line pass through unchanged. Assert reports type 0x10007 with the expression
// as its info. The NRecError does not end the run here because reports are captured.
TEST_F(Reports, ClassesAndUser) {
  CError::notifyError(0x35034, "n", "src/x", 1);
  CError::RecError(0x35034, "r", "src/x", 2);
  CError::NRecError(0x10004, "nr", "src/x", 3);
  CError::WarmReset(0x10004, "w", "src/x", 4);
  CError::Assert("a!=0", "src/x", 5);
  const std::vector<dbt::Report>& r = dbt::reports();
  ASSERT_EQ(r.size(), 5u);
  const std::uint32_t classes[] = {0, 1, 2, 10, 2};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(r[i].cls, classes[i]);
    EXPECT_EQ(r[i].line, i + 1);
    EXPECT_EQ(r[i].file, "src/x");
  }
  EXPECT_EQ(r[0].user, "dm");
  EXPECT_EQ(r[4].user, "DM_ASRT");
  EXPECT_EQ(r[4].type, 0x10007u);
  EXPECT_EQ(r[4].info, "a!=0");
  EXPECT_FALSE(dbt::fileExists(dir.path() + "/dmErrorLog")) << "no engine, no file copy";
}

// Between sstInterceptBegin and sstInterceptEnd only the NRecError reaches the reports. The type
// handed back is notifyError's 0x35015, not that of the earlier RecError. After the end, a
// RecError is reported again.
TEST_F(Reports, CaptureHidesAllButTheRunEnders) {
  CError::sstInterceptBegin();
  CError::RecError(0x35034, "r", "src/x", 1);
  CError::notifyError(0x35015, "n", "src/x", 2);
  CError::NRecError(0x10004, "nr", "src/x", 3);
  std::uint32_t captured = 0;
  CError::sstInterceptEnd(captured);
  EXPECT_EQ(captured, 0x35015u);
  ASSERT_EQ(dbt::reports().size(), 1u);
  EXPECT_EQ(dbt::reports()[0].cls, 2u);
  CError::RecError(0x35034, "r", "src/x", 1);
  EXPECT_EQ(dbt::reports().size(), 2u);
}

// Even inside intercept mode an NRecError ends the child with status 3, as does an Assert, while a
// RecError returns and the child exits with 0.
TEST_F(Reports, NonRecoverableAndAssertionEndTheRun) {
  dbt::ChildResult child = dbt::runChild([] {
    CError::sstInterceptBegin();
    CError::NRecError(0x10004, "gone", "src/x", 3);
  });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("error type 65540 (0x10004), class 2, user dm, info gone"), std::string::npos) << child.err;
  child = dbt::runChild([] { CError::Assert("p!=0", "src/x", 4); });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("error type 65543 (0x10007), class 2, user DM_ASRT, info p!=0"), std::string::npos)
      << child.err;
  child = dbt::runChild([] { CError::RecError(0x35034, "back", "src/x", 5); });
  EXPECT_EQ(child.status, 0);
}

}  // namespace
