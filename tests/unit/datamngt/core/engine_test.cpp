// The engine's set-up steps, the disk write switches, and the cache kept
// across a restart in its reset-safe buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/error/Error.h"
#include "db_test_support.h"
#include "platform/trace/OstreamSinks.h"

namespace {

class EngineSetUp : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  dbt::TempDir dir;
};

TEST_F(EngineSetUp, SelectedContainerGivesItsPaths) {
  dbt::Engine engine(dir.path());
  CController& c = engine.controller();
  EXPECT_EQ(std::string(c.getFullPathDisk()), dir.path() + "/dm/");
  EXPECT_EQ(std::string(c.getFullPathProtDisk()), dir.path() + "/dmprot/");
  EXPECT_EQ(std::string(c.getFullPathDiskRdonly()), dir.path() + "/dmrdonly/");
  EXPECT_STREQ(c.getFullPathRamDisk(), "/var/sessTbl/");
  EXPECT_TRUE(dbt::fileExists(dir.path() + "/dm"));
  EXPECT_TRUE(dbt::fileExists(dir.path() + "/dmprot"));
  EXPECT_FALSE(dbt::fileExists(dir.path() + "/dmrdonly"));
  char running[DM_MAX_PATH_NAME_LEN + 1];
  EXPECT_TRUE(c.dm_getRunningContainerId(running));
  EXPECT_EQ(std::string(running), dir.path());
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(EngineSetUp, DefaultStatusEmptiesTheDmDirectoryOnly) {
  dbt::makeFixture("table A id=0x400\nfield a ulong 4\nend\ntable B dir=dmprot id=0x800 level=2\nfield a ulong 4\nend\n",
                   dir.path());
  T_InitValues values = dbt::engineValues(dir.path());
  values.statusContainerId1 = def;
  CController controller;
  dataMgnt_g = &controller;
  controller.initEngine(values, true, E_DM_LEGACY_TABLE_ID_FORMAT);
  controller.selectContainer(1, values);
  EXPECT_FALSE(dbt::fileExists(dir.path() + "/dm/A"));
  EXPECT_TRUE(dbt::fileExists(dir.path() + "/dmprot/B"));
  dataMgnt_g = nullptr;
}

TEST_F(EngineSetUp, WriteAccessPerLevel) {
  CDisk disk;
  disk.setWriteControl(true);
  const T_DMpersistencyLevel levels[] = {E_DM_RESET_SAFE, E_DM_DISK, E_DM_DISK_PROT, E_DM_VOLATILE,
                                         E_DM_DISK_RDONLY, E_DM_MEM_DISK, E_DM_RAM_DISK};
  const bool whenOff[] = {true, false, false, true, false, true, true};
  disk.disableWriteAccess();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(disk.isWriteAccessAllowed(levels[i]), whenOff[i]) << levels[i];
  disk.enableWriteAccess();
  disk.disableDmDirWritingAccess();
  EXPECT_FALSE(disk.isWriteAccessAllowed(E_DM_DISK));
  EXPECT_TRUE(disk.isWriteAccessAllowed(E_DM_DISK_PROT));
  disk.disableWriteAccess();
  disk.setWriteControl(false);
  EXPECT_TRUE(CDisk::isWriteAccessEnabled()) << "without control the access is on";
  disk.enableDmDirWritingAccess();
  char buffer[512] = {};
  StringStream stream(buffer, sizeof buffer);
  stream << disk;
  EXPECT_STREQ(stream.text(),
               "Writing access to /dm directory ENABLED \n\rControl over writing access to disk OFF \n\r"
               "Requested writing access to disk = DISABLED \n\rEffective writing access to disk = ENABLED \n\r");
  disk.enableWriteAccess();
}

TEST_F(EngineSetUp, CacheIsRecoveredFromItsBuffer) {
  dbt::Engine engine(dir.path(), E_DM_LEGACY_TABLE_ID_FORMAT, 9500);
  CController& c = engine.controller();
  CFileTable* table = dbt::createTable(c, dbt::describe("T", E_DM_DISK, 0, {{"a", E_DM_LONG, 4}}));
  T_RecordId ids[3] = {};
  for (T_RecordId& id : ids) ASSERT_TRUE(table->allocateNewRecordAndSave(id));
  dbt::RecordImage record(*table);
  ASSERT_TRUE(table->putRecord(0, record.id(ids[0]).set("a", 5).data()));
  ASSERT_TRUE(table->putRecord(1, record.id(ids[1]).set("a", 6).data()));
  ASSERT_TRUE(table->removeRecord(ids[1]));
  // A restart finds the buffer by name and exactly its size: the same place.
  CCache* again = new (&c, 9500) CCache(&c);
  ASSERT_EQ(again, c.getCache());
  again->setCacheSize(9500);
  ASSERT_TRUE(again->recovery(false, false));
  EXPECT_EQ(again->getNbrDirtyEl(), 2u) << "the crashed record is dropped";
  EXPECT_TRUE(dbt::reported(0x3503B, 0, "No cache recov,crash object: T ,objId:0x84000002"));
  engine.flush();
  EXPECT_EQ(dbt::hex(dbt::readFile(dir.path() + "/dm/T").substr(144, 12)).substr(0, 16), "0400000000000005");
}

TEST_F(EngineSetUp, RecoveryWithoutDmRecordsDropsThem) {
  dbt::Engine engine(dir.path(), E_DM_LEGACY_TABLE_ID_FORMAT, 9500);
  CController& c = engine.controller();
  CFileTable* dm = dbt::createTable(c, dbt::describe("T", E_DM_DISK, 0, {{"a", E_DM_LONG, 4}}));
  CFileTable* prot = dbt::createTable(c, dbt::describe("P", E_DM_DISK_PROT, 0, {{"a", E_DM_LONG, 4}}));
  T_RecordId id = 0;
  ASSERT_TRUE(dm->allocateNewRecordAndSave(id));
  dbt::RecordImage r1(*dm);
  ASSERT_TRUE(dm->putRecord(0, r1.id(id).data()));
  ASSERT_TRUE(prot->allocateNewRecordAndSave(id));
  dbt::RecordImage r2(*prot);
  ASSERT_TRUE(prot->putRecord(0, r2.id(id).data()));
  CCache* again = new (&c, 9500) CCache(&c);
  again->setCacheSize(9500);
  ASSERT_TRUE(again->recovery(true, false));
  EXPECT_EQ(again->getNbrDirtyEl(), 1u) << "only the dmprot record stays";
}

TEST_F(EngineSetUp, ExhaustedObjectPoolsEndTheRun) {
  dbt::Engine engine(dir.path());
  std::vector<CFileTable*> tables;
  for (int i = 0; i <= 800 && (tables.empty() || tables.back() != nullptr); ++i)
    tables.push_back(new CFileTable(&engine.controller(), true));
  EXPECT_EQ(tables.back(), nullptr);
  EXPECT_TRUE(dbt::reported(0x10004, 2, "Table pool exhausted"));
  for (CFileTable* t : tables) delete t;
  std::vector<CAttribute*> attributes;
  for (int i = 0; i <= 6000 && (attributes.empty() || attributes.back() != nullptr); ++i)
    attributes.push_back(new CAttribute);
  EXPECT_EQ(attributes.back(), nullptr);
  EXPECT_TRUE(dbt::reported(0x10004, 2, "Attribute pool exhausted"));
  for (CAttribute* a : attributes) delete a;
  dbt::clearReports();
  delete new CFileTable(&engine.controller(), true);
  EXPECT_TRUE(dbt::reports().empty()) << "returned blocks serve again";
}

}  // namespace
