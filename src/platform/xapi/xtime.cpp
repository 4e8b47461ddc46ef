/*
 * Keeps the board's time. A tick hook advances a millisecond counter and a seconds/microseconds
 * clock, and timestamps refine that clock with the elapsed time read from the PIT device. Network
 * time is the timestamp plus a stored offset set by xtm_setnetworktime, with an optional timezone
 * offset on top. Any change of network time, zone or zone state calls the time-change hook and
 * then every callback in the time-delta registry with the change in seconds. The file also wraps
 * executive timers with millisecond arguments, formats dates and prints a debug summary.
 * xtm_inittimer creates the registry mutex, so it must run before callbacks are installed.
 */
#include <cstdio>
#include <cstring>

#include "exec/exec_port.h"
#include "platform/common/dbg_output.h"

#include "platform/board/board_intr.h"
#include "platform/board/pit.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_list.h"
#include "platform/xapi/xapi_debug.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_report.h"
#include "platform/xapi/xapi_sem.h"
#include "platform/xapi/xapi_setup.h"
#include "platform/xapi/xapi_time.h"
#include "platform/xapi/xapi_timer.h"

namespace {

const char kSrc[] = "src/XAPI/xtime.c";
constexpr std::uint32_t usecPerSec = 1000000;
// Number of unlocked read attempts. After that, xtm_gettime_ll reads with interrupts off, while
// xtm_gettimestamp keeps its last read and counts a failure.
constexpr int readTries = 5;
// Seconds from 1900 to 1970 and, added modulo 2^32, their removal.
constexpr std::uint32_t lastSecondBefore1970From1900 = 2208988799u;
// Example: 2208988800 plus from1900To1970 wraps to 0, the start of 1970.
constexpr std::uint32_t from1900To1970 = 2085978496u;

// One registry entry, allocated by xtm_install_timedelta_event and linked in with xls_addtail.
struct T_timedelta_cb {
  T_timedelta_cb* next_cb;  // the registry's link, first in the record
  T_timedelta_function cb;
  void* cbParameter;
};

bool rtcInitialised_g = false;
T_timeset_function timeset_cb = nullptr;
std::uint8_t timeset_arg = 0;
xls_list_head timedelta_cb_list = {nullptr, 0};
// Starts at 1 and is cleared by the first install. While it is 1, xtm_timedelta_event returns
// without taking the mutex.
T_bool timedelta_link_list_empty = 1;
std::uint32_t timedelta_mutex = 0;

// Moves whole seconds out of the microseconds.
void carry(std::uint32_t* sec, std::uint32_t* usec) {
  // This is a loop because an added offset may carry more than one second.
  while (*usec >= usecPerSec) {
    *usec -= usecPerSec;
    ++*sec;
  }
}

std::uint32_t networkSeconds() {
  std::uint32_t sec = 0, usec = 0;
  xtm_getnetworktime(&sec, &usec);
  return sec;
}

// After a change of network time or zone: the hook, then the registry with
// the difference the change made.
void notifyChange(std::uint32_t oldSeconds) {
  if (timeset_cb != nullptr) timeset_cb(timeset_arg);
  std::uint32_t now = networkSeconds();
  // The difference is taken modulo 2^32 and passed as a signed number. Example: old 100 and now 97
  // pass -3; an unchanged second notifies nobody.
  if (now != oldSeconds) xtm_timedelta_event(static_cast<std::int32_t>(now - oldSeconds));
}

std::uint32_t subtract(std::uint32_t* sec, std::uint32_t* usec, std::uint32_t offSec, std::uint32_t offUsec) {
  // Borrows a second when one is needed. If the result would be negative it returns
  // XAPI_ERR_NOT_POSSIBLE, and *sec and *usec may already hold the borrow.
  if (*usec < offUsec) {
    if (*sec == 0) return XAPI_ERR_NOT_POSSIBLE;
    --*sec;
    *usec += usecPerSec;
  }
  if (*sec < offSec) return XAPI_ERR_NOT_POSSIBLE;
  *sec -= offSec;
  *usec -= offUsec;
  return XAPI_OK;
}

bool isLeap(std::uint32_t year) { return year % 4 == 0; }

}  // namespace

