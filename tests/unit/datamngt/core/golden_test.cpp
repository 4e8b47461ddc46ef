// The table file byte for byte: the reference bytes below were computed from
// the format alone, as was the fixture tool's output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "db_test_support.h"

namespace {

const char testtblHeader[] =
    "00000400000000f0beafbeafbf3684965445535454424c000000000000000000000000180000000a0000000100000000";
const char testtblDescriptorA[] = "0000000061000000000000000000000000000001000000000000000000040000";
const char testtblSlot0[] = "0400000011002233445566776162630000000000b9a5ea97";
const char testtblSha256[] = "d060ac5910734d408ab041d84ee532513136b3f4178d90c4eff3b1f8d326579c";

class Golden : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  dbt::TempDir dir;
};

TEST_F(Golden, TesttblCreatedStoredAndFlushedEqualsTheReference) {
  {
    dbt::Engine engine(dir.path());
    CFileTable* table = dbt::createTable(engine.controller(), dbt::testtblDescription());
    ASSERT_EQ(table->getTableId(), 0x400);
    T_RecordId id = 0;
    ASSERT_TRUE(table->allocateNewRecordAndSave(id));
    EXPECT_EQ(id, 0x84000000u);
    dbt::RecordImage record(*table);
    record.id(id).set("a", 0x11).set("c", 0x2233).set("b", 0x44556677).text("s", "abc");
    const std::string before = record.bytes();
    ASSERT_TRUE(table->putRecord(0, record.data()));
    EXPECT_EQ(record.bytes(), before) << "the caller's record stays in host order";
    engine.flush();
  }
  const std::string file = dbt::readFile(dir.path() + "/dm/TESTTBL");
  ASSERT_EQ(file.size(), 264u);
  EXPECT_EQ(dbt::hex(file.substr(0, 48)), testtblHeader);
  EXPECT_EQ(dbt::hex(file.substr(80, 32)), testtblDescriptorA);
  EXPECT_EQ(dbt::hex(file.substr(240, 24)), testtblSlot0);
  EXPECT_EQ(dbt::sha256(dir.path() + "/dm/TESTTBL"), testtblSha256);
  EXPECT_EQ(dbt::dbfixture({"check", dir.path()}).status, 0);
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(Golden, FixtureToolMakesTheReferenceAndTheLibraryOpensIt) {
  const std::string container = dir.path() + "/ref";
  ASSERT_EQ(dbt::dbfixture({"make", std::string(DB_DATA_DIR) + "/testtbl.fix", container}).status, 0);
  EXPECT_EQ(dbt::sha256(container + "/dm/TESTTBL"), testtblSha256);
  dbt::Engine engine(container);
  int result = -1;
  CFileTable* table = dbt::openTable(engine.controller(), container + "/dm/TESTTBL", &result);
  ASSERT_EQ(result, 0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getRecordLen(), 24u);
  EXPECT_EQ(table->getMaxNbrRecords_0(), 10u);
  ASSERT_TRUE(table->getAccess(true));
  EXPECT_EQ(table->getNbrRecords(), 1u);
  dbt::RecordImage record(*table);
  ASSERT_TRUE(table->getRecord(0, record.data()));
  EXPECT_EQ(record.get("a"), 0x11u);
  EXPECT_EQ(record.get("c"), 0x2233u);
  EXPECT_EQ(record.get("b"), 0x44556677u);
  EXPECT_EQ(record.getText("s"), "abc");
  std::uint32_t id = 0;
  std::memcpy(&id, record.data(), 4);
  EXPECT_EQ(id, 0x04000000u);
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(Golden, FixtureCheckFindsASpoiledMagicNumber) {
  const std::string container = dir.path() + "/D";
  ASSERT_EQ(dbt::dbfixture({"make", std::string(DB_DATA_DIR) + "/testtbl.fix", container}).status, 0);
  EXPECT_EQ(dbt::readFile(container + "/config"),
            "name=NO_NAME\r\nversion=empty\r\nformat=empty\r\nshelf=\r\nnt=\r\nerrlog=false\r\ntrace=false\r\n"
            "fileTraceType=0\r\nfileTraceSize=0\r\ntraceTable=\r\ntraceTable1=\r\ntraceTable2=\r\ntraceTable3=\r\n"
            "traceTable4=\r\n");
  EXPECT_EQ(dbt::dbfixture({"check", container}).status, 0);
  std::string file = dbt::readFile(container + "/dm/TESTTBL");
  file[8] = '\0';
  dbt::writeFile(container + "/dm/TESTTBL", file);
  const dbt::ToolResult result = dbt::dbfixture({"check", container});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, container + "/dm/TESTTBL: magic\n");
}

// A "config" the host will not read says nothing of how the ids are packed:
// the check fails with the host's reason, never taking it for none at all
// (an old container's).
TEST_F(Golden, FixtureCheckFailsOnAConfigTheHostWillNotRead) {
  const std::string container = dir.path() + "/D";
  ASSERT_EQ(dbt::dbfixture({"make", std::string(DB_DATA_DIR) + "/testtbl.fix", container}).status, 0);
  std::filesystem::remove(container + "/config");
  std::filesystem::create_directory(container + "/config");
  const dbt::ToolResult result = dbt::dbfixture({"check", container});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "dbfixture: " + container + "/config: Is a directory\n");
}

