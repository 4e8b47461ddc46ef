/*
 * Runs a fixed-size pool of software timers served by two kernel tasks: one runs function
 * callbacks, the other turns expiries into queue messages. Timers live in timer_ctxt, and
 * msgtimer_ctxt holds message state at the same index. Ids pack the table index in the upper 16
 * bits and a generation code in the lower 16, and free entries are chained by index into a free
 * list. Started timers sit in one of two expiry-sorted doubly linked lists, changed under the
 * "TMRS" mutex; start calls then send an event so the owning task re-arms its single executive
 * event timer. xapi_callbacktimer_init must run before any other call.
 */
#include <cstdio>
#include <cstring>

#include "platform/common/dbg_output.h"
#include "platform/common/trc_printer.h"
#include "platform/common/udro_snprintf.h"
#include "platform/kernel/kernel_api.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_event.h"
#include "platform/xapi/xapi_debug.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_queue.h"
#include "platform/xapi/xapi_report.h"
#include "platform/xapi/xapi_sem.h"
#include "platform/xapi/xapi_setup.h"
#include "platform/xapi/xapi_task.h"
#include "platform/xapi/xapi_time.h"
#include "platform/xapi/xapi_timer.h"

namespace {

const char kSrc[] = "src/XAPI/xtimer.c";
// Ends the free list in next_id and timer_id_idx; never a valid index because the table is capped
// at maxTimers.
constexpr std::uint16_t endOfList = 0xFFFF;
// Keeps every index below endOfList so it fits the 16-bit next_id link without clashing with the
// marker.
constexpr std::uint32_t maxTimers = 65534;
constexpr std::uint32_t listFault = 0xFFFFFF;
constexpr std::uint32_t timer_event_mask = 1;        // the executive event timer expired
constexpr std::uint32_t start_timer_event_mask = 2;  // a timer was started
constexpr std::uint32_t timerTaskPriority = 255;
constexpr std::uint32_t timerTaskStack = 4096;
constexpr std::uint32_t timerTaskMode = 0x400;
// Only the low two bits of a mode pick one-shot or periodic; xtm_createtimer stores the masked
// value.
constexpr std::uint32_t modeBits = 3;

// Lateness classes by milliseconds: 0 up to 10, 1 up to 20, 2 up to 50, 3 up to 100.
constexpr unsigned delay_table_size = 101;
// Built at compile time so countLateness turns any lateness under 101 ms into a class with one
// lookup; for example cls[15] is 1 and cls[60] is 3.
struct DelayTable {
  unsigned char cls[delay_table_size];
  constexpr DelayTable() : cls() {
    for (unsigned ms = 0; ms < delay_table_size; ++ms) cls[ms] = ms <= 10 ? 0 : ms <= 20 ? 1 : ms <= 50 ? 2 : 3;
  }
};
constexpr DelayTable delay_table;

// Holds a table index, not an id; endOfList when every entry is in use.
std::uint32_t timer_id_idx = endOfList;  // head of the free list
std::uint32_t mutex = 0;                 // "TMRS", guards both tables and both lists
// Both lists are sorted by ascending expire_time and linked through prev and next; head_callback
// is served by task "ti00", head_msgtimer by "ti01".
timer* head_callback = nullptr;
timer* head_msgtimer = nullptr;
std::uint16_t randomState = 0xACE1;

// 16-bit pseudo-random pluscodes, so ids of a fresh table differ run by run of the table.
std::uint16_t nextPluscode() {
  // Galois LFSR step: shift right, and xor the taps 0xB400 when the dropped bit was 1. From a
  // nonzero state the result is never zero, so starting at 0xACE1 no code is ever 0.
  randomState = static_cast<std::uint16_t>((randomState >> 1) ^ (-(randomState & 1u) & 0xB400u));
  return randomState;
}

// The upper 16 bits of an id are the table index; the lower 16 are the generation code that
// freeEntry bumps.
std::uint32_t indexOf(std::uint32_t id) { return id >> 16; }

// Holds the "TMRS" mutex for a scope, so early error returns release it too.
struct TimerLock {
  TimerLock() { xsm_p_mutex(mutex, 0, 0); }
  ~TimerLock() { xsm_v_mutex(mutex); }
  TimerLock(const TimerLock&) = delete;
  TimerLock& operator=(const TimerLock&) = delete;
};

// Message timers are told apart only by their callback pointer; there is no separate kind field.
bool isMessageTimer(const timer* t) { return t->callback == msg_timer_callback; }

// A lone entry has null links, so the head comparison tells a one-element list from an unlinked
// entry. Unlinked entries must therefore have both links null, which removeFromList restores.
bool inList(timer* const* list, const timer* t) { return t->prev != nullptr || t->next != nullptr || *list == t; }

void removeFromList(timer** list, timer* t) {
  if (!inList(list, t)) return;
  if (t->prev != nullptr) t->prev->next = t->next; else *list = t->next;
  if (t->next != nullptr) t->next->prev = t->prev;
  t->prev = t->next = nullptr;
}

// Ascending expiry; a timer goes behind those with the same expiry.
void insertIntoList(timer** list, timer* t) {
  // Leftover links mean the entry still sits in some list; this is reported as recoverable and the
  // links are cleared so the new ones are consistent.
  if (t->prev != nullptr || t->next != nullptr) {
    xapi_report(kSrc, __LINE__, listFault, XAPI_RECOV, "ctmf", nullptr);
    t->prev = t->next = nullptr;
  }
  timer* prev = nullptr;
  timer* cur = *list;
  std::uint32_t steps = 0;
  // The <= comparison places the timer after equal expiries, so timers due at the same moment fire
  // in start order.
  while (cur != nullptr && cur->expire_time <= t->expire_time) {
    prev = cur;
    cur = cur->next;
    // A well-formed list holds at most timer_ctxt_size entries, so more steps than that mean a
    // cycle; each further step reports and calls xtm_wkafter(10).
    if (++steps > timer_ctxt_size + 1u) {
      xapi_report(kSrc, __LINE__, listFault, XAPI_RECOV, "ctmf", nullptr);
      xtm_wkafter(10);
    }
  }
  t->prev = prev;
  t->next = cur;
  if (prev != nullptr) prev->next = t; else *list = t;
  if (cur != nullptr) cur->prev = t;
}

void freeEntry(timer* t) {
  // A null callback marks the entry as free for dbg_timers.
  t->callback = nullptr;
  t->state = timer_state_free;
  // Bumps only the low 16-bit generation, wrapping inside it, so the index is kept and old ids
  // stop matching in lookup_timer; 0x0003FFFF becomes 0x00030000.
  t->timer_id = (t->timer_id & 0xFFFF0000u) | ((t->timer_id + 1) & 0xFFFFu);
  std::uint32_t index = indexOf(t->timer_id);
  // Pushes onto the head of the free list, so the most recently freed index is reused first.
  t->next_id = static_cast<std::uint16_t>(timer_id_idx);
  timer_id_idx = index;
  --timer_in_use;
}

// Shared by both kinds; "TMRS" is held.
std::uint32_t startInternal(std::uint32_t tmid, std::uint32_t timeout, timer** list, bool messageKind) {
  timer* t = nullptr;
  std::uint32_t rc = lookup_timer(tmid, &t);
  // Callback-side starts refuse message timers with XAPI_ERR_RANGE; the message side passes true
  // and skips this check.
  if (rc == 0 && !messageKind && isMessageTimer(t)) rc = XAPI_ERR_RANGE;
  if (rc != 0) {
    return xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "TMCB", "start timer internal, name:%s, tmid:0x%lx, callback:%p\r\n",
                        t != nullptr ? t->name : "????", static_cast<unsigned long>(tmid),
                        t != nullptr ? reinterpret_cast<void*>(t->callback) : nullptr);
  }
  // Starting a running timer changes nothing: the old timeout and expiry stay.
  if (t->state == timer_state_running) return XAPI_OK;
  if (t->trace) {
    trc_def_printf("%p enter: %s(%p,%d,%lu,%lu)\n\r", static_cast<void*>(t), "xtm_starttimer_int",
                   static_cast<void*>(list), messageKind ? 0 : 1, static_cast<unsigned long>(tmid),
                   static_cast<unsigned long>(timeout));
  }
  t->state = timer_state_running;
  t->interval = timeout;
  // Expiry is an absolute time in ms; interval is kept so expireDue can add it for periodic
  // timers.
  t->expire_time = xtm_gettime_ll() + timeout;
  insertIntoList(list, t);
  if (t->trace) {
    trc_def_printf("%p exit: %s(%p,%d,%lu,%lu)\n\r", static_cast<void*>(t), "xtm_starttimer_int",
                   static_cast<void*>(list), messageKind ? 0 : 1, static_cast<unsigned long>(tmid),
                   static_cast<unsigned long>(timeout));
  }
  return XAPI_OK;
}