// Written by xapi_kick from the tick hook while tasks read them, hence volatile.
volatile std::uint32_t xrtc_msec = 0;
volatile std::uint32_t xrtc_sec = 0;
volatile std::uint32_t xrtc_usec = 0;
// Offset from the board timestamp to network time, kept by xtm_setnetworktime.
std::uint32_t xrtc_abs_sec = 0;
std::uint32_t xrtc_abs_usec = 0;
// Only stored by xtm_settimezoneLt and returned by xtm_gettimezoneLt; network time does not use
// them.
std::uint32_t xrtc_sec_offsetLt = 0;
std::uint32_t xrtc_sign_offsetLt = TIMEZONE_NOTSET;
T_timezone_sign timezone_sign = TIMEZONE_NOTSET;
std::uint32_t timezone_offset_secs = 0;
std::uint32_t timezone_offset_usecs = 0;
T_timezone_status timezone_status = TZ_DISABLED;
T_bool force_disable = 0;
T_time_protocol time_protocol = TP_NTP;
// Counts reads that needed another try and reads that never got a consistent result; dbg_time
// prints them.
std::uint32_t timestamp_retry_count = 0;
std::uint32_t timestamp_failed_count = 0;
// PIT device read by xtm_gettimestamp; xtm_inittimer sets it.
int dev_number = 0;

void xapi_kick() {
  // Example with xapi_tick2sec 100: each tick adds 10 to the millisecond counter and 10000 to the
  // microseconds.
  xrtc_msec = xrtc_msec + 1000 / xapi_tick2sec;
  std::uint32_t usec = xrtc_usec + usecPerSec / xapi_tick2sec;
  // The step is at most one second and usec starts below one second, so a single carry is enough.
  if (usec >= usecPerSec) {
    usec -= usecPerSec;
    xrtc_sec = xrtc_sec + 1;
  }
  xrtc_usec = usec;
}

std::uint32_t xrtc_init() {
  // A second call is reported and its code returned, so the hook is added only once.
  if (rtcInitialised_g) return xapi_report(kSrc, __LINE__, XAPI_ERR_NOT_ALLOWED, XAPI_NON_RECOV, "rtci", nullptr);
  rtcInitialised_g = true;
  // The clock moves with every executive tick the board announces.
  exec_add_tick_hook(xapi_kick);
  return XAPI_OK;
}

std::uint32_t xtm_gettime() { return xrtc_msec; }

std::uint64_t xtm_gettime_ll() {
  for (int i = 0; i < readTries; ++i) {
    std::uint32_t usec = xrtc_usec;
    std::uint64_t sec = xrtc_sec;
    // An unchanged microsecond value means no tick came between the two reads, so sec and usec
    // belong together.
    if (usec == xrtc_usec) return sec * 1000 + usec / 1000;
  }
  // After readTries misses, the clock is read with interrupts off.
  board_disable_intrs();
  std::uint64_t ms = static_cast<std::uint64_t>(xrtc_sec) * 1000 + xrtc_usec / 1000;
  board_enable_intrs();
  return ms;
}

std::uint32_t xtm_elapse(std::uint32_t old_time) { return xtm_gettime() - old_time; }

std::uint32_t xtm_abstimediff(std::uint32_t old_time, std::uint32_t new_time) {
  // Unsigned subtraction covers the wrap, but a wrapped result is one lower than the modular
  // difference. Example: old 0xFFFFFFFF and new 1 give 1.
  return new_time >= old_time ? new_time - old_time : new_time - old_time - 1;
}

std::uint32_t xtm_abselapsetime(std::uint32_t old_time) { return xtm_abstimediff(old_time, xtm_gettime()); }

std::uint32_t xtm_gettimestamp(std::uint32_t* seconds, std::uint32_t* microseconds) {
  for (int i = 0; i < readTries; ++i) {
    std::uint32_t usec = xrtc_usec;
    *seconds = xrtc_sec;
    pit_read_data_type sinceTick = {};
    *microseconds = pit_read(dev_number, &sinceTick) == 0
                        ? usec + sinceTick.time.sec * usecPerSec + sinceTick.time.usec
                        : 0;
    if (usec == xrtc_usec) return XAPI_OK;
    ++timestamp_retry_count;
  }
  ++timestamp_failed_count;
  return XAPI_OK;
}

std::uint32_t get_board_time(std::uint32_t* seconds, std::uint32_t* micro) {
  xtm_gettimestamp(seconds, micro);
  return XAPI_OK;
}

std::uint32_t xtm_settimestamp(std::uint32_t seconds, std::uint32_t microseconds) {
  board_disable_intrs();
  xrtc_sec = seconds;
  xrtc_usec = microseconds;
  board_enable_intrs();
  return XAPI_OK;
}

