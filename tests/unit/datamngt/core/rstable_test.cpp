// Reset-safe tables: the image in its pool buffer, records in host order,
// the checks of a reopen, the refused operations and the buffer's way back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datamngt/core/Controller.h"
#include "datamngt/core/RsTable.h"
#include "datamngt/core/TableFileFormat.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "db_test_support.h"
#include "platform/trace/OstreamSinks.h"

namespace {

// A maximum of 10 gives 11 slots of 16 bytes after a 48-byte header and 96 bytes of descriptors:
// 144 + 176 = 320 bytes.
constexpr std::uint32_t imageBytes = 48 + 96 + 16 * 11;
constexpr std::size_t firstSlot = 48 + 96;
// A slot holds the id word, the 8-byte string and a record sum in its last word.
constexpr std::uint32_t recordLen = 16;

class RsTable : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  // One case points the global trace at this fixture's stream, so it is set back to the default
  // stream before the reports stop.
  void TearDown() override {
    dm_trc_g = &dm_trcStream_g;
    dbt::stopCapture();
  }
  // RSTBL: maximum 10, one 8-byte string.
  static T_TableId create(CController& controller, std::uint32_t maximum = 10) {
    // The table is created through the controller's interface, and the EXPECT records a failure if
    // the answer is not 0.
    const std::vector<T_FieldDescriptItf> fields = dbt::fieldList({{"s", E_DM_STRING, 8}});
    T_TableId id = C_FREE_TABLE;
    EXPECT_EQ(controller.dm_create_table("RSTBL", maximum, fields.data(), E_DM_RESET_SAFE, &id), 0u);
    return id;
  }
  static T_TableId createClass(CController& controller) {
    d_ClassDescription cd = dbt::describe("RSTBL", E_DM_RESET_SAFE, 10, {{"s", E_DM_STRING, 8}});
    T_TableId id = C_FREE_TABLE;
    EXPECT_EQ(controller.dm_create_class(cd, &id), 0u);
    return id;
  }
  // Returns the address the reset-safe pool keeps under name, or nullptr when the pool has no
  // buffer of that name.
  static char* buffer(CController& controller, const char* name = "RSTBL") {
    void* at = nullptr;
    return controller.getRsMemoryPool().getBufferByName(&at, name) ? static_cast<char*>(at) : nullptr;
  }
  // Reads and writes 4 bytes unaligned and in host order, as the reset-safe image stores them.
  static std::uint32_t word(const char* at) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
  }
  static void setWord(char* at, std::uint32_t value) { std::memcpy(at, &value, 4); }
  // The pool's name of the buffer at address.
  static bool returned(CController& controller, const char* name = "RSTBL") { return buffer(controller, name) == nullptr; }

  dbt::TempDir dir;
  std::string container = dir.path() + "/c";
  // Backs the StringStream that a case can point the global trace at, so the traced text can be
  // searched.
  char traceBuffer[8192] = {};
  StringStream trace{traceBuffer, sizeof traceBuffer};
};

// The image header holds the 16-bit table id at 2, the header length at 4, the magic number at 8,
// a header sum over the first 144 bytes at 12, the name at 16, the record length at 32 and the
// maximum at 36. The field name lies in the second 32-byte descriptor, and all 11 slots start
// free.
TEST_F(RsTable, CreateLaysTheImageOutInItsPoolBuffer) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  const T_TableId id = create(c);
  ASSERT_NE(id, C_FREE_TABLE);
  char* image = buffer(c);
  ASSERT_NE(image, nullptr);
  auto* table = static_cast<CRsTable*>(c.getTableContainer()[id]);
  std::uint32_t header = 0;
  std::uint32_t total = 0;
  table->getTblSize(header, total);
  EXPECT_EQ(header, firstSlot);
  EXPECT_EQ(total, imageBytes);
  EXPECT_GE(c.getRsMemoryPool().getMemSize(image), imageBytes);
  std::uint16_t storedId = 0;
  std::memcpy(&storedId, image + 2, 2);
  EXPECT_EQ(storedId, id);
  EXPECT_EQ(word(image + 4), firstSlot);
  EXPECT_EQ(word(image + 8), DM_MAGIC_NUMBER);
  EXPECT_EQ(word(image + 12), dm_headerSumHost(reinterpret_cast<unsigned char*>(image), firstSlot));
  EXPECT_STREQ(image + 16, "RSTBL");
  EXPECT_EQ(word(image + 32), recordLen);
  EXPECT_EQ(word(image + 36), 10u);
  EXPECT_EQ(word(image + 40), 0u);
  EXPECT_STREQ(image + 48 + 32 + 4, "s");
  EXPECT_EQ(std::string(image + firstSlot, 11 * recordLen), std::string(11 * recordLen, '\xff'));
  EXPECT_TRUE(dbt::reports().empty());
}

