// XAPI's start-up call and its global settings, written once by xapi_init,
// and the switch that decides how recoverable errors are shown.
#ifndef KELDO_PLATFORM_XAPI_XAPI_SETUP_H
#define KELDO_PLATFORM_XAPI_XAPI_SETUP_H

#include <cstdint>

#include "platform/xapi/xapi_codes.h"

extern std::uint32_t xapi_tick2sec;     // executive ticks per second, 1..1000
extern std::uint32_t xapi_msec2tick;    // milliseconds per tick
extern T_bool xapi_buffer_protection;
extern T_bool xapi_owner_check;         // buffer owners are checked
extern T_bool xapi_min_check;
extern std::uint32_t xapi_nr_notepads;  // XAPI notepads per task
extern std::uint32_t xapi_nr_tasks;     // notepad blocks: most tasks XAPI knows at once
extern std::uint32_t xapi_show_error_state;

std::uint32_t xapi_init(std::uint32_t kc_tick2sec, T_bool buffer_protection_check, T_bool owner_check_enable,
                        T_bool min_check_enable, std::uint32_t nr_notepads, std::uint32_t nr_of_tasks);
std::uint32_t xapi_init_notepads();
void check_install_intr_callouts();

// 0 answers the state; 1 (trace line) or 2 (error record) sets it.
std::uint32_t xapi_show_recoverable_error(std::uint32_t cmd);
void xapi_report_recoverable_error(const char* info, std::uint32_t error_code, const char* user);

// A time-out in milliseconds as executive ticks, at least the time asked:
// (timeout - 1) / ms per tick + extra; 0 (no limit) stays 0.
std::uint32_t xapi_msec_to_ticks(std::uint32_t timeout, std::uint32_t extra);

#endif