std::uint32_t xtm_getnetworktime(std::uint32_t* seconds, std::uint32_t* microseconds) {
  std::uint32_t sec = 0, usec = 0;
  xtm_gettimestamp(&sec, &usec);
  // The offset and zone are read with interrupts off, so a set running at the same time is not
  // seen half done.
  board_disable_intrs();
  sec += xrtc_abs_sec;
  usec += xrtc_abs_usec;
  if (timezone_status == TZ_ENABLED && !force_disable) {
    // Working on copies keeps the unzoned time when subtracting the zone would go below zero.
    std::uint32_t zsec = sec, zusec = usec;
    if (xtm_applyTimezoneOffset(&zsec, &zusec) == 0) {
      sec = zsec;
      usec = zusec;
    }
  }
  board_enable_intrs();
  if (usec >= usecPerSec) {
    usec -= usecPerSec;
    ++sec;
  }
  *seconds = sec;
  *microseconds = usec;
  return XAPI_OK;
}

std::uint32_t xtm_getnetworktimeSince1970(std::uint32_t* seconds, std::uint32_t* microseconds) {
  std::uint32_t sec = 0, usec = 0;
  board_disable_intrs();
  xtm_getnetworktime(&sec, &usec);
  board_enable_intrs();
  // For 1900-based time, adding the constant modulo 2^32 turns the count into a 1970-based one.
  if (time_protocol == TP_SNTP) sec += from1900To1970;
  if (seconds != nullptr) *seconds = sec;
  if (microseconds != nullptr) *microseconds = usec;
  return XAPI_OK;
}

std::uint32_t xtm_setnetworktime(std::uint32_t seconds, std::uint32_t microseconds) {
  // Out-of-range microseconds are replaced by 0, not carried.
  if (microseconds >= usecPerSec) microseconds = 0;
  // Values past the last second before 1970, counted from 1900, mark the time as 1900-based.
  time_protocol = seconds > lastSecondBefore1970From1900 ? TP_SNTP : TP_NTP;
  std::uint32_t old = networkSeconds();
  std::uint32_t stampSec = 0, stampUsec = 0;
  xtm_gettimestamp(&stampSec, &stampUsec);
  board_disable_intrs();
  // Example: asking for 1000.200000 with a stamp of 10.500000 stores an offset of 989.700000.
  // Adding it back to the stamp gives 999.1200000, which carries to 1000.200000.
  if (microseconds < stampUsec) {
    xrtc_abs_sec = seconds - stampSec - 1;
    xrtc_abs_usec = microseconds + usecPerSec - stampUsec;
  } else {
    xrtc_abs_sec = seconds - stampSec;
    xrtc_abs_usec = microseconds - stampUsec;
  }
  board_enable_intrs();
  notifyChange(old);
  return XAPI_OK;
}

std::uint32_t xtm_gettimezone(std::uint32_t* seconds, std::uint32_t* microseconds, T_timezone_sign* zone_sign) {
  *seconds = timezone_offset_secs;
  *microseconds = timezone_offset_usecs;
  *zone_sign = timezone_sign;
  return XAPI_OK;
}

std::uint32_t xtm_gettimezoneoffset(std::int32_t* offset) {
  auto secs = static_cast<std::int32_t>(timezone_offset_secs);
  *offset = timezone_sign == TIMEZONE_POS ? secs : timezone_sign == TIMEZONE_NEG ? -secs : 0;
  return XAPI_OK;
}

std::uint32_t xtm_settimezonepara(std::uint32_t seconds, std::uint32_t microseconds, T_timezone_sign zone_sign) {
  // Only POS and NEG are accepted.
  if (zone_sign != TIMEZONE_POS && zone_sign != TIMEZONE_NEG) return XAPI_ERR_RANGE;
  // Example: 3600 s and 1500000 us are stored as 3601 s and 500000 us.
  carry(&seconds, &microseconds);
  board_disable_intrs();
  timezone_sign = zone_sign;
  timezone_offset_secs = seconds;
  timezone_offset_usecs = microseconds;
  board_enable_intrs();
  return XAPI_OK;
}

std::uint32_t xtm_settimezone(std::uint32_t seconds, std::uint32_t microseconds, T_timezone_sign zone_sign) {
  if (zone_sign != TIMEZONE_POS && zone_sign != TIMEZONE_NEG) return XAPI_ERR_RANGE;
  std::uint32_t old = networkSeconds();
  // Unlike xtm_settimezonepara, this notifies listeners of the change it causes.
  xtm_settimezonepara(seconds, microseconds, zone_sign);
  notifyChange(old);
  return XAPI_OK;
}

std::uint32_t xtm_gettimezonestatus(T_timezone_status* status) {
  *status = timezone_status;
  return XAPI_OK;
}

std::uint32_t xtm_gettimezone_disable_status(T_bool* disable_flag) {
  *disable_flag = force_disable;
  return XAPI_OK;
}

