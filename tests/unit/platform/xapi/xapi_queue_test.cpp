// Events, message queues with buffer and timer messages, object queues.
#include <gtest/gtest.h>

#include "platform/psos/psos.h"
#include "platform/xapi/xapi_buffer.h"
#include "platform/xapi/xapi_event.h"
#include "platform/xapi/xapi_notepad.h"
#include "platform/xapi/xapi_objq.h"
#include "platform/xapi/xapi_queue.h"
#include "platform/xapi/xapi_timer.h"
#include "xapi_test_support.h"

namespace {

// SetUp creates a plain task with t_create, not xt_create. setMask and mask write and read its
// XAPI_EXEC_NOTEPAD_EVENTS register directly, so each case can preset which events count as
// allocated.
class XapiQueue : public testing::Test {
 protected:
  void SetUp() override {
    xt::clearReports();
    xt::allowOsCalls(true);
    ASSERT_EQ(0u, t_create("EVTK", 10, 4096, 0, 0, &task_m));
  }
  void TearDown() override {
    t_delete(task_m);
    xt::allowOsCalls(false);
  }
  void setMask(std::uint32_t mask) { t_setreg(task_m, XAPI_EXEC_NOTEPAD_EVENTS, mask); }
  std::uint32_t mask() {
    kword m = 0;
    t_getreg(task_m, XAPI_EXEC_NOTEPAD_EVENTS, &m);
    return static_cast<std::uint32_t>(m);
  }
  // Id of the task made in SetUp and deleted in TearDown.
  std::uint32_t task_m = 0;
};

TEST_F(XapiQueue, LocalEventsAreHandedOutFromBit19Down) {
  struct Case {
    std::uint32_t used, got, rc;
  };
  // Allocation takes the highest free bit from bit 19 down. An empty mask gives 0x80000. With bits
  // 19 and 18 in use (0xC0000) it gives 0x20000. With all twenty low bits in use (0xFFFFF) it
  // gives 0 and code 0x1102F.
  const Case cases[] = {{0, 0x80000, 0}, {0xC0000, 0x20000, 0}, {0xFFFFF, 0, 0x1102F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    setMask(c.used);
    std::uint32_t got = 0xDEAD;
    EXPECT_EQ(c.rc, xev_alloc(task_m, &got));
    EXPECT_EQ(c.got, got);
    // Only the granted bit is added to the mask, and a failure adds nothing.
    EXPECT_EQ(c.used | c.got, mask());
  }
  // Only the third, failing case files a report.
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(1u, r.cls);
  EXPECT_EQ("evta", r.user);
}

TEST_F(XapiQueue, LocalEventsGoBackOnlyWhenAllAreInUse) {
  setMask(0xC0000);
  // Releasing bit 19 out of 0xC0000 leaves 0x40000.
  EXPECT_EQ(0u, xev_dealloc(task_m, 0x80000));
  EXPECT_EQ(0x40000u, mask());
  // Bit 20 is not set in the mask, so the release is refused and the mask is left as it was.
  EXPECT_EQ(0x11030u, xev_dealloc(task_m, 0x100000));
  EXPECT_EQ(0x40000u, mask());
  EXPECT_EQ("evtd", xt::onlyReport().user);
}

TEST_F(XapiQueue, ReservingTakesAllOrNothing) {
  setMask(0x1);
  // 0x3 asks for bits 0 and 1. Bit 0 is already taken, so neither is reserved, and the report
  // names both the request and the mask.
  EXPECT_EQ(0x1102Fu, xev_reserve(task_m, 0x3));
  EXPECT_EQ(0x1u, mask());
  EXPECT_EQ("reserve event=3, task_mask=1", xt::onlyReport().info);
  // 0x6 asks for bits 1 and 2, both free, which gives 0x7.
  EXPECT_EQ(0u, xev_reserve(task_m, 0x6));
  EXPECT_EQ(0x7u, mask());
}

TEST_F(XapiQueue, GlobalEventsFromBit20Up) {
  // global_events is process-wide, so it is cleared before the test and again at the end.
  global_events = 0;
  std::uint32_t got = 0;
  EXPECT_EQ(0u, xev_alloc_gbl(&got));
  EXPECT_EQ(0x100000u, got);
  // Twelve allocations use up bits 20 to 31; the twelfth gives 0x80000000.
  for (int i = 1; i < 12; ++i) ASSERT_EQ(0u, xev_alloc_gbl(&got));
  EXPECT_EQ(0x80000000u, got);
  // A thirteenth allocation fails and writes 0 to the output.
  EXPECT_EQ(0x1102Fu, xev_alloc_gbl(&got));
  EXPECT_EQ(0u, got);

  global_events = 0x1;
  EXPECT_EQ(0u, xev_dealloc_gbl(0x300000));
  EXPECT_EQ(0u, global_events);
  // The same release made a second time answers 0x11030.
  EXPECT_EQ(0x11030u, xev_dealloc_gbl(0x300000));
  global_events = 0;
}

TEST_F(XapiQueue, ReceiveTimeOutOf25MsWaitsFourTicks) {
  std::uint32_t qid = 0;
  ASSERT_EQ(0u, xq_create("QTMO", 0, 0, &qid));
  // 0xFFFF marks that the receive has not returned yet.
  std::uint32_t rc = 0xFFFF;
  xt::Task waiter("WAIT", [&] {
    T_xapi_msg msg{};
    rc = xq_receive(qid, 0, 25, &msg);
  });
  xt::yield();
  // Three ticks leave the waiter blocked. The fourth ends the wait with code 6.
  xt::ticks(3);
  xt::yield();
  EXPECT_EQ(0xFFFFu, rc);
  xt::ticks(1);
  xt::yield();
  EXPECT_EQ(6u, rc);
  EXPECT_TRUE(xt::reports().empty());
  xq_delete(qid);
}

// data1 = 100 + id lets a test tell which message arrived: id 5 carries 105.
T_xapi_msg plainMessage(std::uint16_t id) {
  T_xapi_msg msg{};
  msg.msg_id = id;
  msg.data1 = 100 + id;
  return msg;
}

TEST_F(XapiQueue, ExpiryOfATimerStoppedMeanwhileIsSwallowed) {
  std::uint32_t qid = 0, tmid = 0;
  ASSERT_EQ(0u, xq_create("QSWL", 0, 0, &qid));
  ASSERT_EQ(0u, xtm_startmsgtimer(qid, 1, 0, 77, 1, &tmid));
  xt::yield();  // "ti01" sends the expiry
  std::uint32_t count = 0;
  ASSERT_EQ(0u, xq_getMsgCount(qid, &count));
  ASSERT_EQ(1u, count);
  // The timer is stopped while its expiry message is already in the queue.
  ASSERT_EQ(0u, xtm_stopmsgtimer(tmid));
  T_xapi_msg next = plainMessage(5);
  ASSERT_EQ(0u, xapi_internal_send(qid, &next, 0, 0));

  T_xapi_msg got{};
  // The first message received is the plain one, so the queued expiry of the stopped timer was
  // dropped.
  EXPECT_EQ(0u, xq_receive(qid, RTEMS_NO_WAIT, 0, &got));
  EXPECT_EQ(5u, got.msg_id);
  EXPECT_EQ(105u, got.data1);
  EXPECT_EQ(0u, xtm_istimervalid(tmid));
  // A stopped timer is no longer valid, so suspending it is refused with 0x11027.
  EXPECT_EQ(0x11027u, xtm_suspend(tmid));
  EXPECT_TRUE(xt::reports().empty());
  xq_delete(qid);
}

TEST_F(XapiQueue, BufferMessageWithoutBufferIsNotSent) {
  std::uint32_t qid = 0;
  ASSERT_EQ(0u, xq_create("QBUF", 0, 0, &qid));
  T_xapi_msg msg{};
  msg.msg_type = XQ_TYPE_BUFFER;
  // A buffer-type message whose data1 is 0 carries no buffer. It is refused with 0x11009 and
  // nothing is queued.
  EXPECT_EQ(0x11009u, xapi_internal_send(qid, &msg, 0, 0));
  std::uint32_t count = 9;
  xq_getMsgCount(qid, &count);
  EXPECT_EQ(0u, count);
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(2u, r.cls);
  EXPECT_EQ("xqsd", r.user);
  xq_delete(qid);
}

TEST_F(XapiQueue, MovingOwnerBufferBelongsToItsReceiver) {
  std::uint32_t qid = 0;
  ASSERT_EQ(0u, xq_create("QOWN", 0, 0, &qid));
  void* buf = nullptr;
  ASSERT_EQ(0u, xb_getbuf(1, 32, 0, &buf));
  ASSERT_EQ(0u, xb_changeownerctrl(buf, XB_MOVING_OWNER));
  T_xapi_msg msg{};
  msg.msg_type = XQ_TYPE_BUFFER;
  msg.data1 = reinterpret_cast<kword>(buf);
  ASSERT_EQ(0u, xapi_internal_send(qid, &msg, 0, 1));
  // While the message waits in the queue, the buffer's owner reads 0.
  EXPECT_EQ(0u, xb_header(buf)->owner);
  xt::Task task("RCVR", [&] {
    T_xapi_msg got{};
    xq_receive(qid, 0, 0, &got);
  });
  xt::yield();
  // Receiving makes the receiver the owner, stored as the low 16 bits of its task id.
  EXPECT_EQ(static_cast<std::uint16_t>(task.id()), xb_header(buf)->owner);
  xq_delete(qid);
}

TEST_F(XapiQueue, ObjectQueueReportsItsThresholdAndRefusesWhenFull) {
  kword q = 0;
  // Capacity 4 with threshold argument 1.
  ASSERT_EQ(0u, xxq_create("OBJQ", 4, 1, nullptr, &q));
  // The first two adds succeed. The third and fourth answer 0x1101E with a class-0 report. The
  // fifth finds the queue full and is refused with a class-1 report.
  const std::uint32_t expected[] = {0, 0, 0x1101E, 0x1101E, 0x11025};
  for (std::uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    xt::clearReports();
    EXPECT_EQ(expected[i], xxq_add(q, 10 + i));
    if (expected[i] != 0) {
      EXPECT_EQ(expected[i] == 0x1101E ? 0u : 1u, xt::onlyReport().cls);
    }
  }
  kword e = 0;
  // The first element added, 10, comes out first. peek then shows 11 without removing it.
  EXPECT_EQ(0u, xxq_get(q, &e));
  EXPECT_EQ(10u, e);
  EXPECT_EQ(0u, xxq_peek(q, &e));
  EXPECT_EQ(11u, e);
  ASSERT_EQ(0u, xxq_flush(q));
  xt::clearReports();
  // After the flush, trytoget answers 0x11024 without a report, while get answers the same code
  // and reports "xxqg".
  EXPECT_EQ(0x11024u, xxq_trytoget(q, &e));
  EXPECT_TRUE(xt::reports().empty());
  EXPECT_EQ(0x11024u, xxq_get(q, &e));
  EXPECT_EQ("xxqg", xt::onlyReport().user);
  EXPECT_EQ(0u, xxq_delete(q));
}

TEST_F(XapiQueue, ObjectQueueWithoutThresholdNeverReportsIt) {
  kword q = 0;
  ASSERT_EQ(0u, xxq_create("OBJ0", 4, 0, nullptr, &q));
  // With threshold 0, filling all four places files no report.
  for (kword i = 0; i < 4; ++i) EXPECT_EQ(0u, xxq_add(q, i));
  EXPECT_TRUE(xt::reports().empty());
  xxq_delete(q);
}

}  // namespace
