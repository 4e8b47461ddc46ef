// XAPI time: the software real-time clock moved by the clock tick, time
// stamps, network time with an optional time-zone offset, call-backs on time
// changes, event timers and delays in milliseconds, and a date text.
#ifndef KELDO_PLATFORM_XAPI_XAPI_TIME_H
#define KELDO_PLATFORM_XAPI_XAPI_TIME_H

#include <cstdint>

#include "exec/kword.h"
#include "platform/xapi/xapi_codes.h"

extern volatile std::uint32_t xrtc_msec;  // milliseconds since start, wrapping
extern volatile std::uint32_t xrtc_sec;   // seconds since start
extern volatile std::uint32_t xrtc_usec;  // microseconds within the second
extern std::uint32_t xrtc_abs_sec;        // offset from the clock to the network time
extern std::uint32_t xrtc_abs_usec;
extern std::uint32_t xrtc_sec_offsetLt;   // a second zone offset, only stored
extern std::uint32_t xrtc_sign_offsetLt;

enum T_timezone_sign : std::uint32_t { TIMEZONE_POS = 0, TIMEZONE_NEG = 1, TIMEZONE_NOTSET = 2 };
enum T_timezone_status : std::uint32_t { TZ_DISABLED = 0, TZ_ENABLED = 1 };
enum T_time_protocol : std::uint32_t { TP_NTP = 0, TP_SNTP = 1 };  // SNTP: seconds since 1900

extern T_timezone_sign timezone_sign;
extern std::uint32_t timezone_offset_secs;
extern std::uint32_t timezone_offset_usecs;
extern T_timezone_status timezone_status;
extern T_bool force_disable;   // the zone is not applied even when enabled
extern T_time_protocol time_protocol;
extern std::uint32_t timestamp_retry_count;
extern std::uint32_t timestamp_failed_count;
extern int dev_number;         // interval timer behind the sub-tick part of time stamps

typedef void (*T_timeset_function)(std::uint8_t argument);
typedef void (*T_timedelta_function)(std::int32_t timeDiff, void* cbParameter);

// Clock.
void xapi_kick();
std::uint32_t xrtc_init();
std::uint32_t xtm_gettime();
std::uint64_t xtm_gettime_ll();
std::uint32_t xtm_elapse(std::uint32_t old_time);
std::uint32_t xtm_abstimediff(std::uint32_t old_time, std::uint32_t new_time);
std::uint32_t xtm_abselapsetime(std::uint32_t old_time);
std::uint32_t xtm_gettimestamp(std::uint32_t* seconds, std::uint32_t* microseconds);
std::uint32_t get_board_time(std::uint32_t* seconds, std::uint32_t* micro);
std::uint32_t xtm_settimestamp(std::uint32_t seconds, std::uint32_t microseconds);

// Network time and time zone.
std::uint32_t xtm_getnetworktime(std::uint32_t* seconds, std::uint32_t* microseconds);
std::uint32_t xtm_getnetworktimeSince1970(std::uint32_t* seconds, std::uint32_t* microseconds);
std::uint32_t xtm_setnetworktime(std::uint32_t seconds, std::uint32_t microseconds);
std::uint32_t xtm_gettimezone(std::uint32_t* seconds, std::uint32_t* microseconds, T_timezone_sign* zone_sign);
std::uint32_t xtm_gettimezoneoffset(std::int32_t* offset);
std::uint32_t xtm_settimezone(std::uint32_t seconds, std::uint32_t microseconds, T_timezone_sign zone_sign);
std::uint32_t xtm_settimezonepara(std::uint32_t seconds, std::uint32_t microseconds, T_timezone_sign zone_sign);
std::uint32_t xtm_gettimezonestatus(T_timezone_status* status);
std::uint32_t xtm_gettimezone_disable_status(T_bool* disable_flag);
std::uint32_t xtm_settimezonestatus(T_timezone_status status);
std::uint32_t xtm_timezone_enable_disable(T_bool status);
std::uint32_t xtm_timezone_disable();
std::uint32_t xtm_timezone_enable();
std::uint32_t xtm_applyTimezoneOffsetEx(std::uint32_t* sec, std::uint32_t* usec, std::uint32_t reverse);
std::uint32_t xtm_applyTimezoneOffset(std::uint32_t* sec, std::uint32_t* usec);
std::uint32_t xtm_revertTimezoneOffset(std::uint32_t* sec, std::uint32_t* usec);
std::uint32_t xtm_gettimezoneLt(std::uint32_t* timezoneSec, std::uint32_t* timezoneSign);
std::uint32_t xtm_settimezoneLt(std::uint32_t timezoneSec, std::uint32_t timezoneSign);
std::uint32_t xtm_install_timechange_event(T_timeset_function cb, std::uint8_t argument);
std::uint32_t xtm_install_timedelta_event(T_timedelta_function cb, void* cbParameter);
std::uint32_t xtm_remove_timedelta_event(T_timedelta_function cb, void* cbParameter);
void xtm_timedelta_event(std::int32_t timeDiff);

// Sets up the registry and the callback and message timers with their tasks.
std::uint32_t xtm_inittimer(std::uint32_t nr_of_timers, int real_time_clock_dev);

// Event timers and delay; time-outs in milliseconds.
std::uint32_t xtm_evafter(std::uint32_t timeout, std::uint32_t events, kword* tmid);
std::uint32_t xtm_evevery(std::uint32_t timeout, std::uint32_t events, kword* tmid);
std::uint32_t xtm_wkafter(std::uint32_t timeout);
std::uint32_t xtm_cancel(kword timer_id);

// "dd/mm/yy hh:mm:ss.uuuuuu" (UTC) and a terminator; length must be above 24.
std::uint32_t xtm_time_date_str(char* date_str, std::uint32_t length, const std::uint32_t* p_seconds,
                                const std::uint32_t* p_microseconds);

#endif