// In this image the words are kept in host order. A new slot carries the crash bit until it is
// stored, and putRecord stores the id without it and adds the record sum without changing the
// caller's buffer.
TEST_F(RsTable, RecordsAreKeptInHostOrder) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  const T_TableId id = create(c);
  T_RecordId rec = 0;
  ASSERT_EQ(c.dm_new_record(id, &rec), 0u);
  char* image = buffer(c);
  const std::uint32_t idx = c.getRecordIdx(rec);
  char* slot = image + firstSlot + idx * recordLen;
  EXPECT_TRUE(dm_isCrashBitSet(word(slot))) << "a new record carries the crash bit until it is stored";
  char record[recordLen] = {};
  setWord(record, rec | DM_CRASH_BIT);
  std::memcpy(record + 4, "abcdefgh", 8);
  const std::string before(record, recordLen);
  auto* table = static_cast<CRsTable*>(c.getTableContainer()[id]);
  ASSERT_TRUE(table->putRecord(idx, record));
  EXPECT_EQ(std::string(record, recordLen), before) << "the caller's buffer is not changed";
  EXPECT_EQ(word(slot), rec & ~DM_CRASH_BIT);
  EXPECT_EQ(std::string(slot + 4, 8), "abcdefgh");
  EXPECT_EQ(word(slot + 12), dm_recordSumHost(reinterpret_cast<unsigned char*>(slot), recordLen));
  char read[recordLen] = {};
  ASSERT_EQ(c.dm_get_record(rec, read), 0u);
  // A read returns the slot exactly as stored, its sum word included.
  EXPECT_EQ(std::string(read, recordLen), std::string(slot, recordLen));
  ASSERT_EQ(c.dm_remove_record(rec), 0u);
  EXPECT_EQ(std::string(slot, recordLen), std::string(recordLen, '\xff'));
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

// Six records are made, and five of them are stored. Dropping the table objects keeps the pool
// buffer, and the reopen scan finds 5 stored, 1 crashed and 5 unused slots, which make up all 11.
// It frees the crashed slot and logs the summary.
TEST_F(RsTable, ReopenFreesCrashedSlotsAndLogsTheSummary) {
  dbt::makeFixture("config errlog=true\n", container);
  dbt::Engine engine(container);
  CController& c = engine.controller();
  const T_TableId id = create(c);
  T_RecordId recs[6] = {};
  for (T_RecordId& r : recs) ASSERT_EQ(c.dm_new_record(id, &r), 0u);
  char record[recordLen] = {};
  for (int i = 0; i < 6; ++i) {
    if (i == 4) continue;  // slot 4 keeps its crash bit
    setWord(record, recs[i]);
    ASSERT_EQ(c.dm_put_record(recs[i], record), 0u);
  }
  char* image = buffer(c);
  c.getTableContainer().eraseRsTables();
  EXPECT_EQ(buffer(c), image) << "erasing keeps the buffer";
  c.reopenResetSafeTables();
  T_TableId again = C_FREE_TABLE;
  ASSERT_TRUE(c.getTableContainer().tableIdent("RSTBL", again));
  CTable* table = c.getTableContainer()[again];
  EXPECT_EQ(std::string(image + firstSlot + 4 * recordLen, recordLen), std::string(recordLen, '\xff'));
  EXPECT_EQ(table->getNextRecIdx(), 10u);
  EXPECT_EQ(table->getNbrRecords(), 5u);
  const std::string log = dbt::readFile(dir.path() + "/dmErrorLog");
  EXPECT_NE(log.find("RSTBL, 5 obj , 5 free , 1 crash, 0 sumE, 0 errId, "), std::string::npos) << log;
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

// Describes one damage to the header of a reset-safe image and the answer open() must give. If
// reseal is set, the header sum is computed again so that only the layout check can fail.
struct Damage {
  const char* what;
  std::size_t at;
  int change;  // added to the word; set it to 0 when change is 0
  const char* text;
  int result;
  bool reseal = false;  // header sum made right again
};

class RsTableDamage : public RsTable, public ::testing::WithParamInterface<Damage> {};

TEST_P(RsTableDamage, IsRefusedAndTheBufferGoesBack) {
  const Damage& d = GetParam();
  dbt::Engine engine(container);
  CController& c = engine.controller();
  create(c);
  char* image = buffer(c);
  c.getTableContainer().eraseRsTables();
  // A change of 0 writes zero into the word, which is how the magic number is wiped.
  setWord(image + d.at, d.change == 0 ? 0 : word(image + d.at) + d.change);
  // The header sum covers the 144 header bytes, so it is recomputed after the word is changed.
  if (d.reseal) setWord(image + 12, dm_headerSumHost(reinterpret_cast<unsigned char*>(image), firstSlot));
  dbt::clearReports();
  // Opening by hand must fail with the given result and a class 1 report 0x3503A. The reopen that
  // follows must then skip the table and give its buffer back to the pool.
  CRsTable table(&c);
  EXPECT_EQ(table.open("RSTBL", image), d.result);
  EXPECT_TRUE(dbt::reported(0x3503A, 1, d.text));
  dbt::clearReports();
  c.reopenResetSafeTables();
  T_TableId id = C_FREE_TABLE;
  EXPECT_FALSE(c.getTableContainer().tableIdent("RSTBL", id));
  EXPECT_TRUE(returned(c)) << d.what;
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

// Cases: wiping the magic number gives result 1. A sum one too high, a header length of 70 instead
// of 144, a maximum 100000 higher than the buffer can hold, or a record length of 18 instead of 16
// each give result 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, RsTableDamage,
    ::testing::Values(Damage{"magic", 8, 0, "Invalid file header(magic number error) RSTBL", 1},
                      Damage{"sum", 12, 1, "Invalid file header(sumcheck error) RSTBL", 2},
                      Damage{"offset", 4, 70 - static_cast<int>(firstSlot), "Invalid file header(layout error) RSTBL",
                             2},
                      Damage{"maximum beyond the buffer", 36, 100000, "Invalid file header(layout error) RSTBL", 2, true},
                      Damage{"record length", 32, 2, "Invalid file header(layout error) RSTBL", 2, true}));

TEST_F(RsTable, RenameAndResizeAreRefused) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  const T_TableId id = create(c);
  dm_trc_g = &trace;  // the engine's set-up points it at its own stream
  CTable* table = c.getTableContainer()[id];
  // The image is saved before the refused calls so the test can show they leave it unchanged byte
  // for byte.
  const std::string before(buffer(c), imageBytes);
  EXPECT_FALSE(table->rename("OTHER"));
  EXPECT_FALSE(table->setMaxNbrRec(20));
  // Through the controller, rename answers 0x3500B and resize answers 0x35005.
  EXPECT_EQ(c.dm_rename_table("RSTBL", "OTHER"), 0x3500Bu);
  EXPECT_EQ(c.dm_set_max_nbr_records(id, 20), 0x35005u);
  EXPECT_EQ(std::string(buffer(c), imageBytes), before);
  EXPECT_STREQ(table->getTableName(), "RSTBL");
  const std::string traced = trace.text();
  EXPECT_NE(traced.find("Not possible to rename Rs table!"), std::string::npos) << traced;
  EXPECT_NE(traced.find("Not possible to update Rs table MaxNbrRec!"), std::string::npos) << traced;
}

