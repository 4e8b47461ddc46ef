/*
 * Stores the configuration that xapi_init receives as globals read by the rest of the layer: tick
 * rate and its millisecond conversion, check switches, and notepad and task counts. It also holds
 * the mode for recoverable errors, which are printed as a trace line, reported, or not shown, and
 * converts millisecond time-outs to ticks.
 */
#include "platform/xapi/xapi_setup.h"

#include "platform/common/trc_printer.h"
#include "platform/kernel/kernel_api.h"
#include "platform/xapi/xapi_flow.h"
#include "platform/xapi/xapi_report.h"

namespace {
const char kSrc[] = "src/XAPI/x_setup.c";
constexpr std::uint32_t defaultTick2sec = 100;
}  // namespace

std::uint32_t xapi_tick2sec = defaultTick2sec;
// Not 0 before xapi_init, so an early conversion cannot divide by zero.
std::uint32_t xapi_msec2tick = 1000 / defaultTick2sec;
T_bool xapi_buffer_protection = 0;
T_bool xapi_owner_check = 0;
T_bool xapi_min_check = 0;
std::uint32_t xapi_nr_notepads = 0;
std::uint32_t xapi_nr_tasks = 0;
std::uint32_t xapi_show_error_state = 1;

std::uint32_t xapi_init(std::uint32_t kc_tick2sec, T_bool buffer_protection_check, T_bool owner_check_enable,
                        T_bool min_check_enable, std::uint32_t nr_notepads, std::uint32_t nr_of_tasks) {
  // A rate of 0 or above 1000 ticks per second is reported as recoverable and replaced by 100.
  if (kc_tick2sec == 0 || kc_tick2sec > 1000) {
    xapi_report(kSrc, __LINE__, XAPI_ERR_RESOURCE, XAPI_RECOV, "init", "Invalid tick ( must be > 1 ms and < 1 sec ");
    kc_tick2sec = defaultTick2sec;
  }
  xapi_tick2sec = kc_tick2sec;
  // Milliseconds per tick, truncated: 100 ticks per second give 10, 300 give 3.
  xapi_msec2tick = 1000 / kc_tick2sec;
  xapi_buffer_protection = buffer_protection_check;
  xapi_owner_check = owner_check_enable;
  xapi_min_check = min_check_enable;
  xapi_nr_notepads = nr_notepads;
  xapi_nr_tasks = nr_of_tasks;
  fl_ctxt_ptr = nullptr;
  check_install_intr_callouts();
  return XAPI_OK;
}

void check_install_intr_callouts() {}

std::uint32_t xapi_show_recoverable_error(std::uint32_t cmd) {
  // 0 only queries the mode; 1 prints a trace line, 2 reports through xapi_report; any other mode
  // shows nothing.
  if (cmd == 0) return xapi_show_error_state;
  if (cmd != 1 && cmd != 2) return XAPI_ERR_NO_BLOCK;
  xapi_show_error_state = cmd;
  return XAPI_OK;
}

void xapi_report_recoverable_error(const char* info, std::uint32_t error_code, const char* user) {
  if (xapi_show_error_state == 1) {
    std::uint32_t tid = 0;
    t_ident_fast(&tid);
    trc_def_printf("%s Task=0x%08x Errorcode=0x%08x\r\n", info, tid, error_code);
  } else if (xapi_show_error_state == 2) {
    xapi_report(kSrc, __LINE__, error_code, XAPI_RECOV, user, info);
  }
}

std::uint32_t xapi_msec_to_ticks(std::uint32_t timeout, std::uint32_t extra) {
  // Whole ticks before the deadline plus extra: with 10 ms ticks, 25 ms gives 2 + extra and 10 ms
  // gives 0 + extra. A time-out of 0 stays 0 whatever extra is.
  return timeout == 0 ? 0 : (timeout - 1) / xapi_msec2tick + extra;
}
