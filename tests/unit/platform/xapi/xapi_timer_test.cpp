// Callback and message timers with their tasks "ti00" and "ti01". A timer
// task runs when ROOT yields; the tests place the XAPI clock where they need it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/common/trc_printer.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_queue.h"
#include "platform/xapi/xapi_setup.h"
#include "platform/xapi/xapi_time.h"
#include "platform/xapi/xapi_timer.h"
#include "test_files.h"
#include "xapi_test_support.h"

namespace {

// Every timer here calls noteFired, which records its context in firing order.
std::vector<kword> fired;
void noteFired(kword ctxt) { fired.push_back(ctxt); }

// Each test gets OS calls, a clock at 1000 ms, and TearDown stopping and deleting every timer made
// through make, so the 64-entry table is free again.
class XapiTimer : public testing::Test {
 protected:
  void SetUp() override {
    xt::clearReports();
    xt::allowOsCalls(true);
    fired.clear();
    setClock(1000);
  }
  void TearDown() override {
    for (std::uint32_t id : made_m) {
      xtm_stoptimer(id);
      xtm_deletetimer(id);
    }
    xt::allowOsCalls(false);
  }
  // Splits milliseconds into timestamp seconds and microseconds: 1020 ms gives 1 s and 20000 µs.
  static void setClock(std::uint64_t ms) {
    xtm_settimestamp(static_cast<std::uint32_t>(ms / 1000), static_cast<std::uint32_t>(ms % 1000 * 1000));
  }
  // Records the id for TearDown even when creation fails and the test is marked failed.
  std::uint32_t make(T_timer_mode mode, kword ctxt) {
    std::uint32_t id = 0;
    EXPECT_EQ(0u, xtm_createtimer("TEST", mode, noteFired, ctxt, &id));
    made_m.push_back(id);
    return id;
  }
  std::vector<std::uint32_t> made_m;
};

// a and b are due at 1010 and c at 1020. One pass at 1020 fires them by due time, and the equal
// pair fires in start order.
TEST_F(XapiTimer, EqualTimersExpireInStartOrder) {
  std::uint32_t a = make(XTM_ONE_SHOT, 1), b = make(XTM_ONE_SHOT, 2), c = make(XTM_ONE_SHOT, 3);
  ASSERT_EQ(0u, xtm_starttimer(c, 20));
  ASSERT_EQ(0u, xtm_starttimer(a, 10));
  ASSERT_EQ(0u, xtm_starttimer(b, 10));
  setClock(1020);
  xt::yield();
  EXPECT_EQ((std::vector<kword>{1, 2, 3}), fired);
}

// A zero time-out fires not inside the start call but at the timer task's next pass. The one-shot
// then returns to the created state and is counted in the first class.
TEST_F(XapiTimer, TimeOutZeroFiresAtTheNextPass) {
  std::uint32_t id = make(XTM_ONE_SHOT, 7);
  timer* t = nullptr;
  ASSERT_EQ(0u, lookup_timer(id, &t));
  std::uint32_t onTime = t->stats[0];  // the entry's statistics outlive its users
  ASSERT_EQ(0u, xtm_starttimer(id, 0));
  EXPECT_TRUE(fired.empty());
  xt::yield();
  EXPECT_EQ((std::vector<kword>{7}), fired);
  EXPECT_EQ(timer_state_created, t->state);
  EXPECT_EQ(onTime + 1, t->stats[0]);
}

// Each case is late by the amount the clock moves before the pass. The class limits are 10, 20, 50
// and 100 ms, and a lateness equal to a limit stays in the lower class (10 in 0, 100 in 3);
// max_delta keeps the largest, 101.
TEST_F(XapiTimer, LatenessIsCountedByClass) {
  std::uint32_t id = make(XTM_ONE_SHOT, 0);
  timer* t = nullptr;
  ASSERT_EQ(0u, lookup_timer(id, &t));
  std::uint32_t before[XTM_STAT_CLASSES];
  std::copy(t->stats, t->stats + XTM_STAT_CLASSES, before);
  t->max_delta = 0;
  const struct {
    std::uint32_t late;
    unsigned cls;
  } cases[] = {{10, 0}, {11, 1}, {100, 3}, {101, 4}, {50, 2}};
  std::uint64_t now = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.late);
    ASSERT_EQ(0u, xtm_starttimer(id, 0));
    now += c.late;
    setClock(now);
    xt::yield();
    EXPECT_EQ(before[c.cls] + 1, t->stats[c.cls]);
    ++before[c.cls];
  }
  EXPECT_EQ(101u, t->max_delta);
  EXPECT_EQ((std::vector<std::uint32_t>{10, 20, 50, 100}), std::vector<std::uint32_t>(stat_values, stat_values + 4));
}