// Only for error reports; gives null when the id no longer resolves.
void* callbackOf(std::uint32_t tmid) {
  timer* t = nullptr;
  return lookup_timer(tmid, &t) == 0 ? reinterpret_cast<void*>(t->callback) : nullptr;
}

// A callback-timer call that may not act on message timers or running ones.
std::uint32_t checkCallbackTimer(std::uint32_t tmid, timer** t, bool refuseRunning) {
  std::uint32_t rc = lookup_timer(tmid, t);
  if (rc != 0) return rc;
  // Checks run in order: unknown id, then running state when refused, then message timer.
  if (refuseRunning && (*t)->state == timer_state_running) return XAPI_ERR_TIMER_STATE;
  if (isMessageTimer(*t)) return XAPI_ERR_RANGE;
  return XAPI_OK;
}

void traceCall(const timer* t, const char* when, const char* call, std::uint32_t tmid) {
  if (t->trace) {
    trc_def_printf("%p %s: %s(%lu)\n\r", static_cast<const void*>(t), when, call, static_cast<unsigned long>(tmid));
  }
}

void countLateness(timer* t, std::uint64_t now) {
  // Only reached with expire_time <= now, so the difference cannot wrap. Due 1000 and now 1015
  // gives 15, class 1; a lateness of 250 falls into the last class, XTM_STAT_CLASSES - 1.
  std::uint64_t late = now - t->expire_time;
  ++t->stats[late < delay_table_size ? delay_table.cls[late] : XTM_STAT_CLASSES - 1];
  if (late > t->max_delta) t->max_delta = static_cast<std::uint32_t>(late);
}

