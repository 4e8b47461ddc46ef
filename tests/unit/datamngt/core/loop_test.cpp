// The engine task's message loop: requests sent to its queue are served, the
// result stored through the block and the sender woken by its event.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "db_test_support.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_event.h"
#include "platform/xapi/xapi_task.h"
#include "platform/xapi/xapi_time.h"

namespace {

// Every request block in these tests ends with this event bit; served() waits for exactly this
// bit.
constexpr std::uint32_t doneEvent = 0x100;

// Builds the message the engine queue takes: four words in order, 0x100 plus the kind, a zero, the
// address of the request block, and the sending task's id, copied byte for byte into the message.
T_xapi_msg request(kword kind, const kword* block) {
  kword words[4] = {0x100 + kind, 0, reinterpret_cast<kword>(block), 0};
  std::uint32_t self = 0;
  // With no name, t_ident gives the calling task's own id, which the engine needs to raise the
  // done event at this sender.
  t_ident(nullptr, 0, &self);
  words[3] = self;
  T_xapi_msg msg{};
  std::memcpy(&msg, words, sizeof msg);
  return msg;
}

class Loop : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  // Sends the request to the engine's queue and waits for its event.
  static bool served(CController& c, kword kind, const kword* block, std::uint32_t timeout = 2000) {
    T_xapi_msg msg = request(kind, block);
    // A send that fails returns at once, so a test never waits out the timeout on a message that
    // never got queued.
    if (c.send(&msg) != 0) return false;
    std::uint32_t got = 0;
    // Served only if the wait itself succeeds and the received set holds the done bit; a timeout
    // counts as not served.
    return xev_receive(doneEvent, 0, timeout, &got) == 0 && (got & doneEvent) != 0;
  }

  dbt::TempDir dir;
  std::string container = dir.path() + "/c";
};

// The record is made by a direct call before the task starts; the queued request must then see
// that one record.
TEST_F(Loop, ServesARequestOnceTheTaskIsStarted) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  CFileTable* table = dbt::createTable(c, dbt::testtblDescription());
  const T_TableId id = table->getTableId();
  T_RecordId rec = 0;
  ASSERT_EQ(c.dm_new_record(id, &rec), 0u);
  // The task has to be started before any send, or served() only times out.
  ASSERT_EQ(c.startThread("DMTK", 0, 200, 16384, 0, 0, TG_PLATFORM), 0u);
  std::uint32_t count = 99;
  T_DMresult result = 0xFFFFFFFF;
  // Block: table id, where the count goes, where the result goes, the event. Count 99 and result
  // 0xFFFFFFFF beforehand show that both were really written.
  const kword block[] = {id, reinterpret_cast<kword>(&count), reinterpret_cast<kword>(&result), doneEvent};
  ASSERT_TRUE(served(c, 5, block));
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

int changes = 0;
// Each notification adds the user word given at attach time; with 1 passed, create brings changes
// to 1 and delete to 2.
void countChange(T_DMevent, T_TableId, T_RecordId, std::uint32_t user) { changes += static_cast<int>(user); }

