/*
 * Implements pSOS+ event timers and clock calls on executive timers and the time-of-day clock.
 * Each armed event timer owns a 16-byte record from the "EVTM" partition that holds its events,
 * the arming task and the executive timer, and the executive's callback gets that record in order
 * to send the events. The timer ids returned to callers pack the record number with a per-record
 * generation. That generation is bumped when a record is armed and again when it is released, so
 * armed_record can reject stale ids. ev_timer_attach must run before any timer is armed.
 */
#include <memory>

#include "exec/exec.h"
#include "exec/exec_port.h"
#include "platform/psos/psos.h"
#include "platform/psos/psos_internal.h"

// An event-timer record, one 16-byte buffer of "EVTM".
struct T_ev_timer_info {
  std::uint32_t events;   // the event bits to send
  std::uint32_t taskid;   // the task that armed the timer
  std::uint32_t timerid;  // the executive timer
  // Unused; pads the record to 16 bytes.
  std::uint32_t pad;
};
static_assert(sizeof(T_ev_timer_info) == 16, "EVTM buffers are 16 bytes");
// The generation sits in bits 32 and up, so kword needs 64 bits.
static_assert(sizeof(kword) >= 8, "timer ids carry a 32-bit generation above the record number");

void _internal_evafter_cb(rtems_id id, void* record);
void _internal_evevery_cb(rtems_id id, void* record);

namespace {

// Timer ids name a record and the generation it was armed in, so a stale id
// (a fired one-shot, a cancelled timer) never reaches a record's new owner.
// A record's generation is odd while it is armed.
T_ev_timer_info* ev_records = nullptr;
std::uint32_t ev_record_count = 0;
// One counter per record, zero when attached, and even while the record is free.
std::unique_ptr<std::uint32_t[]> ev_generation;

constexpr unsigned generation_shift = 32;
constexpr kword record_number_mask = 0xFFFFFFFF;

std::uint32_t record_index(const T_ev_timer_info* record) { return std::uint32_t(record - ev_records); }

kword timer_id(const T_ev_timer_info* record) {
  const std::uint32_t index = record_index(record);
  // For example, index 2 armed for the first time has generation 1, which gives the id (1 << 32) |
  // 3; numbers start at 1, so 0 is never a valid id.
  return (kword(ev_generation[index]) << generation_shift) | (index + 1);
}

// The armed record an id names; null for anything else.
T_ev_timer_info* armed_record(kword tmid) {
  const kword number = tmid & record_number_mask;
  // Rejects 0 and any number past the record count before indexing.
  if (number == 0 || number > ev_record_count) return nullptr;
  const std::uint32_t index = std::uint32_t(number - 1);
  const std::uint32_t generation = std::uint32_t(tmid >> generation_shift);
  // A generation that no longer matches, or an even one, means the timer fired, was cancelled or
  // was never armed; after record 2's one-shot fires, its generation is 2 and an id carrying
  // generation 1 is refused.
  if (generation != ev_generation[index] || (generation & 1) == 0) return nullptr;
  return &ev_records[index];
}

void release_record(T_ev_timer_info* record) {
  // Bumped before the buffer is returned, so the record is already marked free by the time another
  // caller can take it.
  ++ev_generation[record_index(record)];
  rtems_partition_return_buffer(ev_timer_partition, record);
}

// What arms the executive timer once the record is filled.
struct Timer_arm {
  rtems_name name;
  rtems_interval ticks;               // fire after
  // When non-null, the timer fires at this time of day and ticks is ignored.
  const rtems_time_of_day* when;      // fire when, instead of after
  rtems_timer_service_routine_entry callback;
};

// tmid is 0 after every failure.
std::uint32_t arm_event_timer(const Timer_arm& arm, std::uint32_t events, kword* tmid) {
  *tmid = 0;
  void* buffer = nullptr;
  rtems_status_code status = rtems_partition_get_buffer(ev_timer_partition, &buffer);
  if (status != RTEMS_SUCCESSFUL) return status;
  T_ev_timer_info* record = static_cast<T_ev_timer_info*>(buffer);
  *record = T_ev_timer_info{events, 0, 0, 0};
  // Name 0 asks for the calling task's own id, so the events go to the task that armed the timer.
  rtems_task_ident(0, RTEMS_SEARCH_ALL_NODES, &record->taskid);
  // Armed before the timer can fire, so the callback always finds it so.
  ++ev_generation[record_index(record)];
  status = rtems_timer_create(arm.name, &record->timerid);
  if (status != RTEMS_SUCCESSFUL) {
    // release_record bumps the generation back to even.
    release_record(record);
    return status;
  }
  const kword id = timer_id(record);
  status = arm.when != nullptr ? rtems_timer_fire_when(record->timerid, arm.when, arm.callback, record)
                               : rtems_timer_fire_after(record->timerid, arm.ticks, arm.callback, record);
  if (status != RTEMS_SUCCESSFUL) {
    // Removes the created timer before releasing the record.
    rtems_timer_delete(record->timerid);
    release_record(record);
    return status;
  }
  *tmid = id;
  return RTEMS_SUCCESSFUL;
}

}  // namespace

void ev_timer_attach(void* area, std::uint32_t count) {
  ev_records = static_cast<T_ev_timer_info*>(area);
  ev_record_count = count;
  ev_generation.reset(new std::uint32_t[count]());
}