// One wake-up of a timer task: every due timer of its list expires.
void expireDue(timer** list, bool callbackTask) {
  std::uint64_t now = xtm_gettime_ll();
  // The list is sorted, so due timers are always at the head and the loop stops at the first
  // future expiry.
  while (*list != nullptr && (*list)->expire_time <= now) {
    timer* t = *list;
    // Saved before the callback so a delete or reuse of the entry during the callback can be
    // detected.
    std::uint32_t id = t->timer_id;
    countLateness(t, now);
    removeFromList(list, t);
    // A one-shot returns to created before its callback runs, so the callback may start it again;
    // periodic timers stay running.
    if ((t->mode & modeBits) == XTM_ONE_SHOT) t->state = timer_state_created;
    // Suspended timers still expire, count lateness and reschedule; only the callback is skipped.
    if (!t->suspended) {
      // The callback task drops "TMRS" around the callback so the callback can call the timer API;
      // the message task keeps it held.
      if (callbackTask) xsm_v_mutex(mutex);
      if (t->trace) {
        trc_def_printf("current=%llu process_callback(%p, timer=%p, tid=%lu, expiretime=%llu)\n\r",
                       static_cast<unsigned long long>(now), reinterpret_cast<void*>(t->callback),
                       static_cast<void*>(t), static_cast<unsigned long>(id),
                       static_cast<unsigned long long>(t->expire_time));
      }
      t->callback(t->user_context);
      if (callbackTask) xsm_p_mutex(mutex, 0, 0);
    }
    // A changed id means the entry was freed during the callback, so it must not be touched
    // further.
    if (t->timer_id != id) continue;
    // Callbacks may take time, so the reference time is refreshed before rescheduling.
    if (callbackTask) now = xtm_gettime_ll();
    // Reschedules only a periodic timer that is still running and was not relinked by its
    // callback, for example by a stop and a new start.
    if ((t->mode & modeBits) == XTM_PERIODIC && t->state == timer_state_running && !inList(list, t)) {
      // Adding the interval to the old expiry avoids drift. If that is still past, rescheduling
      // starts from now and is counted: interval 100, expiry 1000, now 1250 gives 1100 < 1250, so
      // the expiry becomes 1350.
      t->expire_time += t->interval;
      if (t->expire_time < now) {
        ++t->corrected_timestamp;
        t->expire_time = now + t->interval;
      }
      insertIntoList(list, t);
    }
  }
}