// The table requests by name: create, identify, field, attach, rename, delete.
TEST_F(Loop, ServesTheTableRequests) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  ASSERT_EQ(c.startThread("DMTK", 0, 200, 16384, 0, 0, TG_PLATFORM), 0u);
  changes = 0;
  T_DMresult result = 0xFFFFFFFF;
  const kword res = reinterpret_cast<kword>(&result);
  // Attached with 0xFFFF as table id before any table exists, yet the later create is still
  // notified.
  const kword attach[] = {0xFFFF, reinterpret_cast<kword>(&countChange), 1, res,
                          doneEvent};
  ASSERT_TRUE(served(c, 22, attach));
  EXPECT_EQ(result, 0u);
  const std::vector<T_FieldDescriptItf> fields = dbt::fieldList({{"s", E_DM_STRING, 8}});
  T_TableId id = C_FREE_TABLE;
  const kword create[] = {reinterpret_cast<kword>("LOOPTBL"), 10, reinterpret_cast<kword>(fields.data()), E_DM_DISK,
                          reinterpret_cast<kword>(&id), res, doneEvent};
  ASSERT_TRUE(served(c, 0, create));
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(dbt::fileExists(container + "/dm/LOOPTBL"));
  EXPECT_EQ(changes, 1) << "the registration sees the new table";
  T_TableId found = C_FREE_TABLE;
  const kword ident[] = {reinterpret_cast<kword>("LOOPTBL"), reinterpret_cast<kword>(&found), res, doneEvent};
  ASSERT_TRUE(served(c, 1, ident));
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(found, id);
  T_FieldId field = 0;
  const kword fieldIdent[] = {id, reinterpret_cast<kword>("s"), reinterpret_cast<kword>(&field), res, doneEvent};
  ASSERT_TRUE(served(c, 10, fieldIdent));
  EXPECT_EQ(result, 0u);
  EXPECT_NE(field, 0u);
  const kword rename[] = {reinterpret_cast<kword>("LOOPTBL"), reinterpret_cast<kword>("NEWTBL"), res, doneEvent};
  ASSERT_TRUE(served(c, 39, rename));
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(dbt::fileExists(container + "/dm/NEWTBL"));
  // The delete block carries the table id as 16 bits in the first bytes of a word, where other
  // blocks pass it as a whole word.
  kword packed = 0;
  const std::uint16_t id16 = id;
  std::memcpy(&packed, &id16, sizeof id16);
  const kword remove[] = {packed, res, doneEvent};
  ASSERT_TRUE(served(c, 8, remove));
  EXPECT_EQ(result, 0u);
  EXPECT_FALSE(dbt::fileExists(container + "/dm/NEWTBL"));
  EXPECT_EQ(changes, 2);
  // Identifying the deleted name again fails. The code comes back in result with the done event,
  // and the run goes on.
  ASSERT_TRUE(served(c, 1, ident));
  EXPECT_EQ(result, 0x35003u) << "reported to the sender, not ended";
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

TEST_F(Loop, WaitingLockRequestTimesOut) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  const T_TableId id = dbt::createTable(c, dbt::testtblDescription())->getTableId();
  // The table is locked by a direct call before the task starts, so the queued lock request can
  // only wait.
  ASSERT_EQ(c.dm_table_lock(id, 0), 0u);
  ASSERT_EQ(c.startThread("DMTK", 0, 200, 16384, 0, 0, TG_PLATFORM), 0u);
  T_DMresult result = 0;
  const std::uint32_t start = xtm_gettime();
  // Block: table id, 50, the start time, the result address, the event; elapsed time from that
  // start is expected to reach 50.
  const kword block[] = {id, 50, start, reinterpret_cast<kword>(&result), doneEvent};
  ASSERT_TRUE(served(c, 18, block));
  EXPECT_EQ(result, 0x3500Eu);
  EXPECT_GE(xtm_elapse(start), 50u);
  EXPECT_EQ(c.getErrorCount(), 1u);
}

TEST_F(Loop, UnknownKindAndTheCleanResetEndTheRun) {
  // serveRequest is called directly, with no task started; because it ends the run, it runs in a
  // child process whose exit status and error text are checked.
  dbt::ChildResult unknown = dbt::runChild([&] {
    dbt::Engine engine(container);
    const kword block[] = {0, 0, 0};
    T_xapi_msg msg = request(23, block);
    engine.controller().serveRequest(msg);
  });
  EXPECT_EQ(unknown.status, 3);
  // 279 is 0x100 + 23, the first message word built by request().
  EXPECT_NE(unknown.err.find("class 2, user dm, info Unknown message received=279,0,"), std::string::npos)
      << unknown.err;
  dbt::ChildResult cleanReset = dbt::runChild([&] {
    dbt::Engine engine(container);
    const kword block[] = {0x010101, 0, doneEvent};
    T_xapi_msg msg = request(47, block);
    engine.controller().serveRequest(msg);
  });
  EXPECT_EQ(cleanReset.status, 3);
  EXPECT_NE(cleanReset.err.find("user DM_ASRT, info 1==2"), std::string::npos) << cleanReset.err;
}

}  // namespace
