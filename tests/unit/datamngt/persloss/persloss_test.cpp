// Persistency-loss reports: the text handed to the service, the report that
// ends the run, and capture mode.
#include <gtest/gtest.h>

#include <string>

#include "datamngt/persloss/DmPersloss.h"
#include "datamngt/persloss/PersLoss.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"

namespace {

// Each case initialises the loss service with false before reports are captured.
class Loss : public ::testing::Test {
 protected:
  void SetUp() override {
    CPersloss::init(false);
    dbt::captureReports();
  }
  void TearDown() override { dbt::stopCapture(); }
};

// Only the last component of the source path is kept, split at "/" or "\", followed by the line,
// the reason and CRLF.
TEST_F(Loss, TextNamesTheSourceFileLineAndReason) {
  EXPECT_EQ(CPersloss::peloText("why", "src/DATAMNGT/sources/core/Table", 12), "Table,12,why\r\n");
  EXPECT_EQ(CPersloss::peloText("why", "c:\\dm\\Cache", 3), "Cache,3,why\r\n");
  EXPECT_EQ(CPersloss::peloText("why", "Plain", 4), "Plain,4,why\r\n");
}

// Texts of 100 characters or more are cut to 84 characters plus the 14-character mark, 98 in all.
// For "File,7," that keeps 7+77 characters. With "F,1," a reason of 93 gives 4+93+2=99 and is kept
// whole; a reason of 94 gives 100 and is cut.
TEST_F(Loss, LongReasonIsCutWithAMark) {
  const std::string text = CPersloss::peloText(std::string(120, 'r').c_str(), "src/x/File", 7);
  EXPECT_EQ(text.size(), 98u);
  EXPECT_EQ(text.substr(0, 84), "File,7," + std::string(77, 'r'));
  EXPECT_EQ(text.substr(84), "PELO STR ERR!!");
  EXPECT_EQ(CPersloss::peloText(std::string(93, 'r').c_str(), "F", 1).size(), 99u) << "99 characters stay";
  EXPECT_EQ(CPersloss::peloText(std::string(94, 'r').c_str(), "F", 1).size(), 98u) << "100 are cut";
}

// The report carries the service's own file and line, not the caller's. The info gives the table
// and record ids in hex without a prefix, then the cut reason, each part ended by "\n\r"; the cut
// text has no CRLF of its own.
TEST_F(Loss, ReportIsNonRecoverableFromTheService) {
  CPersloss::dmPelo(std::string(120, 'r').c_str(), "src/x/File", 7, 0x405, 0x4050003);
  ASSERT_EQ(dbt::reports().size(), 1u);
  const dbt::Report& r = dbt::reports()[0];
  EXPECT_EQ(r.type, 65540u);
  EXPECT_EQ(r.cls, 2u);
  EXPECT_EQ(r.user, "pelo");
  EXPECT_EQ(r.file, "src/PERSLOSS/sources/PersLoss");
  EXPECT_EQ(r.line, 932);
  EXPECT_EQ(r.info.find("pelo: TableId: 405\n\rRecordId: 4050003\n\rReason: File,7,"), 0u) << r.info;
  EXPECT_EQ(r.info.substr(r.info.size() - 16), "PELO STR ERR!!\n\r");
}

// Table id 0xFFFF prints as lowercase "ffff".
TEST_F(Loss, ReportEndsTheRun) {
  dbt::ChildResult child = dbt::runChild([] { CPersloss::dmPelo("gone", "src/x/File", 7, 0xFFFF, 0xFFFF); });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("error type 65540 (0x10004), class 2, user pelo, info pelo: TableId: ffff"),
            std::string::npos)
      << child.err;
}

// In intercept mode neither dmPelo nor handleFileError reports; the end sets captured when any
// loss came in between, and clears it for an empty interval.
TEST_F(Loss, CaptureOnlyMarksTheLoss) {
  CPersloss::sstInterceptBegin();
  CPersloss::dmPelo("gone", "src/x/File", 7, 0xFFFF, 0xFFFF);
  CPersloss::handleFileError(FsFileName("dm/T"), "src/x/File", 8);
  bool captured = false;
  CPersloss::sstInterceptEnd(captured);
  EXPECT_TRUE(captured);
  EXPECT_TRUE(dbt::reports().empty());
  CPersloss::sstInterceptBegin();
  CPersloss::sstInterceptEnd(captured);
  EXPECT_FALSE(captured);
}

// A file name gives "File error in DM:" with its path, and an FsFile gives "File error :" with its
// path. dmPeloDel's text keeps "/Ctrl" with its slash, in a shape unlike peloText's.
TEST_F(Loss, FileErrorsAndDeletionTexts) {
  CPersloss::handleFileError(FsFileName("dm/T"), "src/x/DmFile", 248);
  FsFile file;
  EXPECT_FALSE(file.open("dm/none", 4));  // a file whose open failed names its path all the same
  CPersloss::handleFileError(file, "src/x/DmFile", 265);
  CPersloss::dmPeloDel("all", "src/x/Ctrl", 9, true, true, false);
  const std::vector<dbt::Report>& r = dbt::reports();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_NE(r[0].info.find("Reason: DmFile,248,File error in DM:dm/T\n\r\r\n"), std::string::npos) << r[0].info;
  EXPECT_NE(r[1].info.find("Reason: DmFile,265,File error :dm/none\n\r\r\n"), std::string::npos) << r[1].info;
  EXPECT_NE(r[2].info.find("Reason: code:/Ctrl ,line:9 ,reason:all\r\n"), std::string::npos) << r[2].info;
}

// The PersLoss instance is the same object that Pelo hands to the data management. toggleTrace
// returns true and then false on successive calls.
TEST_F(Loss, ServiceAnswersAsTheHostVariant) {
  PersLoss* service = PersLoss::getInstance();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(static_cast<PeloNewItfForDataMngt*>(service), ::Pelo::getInstancePeloForDataMngt());
  EXPECT_FALSE(CPersloss::wasPeloActive());
  std::uint32_t bitmap = 0;
  EXPECT_EQ(service->getUdroSysStatusBitmap(&bitmap), noError);
  EXPECT_TRUE(service->registerCallbackForClrAlarm(nullptr, nullptr, 0));
  EXPECT_TRUE(service->toggleTrace());
  EXPECT_FALSE(service->toggleTrace());
}

// Bitmap 4 sets partial and bitmap 2 sets full; a later 4 does not lower full; 2 with a false
// third argument gives peloNoPelo.
TEST(PeloState, StatusFollowsTheBitmap) {
  PeloRSM rsm;
  rsm.setClearStatusFromStatusBitmap(4, false, true);
  EXPECT_EQ(rsm.status_m, PeloRSM::peloPartial);
  rsm.setClearStatusFromStatusBitmap(2, false, true);
  EXPECT_EQ(rsm.status_m, PeloRSM::peloFull);
  rsm.setClearStatusFromStatusBitmap(4, false, true);
  EXPECT_EQ(rsm.status_m, PeloRSM::peloFull);
  rsm.setClearStatusFromStatusBitmap(2, false, false);
  EXPECT_EQ(rsm.status_m, PeloRSM::peloNoPelo);
}

}  // namespace