// Arms one executive event timer for the earliest expiry of the list.
void armFor(timer* first, std::uint64_t now, kword* pending) {
  // An already due timer waits 1 ms instead of zero.
  std::uint64_t wait = first->expire_time > now ? first->expire_time - now : 1;
  // Rounds up to whole ticks of xapi_msec2tick ms: a wait of 25 with 10 gives 24/10+1 = 3 ticks,
  // so the event never fires early.
  std::uint32_t ticks = static_cast<std::uint32_t>((wait - 1) / xapi_msec2tick + 1);
  // On failure pending is cleared so the task never cancels a timer that was not armed.
  if (tm_evafter(ticks, timer_event_mask, pending) != 0) *pending = 0;
}

void timer_task(kword list_arg, kword counter_arg, kword kind, kword) {
  auto list = reinterpret_cast<timer**>(list_arg);
  auto invocations = reinterpret_cast<std::uint32_t*>(counter_arg);
  // Kind 1 selects callback-task behaviour: releasing the mutex around callbacks and refreshing
  // the time after them.
  bool callbackTask = kind == 1;
  xev_reserve(0, start_timer_event_mask);
  xev_reserve(0, timer_event_mask);
  kword pending = 0;
  for (;;) {
    std::uint32_t received = 0;
    // Wakes when the executive timer fires or when a start call signals that the list head may now
    // be earlier.
    ev_receive(timer_event_mask | start_timer_event_mask, RTEMS_EVENT_ANY, 0, &received);
    if (received & timer_event_mask) {
      pending = 0;  // it expired, so there is nothing left to cancel
    } else if (pending != 0) {
      tm_cancel(pending);
      pending = 0;
    }
    xsm_p_mutex(mutex, 0, 0);
    // Counts wake-ups, shown by dbg_timers.
    ++*invocations;
    expireDue(list, callbackTask);
    // Each task has one executive event timer, armed for the current head; an empty list leaves
    // none armed.
    if (*list != nullptr) armFor(*list, xtm_gettime_ll(), &pending);
    xsm_v_mutex(mutex);
  }
}

std::uint32_t startTimerTask(const char* name, std::uint32_t* tid, timer** list, std::uint32_t* counter, kword kind) {
  std::uint32_t rc = xt_create(name, timerTaskPriority, timerTaskStack, 0, 0, tid);
  if (rc != 0) return rc;
  // The arguments reach timer_task as list, counter, kind and an unused fourth word.
  const kword args[4] = {reinterpret_cast<kword>(list), reinterpret_cast<kword>(counter), kind, 0};
  return xt_start(*tid, timerTaskMode, timer_task, args);
}

std::uint32_t runningTask() {
  std::uint32_t tid = 0;
  t_ident_fast(&tid);
  return tid;
}

std::uint32_t stopMessageTimer(std::uint32_t tmid) {
  timer* t = nullptr;
  std::uint32_t rc = lookup_timer(tmid, &t);
  if (rc != 0) return rc;
  msgtimer& m = msgtimer_ctxt[indexOf(tmid)];
  if (m.state == msg_timer_free) return XAPI_ERR_TIMER_STATE;
  if (!isMessageTimer(t)) return XAPI_ERR_RANGE;
  // When an owner task was recorded, only that task may stop the timer.
  if (m.owner != 0 && m.owner != runningTask()) return XAPI_ERR_NOT_OWNER;
  if (m.state == msg_timer_running) {
    // No message is outstanding yet, so the entry can be freed at once.
    removeFromList(&head_msgtimer, t);
    freeEntry(t);
  } else if (m.state == msg_timer_elapsed) {
    // The expiry message is already queued; the entry is kept as stopped so
    // msg_timer_message_received frees it when that message is received.
    removeFromList(&head_msgtimer, t);
    t->state = timer_state_created;
    m.state = msg_timer_stopped;
  }
  return XAPI_OK;
}

}  // namespace