// Deleting the table returns its buffer to the pool, and a lookup by name then fails with 0x35003.
// A class made later under the same name gets the same buffer again.
TEST_F(RsTable, DeletingGivesTheBufferBackAndTheRunGoesOn) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  const T_TableId id = create(c);
  char* image = buffer(c);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(c.dm_delete_table(id, false, false), 0u);
  EXPECT_TRUE(returned(c));
  void* unused = nullptr;
  // After the deletion the pool has an unused buffer to hand out.
  EXPECT_TRUE(c.getRsMemoryPool().getBufferByName(&unused, "not_used"));
  T_TableId again = C_FREE_TABLE;
  EXPECT_EQ(c.dm_table_ident("RSTBL", &again), 0x35003u);
  createClass(c);
  EXPECT_EQ(buffer(c), image) << "the buffer serves again, a class's table too";
  EXPECT_EQ(c.dm_delete_class("RSTBL"), 0u);
  EXPECT_TRUE(returned(c));
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

// The controller is built by hand so that it can be closed and initialized again with the same
// values. The second init must not bring back the reset-safe table, and must return its buffer.
TEST_F(RsTable, AReopenStartsWithoutThem) {
  T_InitValues values = dbt::engineValues(container);
  CController* c = new CController;
  // The controller is registered in dataMgnt_g for its lifetime and removed from it before the
  // case ends.
  dataMgnt_g = c;
  c->init(values, true, E_DM_LEGACY_TABLE_ID_FORMAT);
  create(*c);
  c->dm_close();
  c->init(values, true, E_DM_LEGACY_TABLE_ID_FORMAT);
  T_TableId id = C_FREE_TABLE;
  EXPECT_FALSE(c->getTableContainer().tableIdent("RSTBL", id));
  EXPECT_TRUE(returned(*c));
  c->dm_close();
  delete c;
  dataMgnt_g = nullptr;
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

// Each case runs in a child process, which must exit with status 3 after a class 2 report. A
// maximum of 20000 asks for 144 + 16 * 20001 = 320160 bytes, which the pool does not have.
TEST_F(RsTable, NoMaximumOrTooLargeForThePoolEndsTheRun) {
  const struct {
    std::uint32_t maximum;
    const char* report;
  } cases[] = {{0, "class 2, user dm, info Create table:maxnbrRecords=0 not allowed:RSTBL"},
               {20000, "class 2, user dm, info Reset safe mem size(320160) not avail."}};
  for (const auto& k : cases) {
    dbt::ChildResult child = dbt::runChild([&] {
      dbt::Engine engine(container);
      create(engine.controller(), k.maximum);
    });
    EXPECT_EQ(child.status, 3);
    EXPECT_NE(child.err.find(k.report), std::string::npos) << child.err;
  }
}

}  // namespace
