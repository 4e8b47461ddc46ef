// XAPI software timers on the XAPI millisecond clock: callback timers, run
// by the task "ti00", and message timers, whose expiry "ti01" puts into a
// task's queue. Both live in one table; an id carries its entry's index and
// a generation count, so the id of a deleted timer stays invalid.
#ifndef KELDO_PLATFORM_XAPI_XAPI_TIMER_H
#define KELDO_PLATFORM_XAPI_XAPI_TIMER_H

#include <cstdint>

#include "exec/kword.h"

typedef void (*T_timer_function)(kword ctxt);
typedef std::int16_t T_timer_mode;

enum : std::int16_t { XTM_ONE_SHOT = 1, XTM_PERIODIC = 2 };
constexpr std::uint32_t XTM_MSG_URGENT = 0x800;  // mode bit: expiry message to the front of the queue

enum timer_state : std::uint32_t { timer_state_free = 0, timer_state_created = 1, timer_state_running = 2 };

constexpr unsigned XTM_STAT_CLASSES = 5;  // four lateness classes and "later"

struct timer {
  std::uint32_t timer_id;     // index * 65536 + pluscode
  std::uint16_t next_id;      // free-list link, 0xFFFF at the end
  T_timer_function callback;  // null in a free entry
  T_timer_mode mode;          // XTM_ONE_SHOT, XTM_PERIODIC
  std::uint64_t expire_time;  // on the scale of xtm_gettime_ll
  std::uint32_t interval;     // time-out of the last start, milliseconds
  timer_state state;
  std::uint32_t max_delta;             // largest lateness seen, milliseconds
  std::uint32_t corrected_timestamp;   // periodic re-basings after falling a period behind
  std::int32_t suspended;              // expires and is re-armed, callback not called
  std::int32_t trace;
  kword user_context;
  char name[5];
  std::uint32_t stats[XTM_STAT_CLASSES];  // lateness histogram
  timer* prev;
  timer* next;
};

enum messagetimer_state : std::uint32_t {
  msg_timer_free = 0,
  msg_timer_running = 1,
  msg_timer_elapsed = 2,  // expired, message sent and not yet received
  msg_timer_stopped = 3   // stopped after expiry, message still on its way
};

struct msgtimer {
  std::uint32_t state;
  std::uint32_t queue;
  kword user_data;
  std::uint32_t timer_id;
  std::uint32_t owner;   // the task that may stop it, 0 for any
  std::uint32_t urgent;
};

extern timer* timer_ctxt;
extern msgtimer* msgtimer_ctxt;
extern std::uint16_t timer_ctxt_size;
extern std::uint32_t timer_in_use;
extern std::uint32_t callback_timer_task;   // "ti00"
extern std::uint32_t msg_timer_task;        // "ti01"
extern std::uint32_t callback_invocations;
extern std::uint32_t msgtimer_invocations;
extern std::uint64_t init_time;
extern std::uint32_t stat_values[4];        // upper bounds of the lateness classes

std::uint32_t xapi_callbacktimer_init(std::uint32_t count);

std::uint32_t xtm_createtimer(const char* name, T_timer_mode mode, T_timer_function function, kword ctxt,
                              std::uint32_t* tmid);
std::uint32_t xtm_starttimer(std::uint32_t tmid, std::uint32_t timeout);
std::uint32_t xtm_stoptimer(std::uint32_t tmid);
std::uint32_t xtm_deletetimer(std::uint32_t tmid);
std::uint32_t xtm_changetimer(std::uint32_t tmid, T_timer_function function, kword ctxt);
std::uint32_t xtm_suspend(std::uint32_t tmid);
std::uint32_t xtm_resume(std::uint32_t tmid);
std::uint32_t xtm_trace(std::uint32_t tmid, std::int32_t on);
std::uint32_t xtm_ident(const char* name, std::uint32_t* tmid);
std::uint32_t xtm_istimervalid(std::uint32_t tmid);
std::uint32_t xtm_timerstatus(std::uint32_t* available, std::uint32_t* used);
std::uint32_t lookup_timer(std::uint32_t id, timer** entry);
bool xapi_isTimerTask(std::uint32_t taskid);

// owner_ctrl 3: only the starting task may stop it.
std::uint32_t xtm_startmsgtimer(std::uint32_t qid, std::uint32_t mode, std::uint32_t timeout, kword user_data,
                                std::uint32_t owner_ctrl, std::uint32_t* tmid_out);
std::uint32_t xtm_stopmsgtimer(std::uint32_t tmid);
void msg_timer_callback(kword idx);
// Called by xq_receive for an expiry message: 1 delivers it, 0 swallows it.
std::uint32_t msg_timer_message_received(std::uint32_t tmid);

#endif