timer* timer_ctxt = nullptr;
msgtimer* msgtimer_ctxt = nullptr;
// Capacity of both tables.
std::uint16_t timer_ctxt_size = 0;
// Entries taken from the free list and not yet returned.
std::uint32_t timer_in_use = 0;
std::uint32_t callback_timer_task = 0;
std::uint32_t msg_timer_task = 0;
std::uint32_t callback_invocations = 0;
std::uint32_t msgtimer_invocations = 0;
std::uint64_t init_time = 0;
// Upper ms bounds of the four lateness classes, filled by init and shown in the dbg_timers header.
std::uint32_t stat_values[4] = {};

std::uint32_t xapi_callbacktimer_init(std::uint32_t count) {
  if (count > maxTimers) return xapi_report(kSrc, __LINE__, XAPI_ERR_NOT_ALLOWED, XAPI_NON_RECOV, "xcbi", nullptr);
  void* timers = nullptr;
  void* msgtimers = nullptr;
  // Both tables use the "TMRS" tag; an allocation failure returns its code before anything is set
  // up.
  std::uint32_t rc = xm_alloc("TMRS", XM_TYPE_APPL_OR_CHIP, count * sizeof(timer), &timers);
  if (rc == 0) rc = xm_alloc("TMRS", XM_TYPE_APPL_OR_CHIP, count * sizeof(msgtimer), &msgtimers);
  if (rc != 0) return rc;
  std::memset(timers, 0, count * sizeof(timer));
  std::memset(msgtimers, 0, count * sizeof(msgtimer));
  timer_ctxt = static_cast<timer*>(timers);
  msgtimer_ctxt = static_cast<msgtimer*>(msgtimers);
  timer_ctxt_size = static_cast<std::uint16_t>(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each entry gets its index and a fresh generation code.
    timer_ctxt[i].timer_id = (i << 16) | nextPluscode();
    // The free list starts as 0, 1, ... count-1 and ends with endOfList; count 0 leaves it empty.
    timer_ctxt[i].next_id = i + 1 < count ? static_cast<std::uint16_t>(i + 1) : endOfList;
  }
  timer_id_idx = count != 0 ? 0 : endOfList;
  // The bounds are the last millisecond of each of the first three classes, then the table's end.
  unsigned bound = 0;
  // With the table above the class changes at 11, 21 and 51, so the bounds become 10, 20 and 50,
  // and stat_values[3] is 100.
  for (unsigned ms = 1; ms < delay_table_size && bound < 3; ++ms) {
    if (delay_table.cls[ms] != delay_table.cls[ms - 1]) stat_values[bound++] = ms - 1;
  }
  stat_values[3] = delay_table_size - 1;
  init_time = xtm_gettime_ll();
  // Tables, free list and mutex exist before either task starts, since both tasks lock the mutex
  // on each wake-up.
  rc = xsm_create_mutex("TMRS", &mutex);
  if (rc == 0) rc = startTimerTask("ti00", &callback_timer_task, &head_callback, &callback_invocations, 1);
  if (rc == 0) rc = startTimerTask("ti01", &msg_timer_task, &head_msgtimer, &msgtimer_invocations, 0);
  return rc;
}

std::uint32_t lookup_timer(std::uint32_t id, timer** entry) {
  *entry = nullptr;
  std::uint32_t index = indexOf(id);
  // Both the index range and the full id, generation included, must match, so ids of deleted
  // timers fail; *entry stays null then.
  if (index >= timer_ctxt_size || timer_ctxt[index].timer_id != id) return XAPI_ERR_TIMER_ID;
  *entry = &timer_ctxt[index];
  return XAPI_OK;
}

std::uint32_t xtm_createtimer(const char* name, T_timer_mode mode, T_timer_function function, kword ctxt,
                              std::uint32_t* tmid) {
  TimerLock lock;
  if (timer_id_idx == endOfList) return xapi_report(kSrc, __LINE__, XAPI_ERR_NO_TIMER, XAPI_NON_RECOV, "TMCB", nullptr);
  timer* t = &timer_ctxt[timer_id_idx];
  // Pops the head of the free list.
  timer_id_idx = t->next_id;
  t->state = timer_state_created;
  t->callback = function;
  t->user_context = ctxt;
  t->mode = static_cast<T_timer_mode>(mode & modeBits);
  std::memset(t->name, 0, sizeof t->name);
  namecopy(t->name, name);
  t->suspended = 0;
  t->trace = 0;
  // Cleared so inList treats the entry as unlinked.
  t->prev = t->next = nullptr;
  ++timer_in_use;
  *tmid = t->timer_id;
  return XAPI_OK;
}