std::uint32_t xtm_settimezonestatus(T_timezone_status status) {
  // Setting the current state does nothing and notifies no one.
  if (status == timezone_status) return XAPI_OK;
  if (status != TZ_ENABLED && status != TZ_DISABLED) return XAPI_ERR_RANGE;
  std::uint32_t old = networkSeconds();
  timezone_status = status;
  notifyChange(old);
  return XAPI_OK;
}

std::uint32_t xtm_timezone_enable_disable(T_bool status) {
  std::uint32_t old = networkSeconds();
  force_disable = status;
  notifyChange(old);
  return XAPI_OK;
}

std::uint32_t xtm_timezone_disable() { return xtm_timezone_enable_disable(1); }
std::uint32_t xtm_timezone_enable() { return xtm_timezone_enable_disable(0); }

std::uint32_t xtm_applyTimezoneOffsetEx(std::uint32_t* sec, std::uint32_t* usec, std::uint32_t reverse) {
  // With no sign set, the time is left unchanged.
  if (timezone_sign == TIMEZONE_NOTSET) return XAPI_OK;
  // Adds for a positive zone when applying and for a negative zone when reverting; every other
  // case subtracts.
  bool add = (timezone_sign == TIMEZONE_POS) == (reverse == 0);
  if (!add) return subtract(sec, usec, timezone_offset_secs, timezone_offset_usecs);
  *sec += timezone_offset_secs;
  *usec += timezone_offset_usecs;
  carry(sec, usec);
  return XAPI_OK;
}

std::uint32_t xtm_applyTimezoneOffset(std::uint32_t* sec, std::uint32_t* usec) {
  return xtm_applyTimezoneOffsetEx(sec, usec, 0);
}

std::uint32_t xtm_revertTimezoneOffset(std::uint32_t* sec, std::uint32_t* usec) {
  return xtm_applyTimezoneOffsetEx(sec, usec, 1);
}

std::uint32_t xtm_gettimezoneLt(std::uint32_t* timezoneSec, std::uint32_t* timezoneSign) {
  *timezoneSec = xrtc_sec_offsetLt;
  *timezoneSign = xrtc_sign_offsetLt;
  return XAPI_OK;
}

std::uint32_t xtm_settimezoneLt(std::uint32_t timezoneSec, std::uint32_t timezoneSign) {
  xrtc_sec_offsetLt = timezoneSec;
  xrtc_sign_offsetLt = timezoneSign;
  return XAPI_OK;
}

std::uint32_t xtm_install_timechange_event(T_timeset_function cb, std::uint8_t argument) {
  timeset_cb = cb;
  timeset_arg = argument;
  return XAPI_OK;
}

std::uint32_t xtm_install_timedelta_event(T_timedelta_function cb, void* cbParameter) {
  void* mem = nullptr;
  std::uint32_t rc = xm_getmem(sizeof(T_timedelta_cb), &mem);
  if (rc != 0) return rc;
  auto record = static_cast<T_timedelta_cb*>(mem);
  record->cb = cb;
  record->cbParameter = cbParameter;
  xsm_p_mutex(timedelta_mutex, 0, 0);
  xls_addtail(&timedelta_cb_list, record);
  timedelta_link_list_empty = 0;
  xsm_v_mutex(timedelta_mutex);
  return XAPI_OK;
}

std::uint32_t xtm_remove_timedelta_event(T_timedelta_function cb, void* cbParameter) {
  xsm_p_mutex(timedelta_mutex, 0, 0);
  auto record = static_cast<T_timedelta_cb*>(timedelta_cb_list.next);
  while (record != nullptr && (record->cb != cb || record->cbParameter != cbParameter)) record = record->next_cb;
  if (record != nullptr) xls_remove(&timedelta_cb_list, record);
  xsm_v_mutex(timedelta_mutex);
  // No match gives XAPI_ERR_INVALID_ARGUMENT.
  if (record == nullptr) return XAPI_ERR_INVALID_ARGUMENT;
  // The memory is returned after the mutex is released.
  xm_retmem(record);
  return XAPI_OK;
}

void xtm_timedelta_event(std::int32_t timeDiff) {
  if (timedelta_link_list_empty) return;
  xsm_p_mutex(timedelta_mutex, 0, 0);
  for (auto r = static_cast<T_timedelta_cb*>(timedelta_cb_list.next); r != nullptr; r = r->next_cb) {
    // Callbacks run in list order while the mutex is held.
    r->cb(timeDiff, r->cbParameter);
  }
  xsm_v_mutex(timedelta_mutex);
}

