/*
 * Hands out event bits of two kinds. Local events are reserved per task in a mask kept in the
 * task's XAPI_EXEC_NOTEPAD_EVENTS register; twelve global events are tracked in global_events and
 * issued shifted up by XEV_GLOBAL_SHIFT. Reserving and allocating only mark bits as taken.
 * xev_send and xev_receive pass events through the kernel calls and report every failure except a
 * timeout or an unsatisfied receive.
 */
#include "exec/exec.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_codes.h"
#include "platform/xapi/xapi_event.h"
#include "platform/xapi/xapi_notepad.h"
#include "platform/xapi/xapi_queue.h"
#include "platform/xapi/xapi_report.h"
#include "platform/xapi/xapi_setup.h"
#include "platform/xapi/xapi_task.h"

namespace {

const char kSrc[] = "src/XAPI/xevent.c";
// Global events occupy bits 0 to 11 of global_events.
constexpr std::uint32_t globalEventCount = 12;
// Local allocation searches from this bit down, so local bits range from 19 to 0.
constexpr std::uint32_t highestLocal = 19;

// Runs change on the task's local mask inside a critical section and stores
// what it leaves; change answers the call's result.
template <typename Change>
std::uint32_t withLocalMask(std::uint32_t task_id, Change change) {
  xt_entercritical();
  kword mask = 0;
  std::uint32_t rc = t_getreg(task_id, XAPI_EXEC_NOTEPAD_EVENTS, &mask);
  if (rc == 0) {
    std::uint32_t m = static_cast<std::uint32_t>(mask);
    rc = change(m);
    if (rc == 0) rc = t_setreg(task_id, XAPI_EXEC_NOTEPAD_EVENTS, m);
  }
  xt_exitcritical();
  return rc;
}

}  // namespace

std::uint32_t global_events = 0;

std::uint32_t xev_reserve(std::uint32_t task_id, std::uint32_t event_mask) {
  std::uint32_t before = 0;
  std::uint32_t rc = withLocalMask(task_id, [&](std::uint32_t& m) {
    before = m;
    // Fails if any requested bit is already taken, and then reserves none of them.
    if (m & event_mask) return static_cast<std::uint32_t>(XAPI_ERR_NO_EVENT);
    m |= event_mask;
    return static_cast<std::uint32_t>(XAPI_OK);
  });
  if (rc != 0) {
    xapi_reportf(kSrc, __LINE__, rc, XAPI_RECOV, "evtr", "reserve event=%lx, task_mask=%lx",
                 static_cast<unsigned long>(event_mask), static_cast<unsigned long>(before));
  }
  return rc;
}

std::uint32_t xev_alloc(std::uint32_t task_id, std::uint32_t* event_mask) {
  *event_mask = 0;
  std::uint32_t rc = withLocalMask(task_id, [&](std::uint32_t& m) {
    // Scans from bit 19 down and takes the highest free bit; for example, with bits 19 and 18
    // taken it answers 1 << 17.
    for (std::uint32_t bit = 1u << highestLocal; bit != 0; bit >>= 1) {
      if (!(m & bit)) {
        m |= bit;
        *event_mask = bit;
        return static_cast<std::uint32_t>(XAPI_OK);
      }
    }
    return static_cast<std::uint32_t>(XAPI_ERR_NO_EVENT);
  });
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "evta", nullptr);
  return rc;
}

std::uint32_t xev_dealloc(std::uint32_t task_id, std::uint32_t event_mask) {
  std::uint32_t rc = withLocalMask(task_id, [&](std::uint32_t& m) {
    // Every given bit must be reserved; the stored result is masked to XEV_LOCAL_EVENTS.
    if ((m & event_mask) != event_mask) return static_cast<std::uint32_t>(XAPI_ERR_EVENT_NOT_ALLOCATED);
    m = (m & ~event_mask) & XEV_LOCAL_EVENTS;
    return static_cast<std::uint32_t>(XAPI_OK);
  });
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "evtd", nullptr);
  return rc;
}

std::uint32_t xev_alloc_gbl(std::uint32_t* event_mask) {
  *event_mask = 0;
  xt_entercritical();
  // Takes the lowest free global bit; for example, with bits 0 and 1 used it marks bit 2 and
  // answers 1 << (XEV_GLOBAL_SHIFT + 2).
  for (std::uint32_t i = 0; i < globalEventCount && *event_mask == 0; ++i) {
    if (!(global_events & (1u << i))) {
      global_events |= 1u << i;
      *event_mask = 1u << (XEV_GLOBAL_SHIFT + i);
    }
  }
  xt_exitcritical();
  if (*event_mask != 0) return XAPI_OK;
  return xapi_report(kSrc, __LINE__, XAPI_ERR_NO_EVENT, XAPI_RECOV, "evta", nullptr);
}

std::uint32_t xev_dealloc_gbl(std::uint32_t event_mask) {
  std::uint32_t bits = event_mask >> XEV_GLOBAL_SHIFT;
  xt_entercritical();
  // Succeeds if any of the given bits was in use, and then clears all of them.
  bool used = (global_events & bits) != 0;
  if (used) global_events &= ~bits;
  xt_exitcritical();
  if (used) return XAPI_OK;
  return xapi_report(kSrc, __LINE__, XAPI_ERR_EVENT_NOT_ALLOCATED, XAPI_RECOV, "evtd", nullptr);
}

std::uint32_t xev_receive(std::uint32_t events, std::uint32_t flags, std::uint32_t timeout, std::uint32_t* events_r) {
  // The load check runs only for calls that may block.
  if (!(flags & RTEMS_NO_WAIT)) xapi_checkload();
  std::uint32_t rc = ev_receive(events, flags, xapi_msec_to_ticks(timeout, 2), events_r);
  // Timeout and unsatisfied are ordinary outcomes, passed back without a report.
  if (rc != 0 && rc != RTEMS_TIMEOUT && rc != RTEMS_UNSATISFIED) {
    xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "xqrv", nullptr);
  }
  return rc;
}

std::uint32_t xev_send(std::uint32_t task_id, std::uint32_t events) {
  std::uint32_t rc = ev_send(task_id, events);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "evsd", nullptr);
  return rc;
}