std::uint32_t xtm_starttimer(std::uint32_t tmid, std::uint32_t timeout) {
  std::uint32_t rc;
  {
    TimerLock lock;
    // The lock is released before the event is sent, so the woken task can take it at once.
    rc = startInternal(tmid, timeout, &head_callback, false);
  }
  // Wakes the callback task to re-arm for a possibly earlier head.
  if (rc == 0) rc = ev_send(callback_timer_task, start_timer_event_mask);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "sttm", nullptr);
  return rc;
}

std::uint32_t xtm_stoptimer(std::uint32_t tmid) {
  TimerLock lock;
  timer* t = nullptr;
  // false lets running timers be stopped; only unknown ids and message timers are refused,
  // reported as recoverable.
  std::uint32_t rc = checkCallbackTimer(tmid, &t, false);
  if (rc != 0) {
    return xapi_reportf(kSrc, __LINE__, rc, XAPI_RECOV, "TMCB", "stop timer internal, tmid:0x%lx, callback:%p\r\n",
                        static_cast<unsigned long>(tmid), callbackOf(tmid));
  }
  // Stopping a timer that is already created is a no-op returning XAPI_OK.
  if (t->state != timer_state_created) {
    removeFromList(&head_callback, t);
    t->state = timer_state_created;
    t->interval = 0;
    t->expire_time = 0;
  }
  return XAPI_OK;
}

std::uint32_t xtm_deletetimer(std::uint32_t tmid) {
  TimerLock lock;
  timer* t = nullptr;
  // Running timers are refused, so a timer must be stopped, or a one-shot have expired, before it
  // is deleted or changed.
  std::uint32_t rc = checkCallbackTimer(tmid, &t, true);
  if (rc != 0) {
    return xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "TMCB", "delete timer internal, tmid:0x%lx, callback:%p\r\n",
                        static_cast<unsigned long>(tmid), callbackOf(tmid));
  }
  freeEntry(t);
  return XAPI_OK;
}

std::uint32_t xtm_changetimer(std::uint32_t tmid, T_timer_function function, kword ctxt) {
  TimerLock lock;
  timer* t = nullptr;
  std::uint32_t rc = checkCallbackTimer(tmid, &t, true);
  if (rc != 0) {
    return xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "TMCB", "change timer, tmid:0x%lx, callback:%p\r\n",
                        static_cast<unsigned long>(tmid), callbackOf(tmid));
  }
  traceCall(t, "enter", "xtm_changetimer", tmid);
  t->callback = function;
  t->user_context = ctxt;
  traceCall(t, "exit", "xtm_changetimer", tmid);
  return XAPI_OK;
}

namespace {

std::uint32_t setSuspended(std::uint32_t tmid, const char* call, std::int32_t suspended) {
  TimerLock lock;
  timer* t = nullptr;
  std::uint32_t rc = lookup_timer(tmid, &t);
  if (rc == 0) {
    traceCall(t, "enter", call, tmid);
    // Works on both kinds; a suspended timer keeps its schedule but its callback, and so its
    // message, is skipped.
    t->suspended = suspended;
  }
  return rc;
}

}  // namespace

std::uint32_t xtm_suspend(std::uint32_t tmid) { return setSuspended(tmid, "xtm_suspend", 1); }

std::uint32_t xtm_resume(std::uint32_t tmid) { return setSuspended(tmid, "xtm_resume", 0); }

std::uint32_t xtm_trace(std::uint32_t tmid, std::int32_t on) {
  TimerLock lock;
  timer* t = nullptr;
  std::uint32_t rc = lookup_timer(tmid, &t);
  // The flag turns on trc_def_printf lines in starts, expiries and changes of this timer.
  if (rc == 0) t->trace = on;
  return rc;
}

std::uint32_t xtm_ident(const char* name, std::uint32_t* tmid) {
  TimerLock lock;
  // Linear scan in index order; the first matching name wins, and a miss sets *tmid to 0.
  for (std::uint32_t i = 0; i < timer_ctxt_size; ++i) {
    if (namecompare(timer_ctxt[i].name, name)) {
      *tmid = timer_ctxt[i].timer_id;
      return XAPI_OK;
    }
  }
  *tmid = 0;
  return XAPI_ERR_NOT_FOUND;
}