TEST_F(Golden, TableWithoutUserFields) {
  {
    dbt::Engine engine(dir.path());
    CFileTable* table =
        dbt::createTable(engine.controller(), dbt::describe("E", E_DM_DISK, 0, {}), 0x401);
    ASSERT_EQ(table->getTableId(), 0x401);
    T_RecordId id = 0;
    ASSERT_TRUE(table->allocateNewRecordAndSave(id));
    dbt::RecordImage record(*table);
    ASSERT_TRUE(table->putRecord(0, record.id(id).data()));
    engine.flush();
  }
  const std::string file = dbt::readFile(dir.path() + "/dm/E");
  ASSERT_EQ(file.size(), 120u);
  EXPECT_EQ(dbt::hex(file.substr(4, 4)), "00000070");
  EXPECT_EQ(dbt::hex(file.substr(12, 4)), "c280e32e");
  EXPECT_EQ(dbt::hex(file.substr(32, 4)), "00000008");
  EXPECT_EQ(dbt::hex(file.substr(112, 8)), "0401000002eefeed");
  EXPECT_EQ(dbt::dbfixture({"check", dir.path()}).status, 0);
}

TEST_F(Golden, ExtendedProtectedTableSlotSeven) {
  {
    dbt::Engine engine(dir.path(), E_DM_EXTENDED_TABLE_ID_FORMAT);
    CFileTable* table = dbt::createTable(engine.controller(), dbt::describe("P", E_DM_DISK_PROT, 0, {}));
    ASSERT_EQ(table->getTableId(), 0x100);
    T_RecordId ids[8];
    for (T_RecordId& id : ids) ASSERT_TRUE(table->allocateNewRecordAndSave(id));
    EXPECT_EQ(ids[7], 0x90000007u);
    dbt::RecordImage record(*table);
    ASSERT_TRUE(table->putRecord(7, record.id(ids[7]).data()));
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(table->removeRecord(ids[i]));
    engine.flush();
  }
  const std::string file = dbt::readFile(dir.path() + "/dmprot/P");
  ASSERT_EQ(file.size(), 112u + 8 * 8);
  EXPECT_EQ(dbt::hex(file.substr(0, 4)), "00000100");
  EXPECT_EQ(dbt::hex(file.substr(12, 4)), "cd80e33a");
  EXPECT_EQ(dbt::hex(file.substr(112, 56)), std::string(112, 'f'));
  EXPECT_EQ(dbt::hex(file.substr(112 + 56, 8)), "100000070eedfef4");
  dbt::writeFile(dir.path() + "/config", "tableIdFormat=1\r\n");
  EXPECT_EQ(dbt::dbfixture({"check", dir.path()}).status, 0);
}

}  // namespace