std::uint32_t xtm_inittimer(std::uint32_t nr_of_timers, int real_time_clock_dev) {
  // Resets the registry to empty, dropping any links already in it.
  timedelta_cb_list = xls_list_head{nullptr, 0};
  xsm_create_mutex("tdev", &timedelta_mutex);
  dev_number = real_time_clock_dev;
  xapi_callbacktimer_init(nr_of_timers);
  return XAPI_OK;
}

std::uint32_t xtm_evafter(std::uint32_t timeout, std::uint32_t events, kword* tmid) {
  std::uint32_t rc = tm_evafter(xapi_msec_to_ticks(timeout, 2), events, tmid);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "xtma", nullptr);
  return rc;
}

std::uint32_t xtm_evevery(std::uint32_t timeout, std::uint32_t events, kword* tmid) {
  // A zero period is rejected and reported.
  std::uint32_t rc = timeout == 0 ? XAPI_ERR_ZERO_PERIOD : tm_evevery(xapi_msec_to_ticks(timeout, 1), events, tmid);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "xtme", nullptr);
  return rc;
}

std::uint32_t xtm_wkafter(std::uint32_t timeout) { return tm_wkafter(xapi_msec_to_ticks(timeout, 2)); }

std::uint32_t xtm_cancel(kword timer_id) {
  std::uint32_t rc = tm_cancel(timer_id);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "xtmc", nullptr);
  return rc;
}

std::uint32_t xtm_time_date_str(char* date_str, std::uint32_t length, const std::uint32_t* p_seconds,
                                const std::uint32_t* p_microseconds) {
  static const std::uint32_t monthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                                 {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
  // The text is 24 characters plus a terminator, so length must be at least 25.
  if (length <= 24) return XAPI_ERR_TOO_SMALL;
  std::uint32_t secs = *p_seconds;
  // 1900-based values are moved to 1970-based ones. Values that then look negative as signed
  // numbers start at 1970.
  if (secs > lastSecondBefore1970From1900) secs += from1900To1970;
  if (static_cast<std::int32_t>(secs) < 0) secs = 0;
  std::uint32_t days = secs / 86400, rest = secs % 86400;
  std::uint32_t year = 1970;
  while (days >= (isLeap(year) ? 366u : 365u)) days -= isLeap(year++) ? 366 : 365;
  std::uint32_t month = 0;
  while (days >= monthDays[isLeap(year)][month]) days -= monthDays[isLeap(year)][month++];
  char text[64];
  std::snprintf(text, sizeof text, "%02u/%02u/%02u %02u:%02u:%02u.%06u", days + 1, month + 1, year % 100,
                rest / 3600, rest / 60 % 60, rest % 60, *p_microseconds % usecPerSec);
  // Only the first 24 characters are copied, which is the whole text when every field has two
  // digits.
  std::memcpy(date_str, text, 24);
  date_str[24] = '\0';
  return XAPI_OK;
}

std::uint32_t dbg_time() {
  std::uint32_t sec = 0, usec = 0;
  xtm_gettimestamp(&sec, &usec);
  // Hours are not wrapped at 24.
  dbg_printf("Local time    :  %10lu:%02lu:%02lu.%06lu\r\n", static_cast<unsigned long>(sec / 3600),
             static_cast<unsigned long>(sec / 60 % 60), static_cast<unsigned long>(sec % 60),
             static_cast<unsigned long>(usec));
  char text[30];
  std::uint32_t netSec = 0, netUsec = 0;
  xtm_getnetworktime(&netSec, &netUsec);
  xtm_time_date_str(text, sizeof text, &netSec, &netUsec);
  dbg_printf("Network time  : %s\n\r", text);
  dbg_printf("xtm_gettime   : %lu ms\n\r", static_cast<unsigned long>(xtm_gettime()));
  dbg_printf("xtm_gettime_ll: %llu ms\n\r", static_cast<unsigned long long>(xtm_gettime_ll()));
  dbg_printf("timestamp_fail: %lu (retry=%lu)\n\r", static_cast<unsigned long>(timestamp_failed_count),
             static_cast<unsigned long>(timestamp_retry_count));
  dbg_printf("Timedelta registry link list:\n\r");
  if (!timedelta_link_list_empty) {
    int n = 1;
    for (auto r = static_cast<T_timedelta_cb*>(timedelta_cb_list.next); r != nullptr; r = r->next_cb) {
      // Prints the address of each registered callback.
      dbg_printf("Entire #%d: %0lx \r\n", n++,
                 static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(reinterpret_cast<void*>(r->cb))));
    }
  }
  return 0;
}