std::uint32_t xtm_istimervalid(std::uint32_t tmid) {
  timer* t = nullptr;
  // Gives 1 or 0, not an error code.
  return lookup_timer(tmid, &t) == 0 ? 1 : 0;
}

std::uint32_t xtm_timerstatus(std::uint32_t* available, std::uint32_t* used) {
  if (available == nullptr || used == nullptr) return XAPI_ERR_NULL_ARGUMENT;
  *available = timer_ctxt_size;
  *used = timer_in_use;
  return XAPI_OK;
}

// Only the callback task counts; before init the stored id is 0, so the result is false for any
// task.
bool xapi_isTimerTask(std::uint32_t taskid) { return callback_timer_task != 0 && taskid == callback_timer_task; }

std::uint32_t xtm_startmsgtimer(std::uint32_t qid, std::uint32_t mode, std::uint32_t timeout, kword user_data,
                                std::uint32_t owner_ctrl, std::uint32_t* tmid_out) {
  std::uint32_t rc;
  {
    TimerLock lock;
    std::uint32_t id = 0;
    timer* t = nullptr;
    // Creating it with msg_timer_callback is what marks it as a message timer.
    rc = xtm_createtimer("MESG", static_cast<T_timer_mode>(mode & modeBits), msg_timer_callback, 0, &id);
    if (rc == 0 && lookup_timer(id, &t) != 0) rc = XAPI_ERR_RESOURCE;
    if (rc == 0) {
      std::uint32_t index = indexOf(id);
      // owner_ctrl 3 records the calling task as owner for xtm_stopmsgtimer; XTM_MSG_URGENT in
      // mode selects the urgent send in msg_timer_callback.
      msgtimer_ctxt[index] = msgtimer{msg_timer_running, qid, user_data, id,
                                      owner_ctrl == 3 ? runningTask() : 0, (mode & XTM_MSG_URGENT) ? 1u : 0u};
      // The user context holds the table index, which msg_timer_callback receives as idx.
      t->user_context = index;
      *tmid_out = id;
      rc = startInternal(id, timeout, &head_msgtimer, true);
    }
  }
  // Sent after the lock is released, waking the message task to re-arm.
  if (rc == 0) rc = ev_send(msg_timer_task, start_timer_event_mask);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "stmm", nullptr);
  return rc;
}

std::uint32_t xtm_stopmsgtimer(std::uint32_t tmid) {
  std::uint32_t rc;
  {
    TimerLock lock;
    rc = stopMessageTimer(tmid);
  }
  if (rc != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "***** XAPI ERROR StopMessageTimer, tmid:0x%08lx, callback:%p",
                  static_cast<unsigned long>(tmid), callbackOf(tmid));
    xapi_report_recoverable_error(text, rc, "stmm");
  }
  return rc;
}

void msg_timer_callback(kword idx) {
  TimerLock lock;
  msgtimer& m = msgtimer_ctxt[idx];
  std::uint32_t rc = XAPI_OK;
  if (m.state == msg_timer_running) {
    // Running becomes elapsed, and the expiry message carries the timer id and user data to the
    // queue.
    m.state = msg_timer_elapsed;
    T_xapi_msg msg = {};
    msg.msg_id = XQ_MSG_TIMER_EXPIRY;
    msg.data1 = m.timer_id;
    msg.data2 = m.user_data;
    rc = xapi_internal_send(m.queue, &msg, 0, m.urgent ? 1 : 0);
  } else if (m.state != msg_timer_elapsed) {
    rc = XAPI_ERR_RESOURCE;
  }
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "mtcb", nullptr);
}

std::uint32_t msg_timer_message_received(std::uint32_t tmid) {
  TimerLock lock;
  timer* t = nullptr;
  std::uint32_t rc = lookup_timer(tmid, &t);
  // The result is this flag, not rc: 1 only when the message belongs to an elapsed timer.
  std::uint32_t deliver = 0;
  if (rc == 0) {
    msgtimer& m = msgtimer_ctxt[indexOf(tmid)];
    if (m.state == msg_timer_elapsed) {
      deliver = 1;
      // Periodic timers stay in the list and return to running so their next expiry sends again;
      // one-shot ones are unlinked and freed.
      if (t->mode == XTM_PERIODIC) {
        m.state = msg_timer_running;
      } else {
        removeFromList(&head_msgtimer, t);
        freeEntry(t);
      }
    } else if (m.state == msg_timer_stopped) {
      // Stopped while the message was in flight: the entry is freed now and deliver stays 0.
      freeEntry(t);
    } else {
      rc = XAPI_ERR_RESOURCE;
    }
  }
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "mtrv", nullptr);
  return deliver;
}