// Served at 1045, more than one 10 ms period after 1010, the timer rebases its next expiry on now
// (1055) and counts a correction. At 1060 it is only 5 ms late, so the next expiry is 1055+10 =
// 1065.
TEST_F(XapiTimer, PeriodicTimerFallingAPeriodBehindIsRebased) {
  std::uint32_t id = make(XTM_PERIODIC, 0);
  timer* t = nullptr;
  ASSERT_EQ(0u, lookup_timer(id, &t));
  std::uint32_t corrected = t->corrected_timestamp;
  ASSERT_EQ(0u, xtm_starttimer(id, 10));  // due at 1010
  setClock(1045);
  xt::yield();
  EXPECT_EQ(1055u, t->expire_time);
  EXPECT_EQ(corrected + 1, t->corrected_timestamp);

  setClock(1060);
  ASSERT_EQ(0u, xtm_starttimer(id, 10));  // still running: untouched
  xt::yield();
  EXPECT_EQ(1065u, t->expire_time);
  EXPECT_EQ(corrected + 1, t->corrected_timestamp);
  EXPECT_EQ(2u, fired.size());
}

// The first four calls after deletion file no report. The next timer created reuses the entry: the
// same upper 16 bits, and the lower 16 bits one higher.
TEST_F(XapiTimer, DeletedIdIsDeadAndItsEntryComesBackNext) {
  std::uint32_t id = 0;
  ASSERT_EQ(0u, xtm_createtimer("DEAD", XTM_ONE_SHOT, noteFired, 0, &id));
  ASSERT_EQ(0u, xtm_deletetimer(id));
  EXPECT_EQ(0x11027u, xtm_suspend(id));
  EXPECT_EQ(0x11027u, xtm_resume(id));
  EXPECT_EQ(0x11027u, xtm_trace(id, 1));
  EXPECT_EQ(0u, xtm_istimervalid(id));
  EXPECT_TRUE(xt::reports().empty());
  EXPECT_EQ(0x11027u, xtm_starttimer(id, 5));
  EXPECT_EQ(0x11027u, xtm_stoptimer(id));
  EXPECT_EQ(0x11027u, xtm_deletetimer(id));
  EXPECT_EQ(0x11027u, xtm_changetimer(id, noteFired, 0));
  EXPECT_EQ(0x11027u, xtm_stopmsgtimer(id));

  std::uint32_t next = make(XTM_ONE_SHOT, 0);
  EXPECT_EQ(id >> 16, next >> 16);
  EXPECT_EQ((id + 1) & 0xFFFF, next & 0xFFFF);
}

// Once a message timer is running, plain timer calls on it are refused. Stopping it this way files
// one class 1 report under "TMCB"; it must be stopped through xtm_stopmsgtimer.
TEST_F(XapiTimer, CallsOnTheWrongKindOrStateAreRefused) {
  std::uint32_t id = make(XTM_ONE_SHOT, 0);
  ASSERT_EQ(0u, xtm_starttimer(id, 500));
  EXPECT_EQ(0x1102Du, xtm_deletetimer(id));
  EXPECT_EQ(0x1102Du, xtm_changetimer(id, noteFired, 1));
  ASSERT_EQ(0u, xtm_stoptimer(id));

  std::uint32_t qid = 0, msgTimer = 0;
  ASSERT_EQ(0u, xq_create("QKND", 0, 0, &qid));
  ASSERT_EQ(0u, xtm_startmsgtimer(qid, 1, 500, 0, 1, &msgTimer));
  xt::clearReports();
  EXPECT_EQ(0x1101Bu, xtm_stoptimer(msgTimer));
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(1u, r.cls);
  EXPECT_EQ("TMCB", r.user);
  EXPECT_EQ(0x1101Bu, xtm_starttimer(msgTimer, 5));
  ASSERT_EQ(0u, xtm_stopmsgtimer(msgTimer));
  xq_delete(qid);
}

// Filling every free entry makes the next create fail with one class 2 report under "TMCB". A
// status call with either out pointer null is refused.
TEST_F(XapiTimer, TableRunsOut) {
  std::uint32_t available = 0, used = 0;
  ASSERT_EQ(0u, xtm_timerstatus(&available, &used));
  EXPECT_EQ(64u, available);
  for (std::uint32_t i = used; i < available; ++i) make(XTM_ONE_SHOT, 0);
  std::uint32_t id = 0;
  EXPECT_EQ(0x1101Fu, xtm_createtimer("OVER", XTM_ONE_SHOT, noteFired, 0, &id));
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(0x1101Fu, r.number);
  EXPECT_EQ(2u, r.cls);
  EXPECT_EQ("TMCB", r.user);
  EXPECT_EQ(0x10001u, xtm_timerstatus(nullptr, &used));
  EXPECT_EQ(0x10001u, xtm_timerstatus(&available, nullptr));
}

