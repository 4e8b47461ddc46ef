// The software clock, date text, network time and time zone, event timers, lists.
#include <gtest/gtest.h>

#include <string>

#include "exec/exec_port.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_event.h"
#include "platform/xapi/xapi_list.h"
#include "platform/xapi/xapi_time.h"
#include "xapi_test_support.h"

namespace {

// Each test starts from a zeroed XAPI timestamp and software clock, with the time zone disabled
// and unset and no captured reports, because the tests below change these globals.
class XapiTime : public testing::Test {
 protected:
  void SetUp() override {
    xt::clearReports();
    xtm_settimestamp(0, 0);
    xrtc_msec = 0;
    xrtc_abs_sec = xrtc_abs_usec = 0;
    timezone_status = TZ_DISABLED;
    timezone_sign = TIMEZONE_NOTSET;
    timezone_offset_secs = timezone_offset_usecs = 0;
    force_disable = 0;
  }
};

// Returns the text xtm_time_date_str writes for sec and usec into a 32-byte buffer, and fails the
// test unless the call returns 0.
std::string dateText(std::uint32_t sec, std::uint32_t usec) {
  char text[32] = "untouched";
  EXPECT_EQ(0u, xtm_time_date_str(text, sizeof text, &sec, &usec));
  return text;
}

TEST_F(XapiTime, DateTextIsTheUtcCalendarTime) {
  struct Case {
    std::uint32_t sec, usec;
    const char* text;
  };
  // The text reads as day/month/two-digit year. 2208988800 more seconds give the same text,
  // because they are counted from 1900. 0x80000000 gives the epoch text. A microsecond value of a
  // million or more shows only its remainder, so 1234567 shows as 234567.
  const Case cases[] = {
      {0, 0, "01/01/70 00:00:00.000000"},
      {86400, 1, "02/01/70 00:00:00.000001"},
      {1234567890, 5, "13/02/09 23:31:30.000005"},
      {1234567890u + 2208988800u, 5, "13/02/09 23:31:30.000005"},  // counted from 1900
      {951868799, 123456, "29/02/00 23:59:59.123456"},
      {951868800, 0, "01/03/00 00:00:00.000000"},
      {0x80000000u, 7, "01/01/70 00:00:00.000007"},
      {0, 1234567, "01/01/70 00:00:00.234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sec);
    EXPECT_EQ(c.text, dateText(c.sec, c.usec));
  }
}

// The date text is 24 characters, so a 24-byte buffer has no room for the terminator; the call
// returns an error and leaves the buffer unchanged.
TEST_F(XapiTime, DateTextNeedsRoomForItsTerminator) {
  char text[24] = "untouched";
  std::uint32_t sec = 0, usec = 0;
  EXPECT_EQ(0x11007u, xtm_time_date_str(text, 24, &sec, &usec));
  EXPECT_STREQ("untouched", text);
}

// When the second time is below the first, the result is 0xFFFFFFFF - first + second. So 10 to 5
// gives 4294967290, and 4294967295 to 0 gives 0 rather than 1.
TEST_F(XapiTime, AbsoluteDifferenceOfWrappingTimes) {
  EXPECT_EQ(4294967290u, xtm_abstimediff(10, 5));
  EXPECT_EQ(5u, xtm_abstimediff(5, 10));
  EXPECT_EQ(0u, xtm_abstimediff(4294967295u, 0));
}

// Each kick adds 10 ms. After 100 kicks the software clock shows exactly one second.
TEST_F(XapiTime, KickMovesBothClocks) {
  xapi_kick();
  EXPECT_EQ(10u, xtm_gettime());
  EXPECT_EQ(10u, xtm_gettime_ll());
  for (int i = 1; i < 100; ++i) xapi_kick();
  EXPECT_EQ(1u, xrtc_sec);
  EXPECT_EQ(0u, xrtc_usec);
  EXPECT_EQ(1000u, xtm_gettime());
}

// Here the blocking receive lets idle time advance the executive, and the XAPI clock follows it. A
// 50 ms one-shot takes six 10 ms ticks, just as the 25 ms one-shot below takes four.
TEST_F(XapiTime, TimeThatIdleAdvancesMovesTheXapiClockToo) {
  exec_set_idle_advance(true);
  std::uint32_t before = xtm_gettime();
  kword tmid = 0;
  ASSERT_EQ(0u, xtm_evafter(50, 0x400, &tmid));
  std::uint32_t got = 0;
  EXPECT_EQ(0u, xev_receive(0x400, 0, 0, &got));
  exec_set_idle_advance(false);
  EXPECT_EQ(60u, xtm_gettime() - before);  // 6 ticks of 10 ms
}

// The ticks until the events of an event timer arrive.
int ticksUntil(std::uint32_t events) {
  // Polls without waiting after each single tick, for up to ten ticks. Returns the tick on which
  // any of the events arrived, or -1.
  for (int t = 1; t <= 10; ++t) {
    xt::ticks(1);
    std::uint32_t got = 0;
    if (ev_receive(events, RTEMS_NO_WAIT | RTEMS_EVENT_ANY, 0, &got) == 0) return t;
  }
  return -1;
}

// A 25 ms period rounds up to 3 ticks and repeats every 3 ticks, while a 25 ms one-shot arrives on
// tick 4. A zero period is refused and also reported once, class 2, under "xtme".
TEST_F(XapiTime, EventTimersRoundTheirTimeOutUp) {
  kword tmid = 0;
  ASSERT_EQ(0u, xtm_evevery(25, 0x100, &tmid));
  EXPECT_EQ(3, ticksUntil(0x100));
  EXPECT_EQ(3, ticksUntil(0x100));
  EXPECT_EQ(0u, xtm_cancel(tmid));
  ASSERT_EQ(0u, xtm_evafter(25, 0x200, &tmid));
  EXPECT_EQ(4, ticksUntil(0x200));
  EXPECT_TRUE(xt::reports().empty());

  EXPECT_EQ(0x11031u, xtm_evevery(0, 0x100, &tmid));
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(0x11031u, r.number);
  EXPECT_EQ(2u, r.cls);
  EXPECT_EQ("xtme", r.user);
}

// 1500000 µs carries one whole second, so 3600 s + 1500000 µs reads back as 3601 s + 500000 µs. A
// sign outside the enum is refused and leaves the stored zone as it was.
TEST_F(XapiTime, TimeZoneOffsetKeepsWholeSecondsOutOfTheMicroseconds) {
  EXPECT_EQ(0u, xtm_settimezone(3600, 1500000, TIMEZONE_POS));
  std::uint32_t sec = 0, usec = 0;
  T_timezone_sign sign = TIMEZONE_NOTSET;
  xtm_gettimezone(&sec, &usec, &sign);
  EXPECT_EQ(3601u, sec);
  EXPECT_EQ(500000u, usec);
  EXPECT_EQ(TIMEZONE_POS, sign);

  EXPECT_EQ(0x1101Bu, xtm_settimezone(7, 0, static_cast<T_timezone_sign>(2)));
  xtm_gettimezone(&sec, &usec, &sign);
  EXPECT_EQ(3601u, sec);
  EXPECT_EQ(TIMEZONE_POS, sign);
  EXPECT_TRUE(xt::reports().empty());
}

// A negative zone of 100 s 600 µs borrows a second: 1000 s 500 µs becomes 899 s 999900 µs. A
// negative zone larger than the time is not applied. While the zone is disabled, the raw time is
// read.
TEST_F(XapiTime, NetworkTimeCarriesTheZoneOnlyWhenItFits) {
  ASSERT_EQ(0u, xtm_setnetworktime(1000, 500));
  ASSERT_EQ(0u, xtm_settimezonestatus(TZ_ENABLED));
  std::uint32_t sec = 0, usec = 0;
  ASSERT_EQ(0u, xtm_settimezone(100, 600, TIMEZONE_NEG));
  xtm_getnetworktime(&sec, &usec);
  EXPECT_EQ(899u, sec);
  EXPECT_EQ(999900u, usec);

  ASSERT_EQ(0u, xtm_settimezone(2000, 0, TIMEZONE_NEG));
  xtm_getnetworktime(&sec, &usec);
  EXPECT_EQ(1000u, sec);
  EXPECT_EQ(500u, usec);

  ASSERT_EQ(0u, xtm_settimezone(2000, 0, TIMEZONE_POS));
  xtm_timezone_disable();
  xtm_getnetworktime(&sec, &usec);
  EXPECT_EQ(1000u, sec);
  xtm_timezone_enable();
  xtm_getnetworktime(&sec, &usec);
  EXPECT_EQ(3000u, sec);
}

// The 1900-based value selects SNTP, and the read since 1970 takes the 2208988800 s offset back
// off.
TEST_F(XapiTime, NetworkTimeFrom1900IsReadFrom1970) {
  ASSERT_EQ(0u, xtm_setnetworktime(1234567890u + 2208988800u, 0));
  EXPECT_EQ(TP_SNTP, time_protocol);
  std::uint32_t sec = 0;
  xtm_getnetworktimeSince1970(&sec, nullptr);
  EXPECT_EQ(1234567890u, sec);
}

std::vector<std::int32_t> deltas;
// Adds the callback's own parameter, so the two registrations (0 and 1000) can be told apart in
// the order they ran.
void noteDelta(std::int32_t diff, void* param) { deltas.push_back(diff + *static_cast<int*>(param)); }

// Moving from 0 to 500 passes 500 to both callbacks in registration order. Removing the same pair
// a second time fails. Moving from 500 to 400 passes -100 to the remaining callback, which notes
// it as 900.
TEST_F(XapiTime, TimeChangesReachTheRegistryWithTheirDifference) {
  int zero = 0, thousand = 1000;
  deltas.clear();
  ASSERT_EQ(0u, xtm_install_timedelta_event(noteDelta, &zero));
  ASSERT_EQ(0u, xtm_install_timedelta_event(noteDelta, &thousand));
  ASSERT_EQ(0u, xtm_setnetworktime(500, 0));
  EXPECT_EQ((std::vector<std::int32_t>{500, 1500}), deltas);
  ASSERT_EQ(0u, xtm_remove_timedelta_event(noteDelta, &zero));
  EXPECT_EQ(0x10003u, xtm_remove_timedelta_event(noteDelta, &zero));
  ASSERT_EQ(0u, xtm_setnetworktime(400, 0));
  EXPECT_EQ((std::vector<std::int32_t>{500, 1500, 900}), deltas);
  xtm_remove_timedelta_event(noteDelta, &thousand);
}

struct Element {
  int value;
  xls_list link;
};

// An empty list's tail is null. xls_prev from a null reference starts at the tail and walks back,
// returning 0 and null past the head. Removing before c takes b, and removing the tail takes c,
// leaving only a.
TEST_F(XapiTime, ListWalksBackwardsFromTheEnd) {
  Element a{1, {}}, b{2, {}}, c{3, {}};
  xls_list_head list{nullptr, offsetof(Element, link)};
  void* ref = &a;
  EXPECT_EQ(0u, xls_tail(&list, &ref));
  EXPECT_EQ(nullptr, ref);
  xls_addtail(&list, &a);
  xls_addtail(&list, &c);
  xls_addbefore(&list, &c, &b);
  ref = nullptr;
  EXPECT_EQ(1u, xls_prev(&list, &ref));
  EXPECT_EQ(&c, ref);
  EXPECT_EQ(1u, xls_prev(&list, &ref));
  EXPECT_EQ(&b, ref);
  ref = &a;
  EXPECT_EQ(0u, xls_prev(&list, &ref));
  EXPECT_EQ(nullptr, ref);

  xls_removebefore(&list, &c);
  xls_removetail(&list);
  EXPECT_EQ(1u, xls_tail(&list, &ref));
  EXPECT_EQ(&a, ref);
  xls_remove(&list, &a);
  EXPECT_EQ(nullptr, list.next);
}

}  // namespace