namespace {

void printTimerHeader(bool stats) {
  dbg_printf(" nr name       id state |    mode| type timeout |   owner|    data1    data2| susp | max_ms |  corr ");
  if (stats) dbg_printf("  | expiration time delta (ms) (actual - expected) ");
  dbg_printf("\r\n");
  if (stats) {
    // 101 spaces move the class bounds under the statistics columns that follow the 100-character
    // base row.
    dbg_printf("%*s", 101, "");
    for (std::uint32_t bound : stat_values) dbg_printf(" | <=%8ld", static_cast<long>(bound));
    dbg_printf(" | >%10ld", static_cast<long>(stat_values[3]));
    dbg_printf("\r\n");
  }
  const int rule = stats ? 152 : 100;
  for (int i = 0; i < rule; ++i) dbg_printf("=");
}

void printTimerRow(std::uint32_t index, const timer& t, bool stats) {
  const bool message = isMessageTimer(&t);
  // Callback timers, and message timers without an owner, show "no check".
  char owner[10] = "no check";
  kword data1 = reinterpret_cast<kword>(reinterpret_cast<void*>(t.callback));
  kword data2 = t.user_context;
  // Message timers show queue id and user data in place of callback address and context.
  if (message) {
    const msgtimer& m = msgtimer_ctxt[index];
    if (m.owner != 0) udro_snprintf(owner, sizeof owner, "%08lx", static_cast<unsigned long>(m.owner));
    data1 = m.queue;
    data2 = m.user_data;
  }
  dbg_printf("%3d %4s %08lx %s |%s| %s %7lu |%s| %08lx %08lx|  %s %s | %6ld | %6ld ", static_cast<int>(index), t.name,
             static_cast<unsigned long>(t.timer_id), t.state == timer_state_running ? "  RUN" : "CREAT",
             t.mode == XTM_PERIODIC ? "PERIODIC" : "ONE SHOT", message ? "MESG" : "FUNC",
             static_cast<unsigned long>(t.interval), owner, static_cast<unsigned long>(data1),
             static_cast<unsigned long>(data2), t.suspended ? "Y" : "N", t.trace ? "Y" : "N",
             static_cast<long>(t.max_delta), static_cast<long>(t.corrected_timestamp));
  if (stats) {
    for (std::uint32_t s : t.stats) dbg_printf(" | %10ld", static_cast<long>(s));
  }
  dbg_printf("\r\n");
}

}  // namespace

void dbg_timers(std::uint32_t print_mode) {
  const bool stats = print_mode == TMR_PRINT_MODE_WITH_STATS;
  dbg_printf("Max number of timers : %ld\r\n", static_cast<long>(timer_ctxt_size));
  dbg_printf("CB task invocations  : %ld\r\n", static_cast<long>(callback_invocations));
  dbg_printf("MSG task invocations : %ld\r\n", static_cast<long>(msgtimer_invocations));
  dbg_printf("\r\n");
  dbg_printf("data1 : queue id  or  address of callback function\r\n");
  dbg_printf("data2 : userdata  or  context pointer  for function based timers\r\n");
  dbg_printf("\r\n");
  if (stats) {
    dbg_printf("Bear in mind that some delta counters could have already wrapped around and no longer be relevant\r\n");
    // Uptime is measured from init_time, set in xapi_callbacktimer_init.
    dbg_printf("App uptime:%llu ms, counter size:%u Bytes\r\n",
               static_cast<unsigned long long>(xtm_gettime_ll() - init_time), 4u);
  }
  printTimerHeader(stats);
  dbg_printf("\r\n");
  for (std::uint32_t i = 0; i < timer_ctxt_size; ++i) {
    // Free entries have a null callback and are skipped.
    if (timer_ctxt[i].callback != nullptr) printTimerRow(i, timer_ctxt[i], stats);
  }
}
