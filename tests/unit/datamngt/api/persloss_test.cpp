// The persistency-loss service's parts that stand on the object interface:
// the loss of one object, the status bitmap record, and the wipe requested
// by the service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "datamngt/api/DataMngt.h"
#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "datamngt/api/UdroSysBitmap.h"
#include "datamngt/error/Error.h"
#include "datamngt/persloss/PersLoss.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"
#include "platform/trace/OstreamSinks.h"

namespace {

class ObjectLoss : public ::testing::Test {
 protected:
  void SetUp() override {
    dbt::captureReports();
    EXPECT_TRUE(FsDirectory::chdir("/"));
  }
  void TearDown() override { dbt::stopCapture(); }
  dbt::TempDir dir;
};

TEST_F(ObjectLoss, ObjectIdNamesTableAndRecordIndex) {
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  // The reports from opening are dropped, so exactly one report, the loss, is left.
  dbt::clearReports();
  // The expected text shows how 0x64050007 is printed: table id 405 and record id 30007, each line
  // ended by "\n\r".
  PersLoss::getInstance()->pelo("lost", 0x64050007);
  ASSERT_EQ(dbt::reports().size(), 1u);
  EXPECT_EQ(dbt::reports()[0].user, "pelo");
  EXPECT_EQ(dbt::reports()[0].info, "pelo: TableId: 405\n\rRecordId: 30007\n\rReason: lost\n\r");
}

TEST_F(ObjectLoss, SelfTestOnlyShowsTheFlags) {
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  dbt::writeFile("c/dm/kept", "x");
  char buffer[256] = {};
  StringStream stream(buffer, sizeof buffer);
  dbt::clearConsole();
  // With the first flag true, both calls print their flags to the console only. Nothing goes to
  // the stream, no file is deleted, and no report is filed.
  CDataMngt::dmDeleteTables2(true, false, true, false, true, stream);
  CDataMngt::dmiDeleteTables2(true, false, true, false, true, stream);
  EXPECT_STREQ(stream.text(), "");
  // Five flags are passed but only the first four are printed: true, false, true, false gives "1 0
  // 1 0".
  EXPECT_NE(dbt::console().find(" Calling dm_delete_tables2 with :1 0 1 0"), std::string::npos) << dbt::console();
  EXPECT_TRUE(dbt::fileExists("c/dm/kept"));
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(ObjectLoss, WipeAnnouncesItsFlags) {
  dbt::ChildResult child = dbt::runChild([] {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    char buffer[256] = {};
    StringStream stream(buffer, sizeof buffer);
    dbt::captureReports();
    // The interception holds back the error the wipe raises, so the child goes on, and captured
    // receives its type. That type is 0x10007, the assertion type seen in
    // ReadOnlyDatabaseRefusesEveryChange. The exit code carries the verdict back to the parent.
    CError::sstInterceptBegin();
    CDataMngt::dmiDeleteTables2(false, false, true, false, false, stream);
    std::uint32_t captured = 0;
    CError::sstInterceptEnd(captured);
    _exit(std::string(stream.text()) == " Calling dm_delete_tables2 with :0 0 1 0\n\r" && captured == 0x10007 ? 0 : 1);
  });
  EXPECT_EQ(child.status, 0) << child.err;
}

// 0x1 (no loss), 0x2 (full loss) and 0x4 (partial loss) are kept so that exactly one of them stays
// set, with full loss winning over the others. Bits outside these three are left alone.
TEST(StatusBitmap, LossBitsStayConsistent) {
  UdroSysBitmap b;
  b.setBitmap(0x3);
  EXPECT_EQ(b.getBitmap(), 0x2u) << "a full loss is no 'no loss'";
  b.setBitmap(0x4);
  EXPECT_EQ(b.getBitmap(), 0x2u) << "a full loss clears a partial one";
  b.clearBitmap(0x2);
  EXPECT_EQ(b.getBitmap(), 0x1u) << "nothing left: no loss";
  b.setPartialPersLoss(UdroSysBitmap::peloSet);
  EXPECT_EQ(b.getBitmap(), 0x4u);
  b.setFullPersLoss(UdroSysBitmap::peloSet);
  EXPECT_EQ(b.getBitmap(), 0x2u);
  b.setTovrConfLossBit();
  b.setMurbConfLossBit();
  b.setIvalidMurbPairRedunData();
  // The three set calls add 0x40, 0x80 and 0x100 on top of the full-loss 0x2, giving 0x1C2.
  EXPECT_EQ(b.getBitmap(), 0x1C2u);
  char buffer[256] = {};
  StringStream stream(buffer, sizeof buffer);
  // Streaming prints only the three loss flags; the higher bits do not appear.
  stream << b;
  EXPECT_STREQ(stream.text(),
               "NO_PERSISTENT_LOSS:      0\n\rFULL_PERSISTENT_LOSS:    1\n\rPARTIAL_PERSISTENT_LOSS: 0\n\r");
}

// The status bitmap extent holds a single record, id 0x08000000, stored under dmprot and accepted
// by the checker.
TEST_F(ObjectLoss, StatusBitmapRecordIsOneDmprotLong) {
  d_Database db;
  dbt::openDb(db, "c", d_Database::readWrite);
  d_Extent<UdroSysBitmap> extent(&db);
  d_Ref<UdroSysBitmap> record = extent.newObject();
  ASSERT_TRUE(record.isValid());
  record->setBitmap(0x2);
  EXPECT_TRUE(extent.saveObject(record));
  EXPECT_EQ(record->getObjectId(), 0x08000000u);
  EXPECT_FALSE(extent.newObject().isValid()) << "at most one";
  db.close();
  EXPECT_TRUE(dbt::fileExists("c/dmprot/udroSysBitmap"));
  EXPECT_EQ(dbt::dbfixture({"check", "c"}).status, 0);
}

}  // namespace