// The expiry message carries the timer id in data1 and the user value in data2. Once it is
// received, the id is no longer valid.
TEST_F(XapiTimer, OneShotMessageTimerEndsWhenItsMessageIsReceived) {
  std::uint32_t qid = 0, id = 0;
  ASSERT_EQ(0u, xq_create("QONE", 0, 0, &qid));
  ASSERT_EQ(0u, xtm_startmsgtimer(qid, 1, 0, 0x55, 1, &id));
  xt::yield();
  T_xapi_msg msg{};
  ASSERT_EQ(0u, xq_receive(qid, RTEMS_NO_WAIT, 0, &msg));
  EXPECT_EQ(XQ_MSG_TIMER_EXPIRY, msg.msg_id);
  EXPECT_EQ(id, msg.data1);
  EXPECT_EQ(0x55u, msg.data2);
  EXPECT_EQ(0u, xtm_istimervalid(id));
  EXPECT_TRUE(xt::reports().empty());
  xq_delete(qid);
}

// The periodic message timer stays valid after sending and ends only through xtm_stopmsgtimer.
TEST_F(XapiTimer, PeriodicMessageTimerSendsOneMessageAtATime) {
  std::uint32_t qid = 0, id = 0, count = 0;
  ASSERT_EQ(0u, xq_create("QPER", 0, 0, &qid));
  ASSERT_EQ(0u, xtm_startmsgtimer(qid, 2, 10, 0, 1, &id));
  for (std::uint64_t now : {1010, 1020}) {
    setClock(now);
    xt::ticks(1);  // the executive event timer of "ti01"
    xt::yield();
  }
  xq_getMsgCount(qid, &count);
  EXPECT_EQ(1u, count);  // the second expiry found the first message still on its way
  T_xapi_msg msg{};
  ASSERT_EQ(0u, xq_receive(qid, RTEMS_NO_WAIT, 0, &msg));
  EXPECT_EQ(1u, xtm_istimervalid(id));
  EXPECT_EQ(0u, xtm_stopmsgtimer(id));
  EXPECT_EQ(0u, xtm_istimervalid(id));
  xq_delete(qid);
}

// Reads the whole file as text; a missing file gives an empty string.
std::string readFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ROOT starts the timer with 3 as its last argument. Task "STOP" cannot stop it: the error goes to
// trc.log in the scratch directory, not to the reports. ROOT can still stop it.
TEST_F(XapiTimer, OwnedMessageTimerStopsOnlyByItsOwner) {
  testsupport::ScratchDir dir;
  testsupport::traceToFile();
  trc_init(true);

  std::uint32_t qid = 0, id = 0;
  ASSERT_EQ(0u, xq_create("QOWN", 0, 0, &qid));
  ASSERT_EQ(0u, xtm_startmsgtimer(qid, 1, 500, 0, 3, &id));
  std::uint32_t rc = 0;
  xt::Task other("STOP", [&] { rc = xtm_stopmsgtimer(id); });
  xt::yield();
  EXPECT_EQ(0x11004u, rc);
  EXPECT_TRUE(xt::reports().empty());  // shown as a trace line, not a record
  std::string trace = readFile("trc.log");
  EXPECT_NE(std::string::npos, trace.find("***** XAPI ERROR StopMessageTimer, tmid:0x")) << trace;
  EXPECT_NE(std::string::npos, trace.find("Errorcode=0x00011004")) << trace;
  EXPECT_EQ(0u, xtm_stopmsgtimer(id));

  trc_init(false);
  xq_delete(qid);
}

// Only "ti00" is taken for the timer task. The timer is added to made_m so TearDown deletes it.
TEST_F(XapiTimer, TimerOfTheCallbackTaskIsRecognised) {
  std::uint32_t ti00 = 0, ti01 = 0;
  ASSERT_EQ(0u, t_ident("ti00", 0, &ti00));
  ASSERT_EQ(0u, t_ident("ti01", 0, &ti01));
  EXPECT_TRUE(xapi_isTimerTask(ti00));
  EXPECT_FALSE(xapi_isTimerTask(ti01));
  std::uint32_t found = 0;
  std::uint32_t id = 0;
  ASSERT_EQ(0u, xtm_createtimer("FIND", XTM_ONE_SHOT, noteFired, 0, &id));
  made_m.push_back(id);
  EXPECT_EQ(0u, xtm_ident("FIND", &found));
  EXPECT_EQ(id, found);
}

}  // namespace