// Used by both tm_evafter and tm_evwhen; the record is freed after the events are sent, so its
// tmid stops working.
void _internal_evafter_cb(rtems_id id, void* data) {
  T_ev_timer_info* record = static_cast<T_ev_timer_info*>(data);
  rtems_event_send(record->taskid, record->events);
  release_record(record);
  if (id != 0) rtems_timer_delete(id);
}

void _internal_evevery_cb(rtems_id id, void* data) {
  const T_ev_timer_info* record = static_cast<const T_ev_timer_info*>(data);
  // Reset first so the timer fires again after the next period; the record stays armed until
  // tm_cancel.
  rtems_timer_reset(id);
  rtems_event_send(record->taskid, record->events);
}

std::uint32_t tm_evafter(std::uint32_t ticks, std::uint32_t events, kword* tmid) {
  if (ticks == 0) {
    // With 0 ticks the events go to the calling task at once; no record is used and tmid is 0.
    rtems_event_send(RTEMS_SELF, events);
    *tmid = 0;
    return RTEMS_SUCCESSFUL;
  }
  return arm_event_timer({rtems_build_name('_', 'E', 'V', 'A'), ticks, nullptr, _internal_evafter_cb}, events,
                         tmid);
}

std::uint32_t tm_evevery(std::uint32_t ticks, std::uint32_t events, kword* tmid) {
  // A period of 0 is refused.
  if (ticks == 0) return RTEMS_INVALID_CLOCK;
  return arm_event_timer({rtems_build_name('_', 'E', 'V', 'E'), ticks, nullptr, _internal_evevery_cb}, events,
                         tmid);
}

std::uint32_t tm_evwhen(std::uint32_t date, std::uint32_t time, std::uint32_t ticks, std::uint32_t events,
                        kword* tmid) {
  rtems_time_of_day when;
  _psosdate_to_rtemsdate(date, time, ticks, &when);
  // Uses the one-shot callback, so the record is freed after the timer fires, as with tm_evafter.
  return arm_event_timer({rtems_build_name('_', 'E', 'V', 'W'), 0, &when, _internal_evafter_cb}, events, tmid);
}

std::uint32_t tm_cancel(kword tmid) {
  T_ev_timer_info* record = armed_record(tmid);
  if (record == nullptr) return RTEMS_INVALID_ID;
  // The record is released only after the executive timer is deleted; if the delete fails, the id
  // stays valid.
  rtems_status_code status = rtems_timer_delete(record->timerid);
  if (status == RTEMS_SUCCESSFUL) release_record(record);
  return status;
}

// Time of day.

void _psosdate_to_rtemsdate(std::uint32_t date, std::uint32_t time, std::uint32_t ticks, rtems_time_of_day* tod) {
  // date packs the year in bits 16 to 31, the month in bits 8 to 15 and the day in bits 0 to 7;
  // time packs the hour, minute and second the same way.
  tod->year = date >> 16;
  tod->month = (date >> 8) & 0xFF;
  tod->day = date & 0xFF;
  tod->hour = time >> 16;
  tod->minute = (time >> 8) & 0xFF;
  tod->second = time & 0xFF;
  tod->ticks = ticks;
}

void _rtemsdate_to_psosdate(const rtems_time_of_day* tod, std::uint32_t* date, std::uint32_t* time,
                            std::uint32_t* ticks) {
  *date = tod->year << 16 | tod->month << 8 | tod->day;
  *time = tod->hour << 16 | tod->minute << 8 | tod->second;
  *ticks = tod->ticks;
}

std::uint32_t tm_get(std::uint32_t* date, std::uint32_t* time, std::uint32_t* ticks) {
  rtems_time_of_day tod{};
  rtems_status_code status = rtems_clock_get_tod(&tod);
  // Converts the time even when the clock call failed, in which case it starts from a zeroed tod.
  _rtemsdate_to_psosdate(&tod, date, time, ticks);
  return status;
}

std::uint32_t tm_set(std::uint32_t date, std::uint32_t time, std::uint32_t ticks) {
  rtems_time_of_day tod;
  _psosdate_to_rtemsdate(date, time, ticks, &tod);
  return rtems_clock_set(&tod);
}

std::uint32_t tm_tick() { return rtems_clock_tick(); }

std::uint32_t tm_wkafter(std::uint32_t ticks) { return rtems_task_wake_after(ticks); }

std::uint32_t tm_wkwhen(std::uint32_t date, std::uint32_t time, std::uint32_t ticks) {
  rtems_time_of_day tod;
  _psosdate_to_rtemsdate(date, time, ticks, &tod);
  return rtems_task_wake_when(&tod);
}

// Interrupt entry and exit, fatal errors.

void i_start() {
  // Adds one interrupt nesting level and blocks dispatching until the matching i_return.
  _ISR_Nest_level = _ISR_Nest_level + 1;
  _Thread_Dispatch_disable_level = _Thread_Dispatch_disable_level + 1;
}

void i_return() {
  // The level is read before the decrement, so only the outermost return, where it was 1, may
  // dispatch, and only when a switch or a signal is pending.
  const std::uint32_t level = _Thread_Dispatch_disable_level;
  _ISR_Nest_level = _ISR_Nest_level - 1;
  _Thread_Dispatch_disable_level = level - 1;
  if (level == 1 && (_Context_Switch_necessary || _ISR_Signals_to_thread_executing)) _Thread_Dispatch();
}

// The second argument is ignored.
void k_fatal(std::uint32_t err_code, std::uint32_t) { rtems_fatal_error_occurred(err_code); }
