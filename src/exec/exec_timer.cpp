// Timer manager and clock: timers are watchdogs whose routines run from the
// tick with dispatching held; the tick also drives delays and time slices.
#include "exec/exec_internal.h"

namespace {

enum Timer_Classes { TIMER_DORMANT, TIMER_INTERVAL, TIMER_TIME_OF_DAY };

// Object must stay at offset 0, because pointers from the object manager are cast straight to
// Timer_Control.
struct Timer_Control {
  Objects_Control Object;
  Watchdog_Control Ticker;
  Timer_Classes the_class;
};

Objects_Information information;
Timer_Control* table = nullptr;

Objects_Control* slot(std::uint32_t index) { return &table[index].Object; }

Timer_Control* get(rtems_id id) { return reinterpret_cast<Timer_Control*>(_Objects_Get(&information, id)); }

void time_slice() {
  Thread_Control* executing = _Thread_Executing;
  // Slicing applies only when configured, to a task other than IDLE, with RTEMS_TIMESLICE set and
  // RTEMS_NO_PREEMPT clear, and only while the task is ready.
  if (_Thread_Ticks_per_timeslice == 0 || executing == nullptr || executing->is_idle) return;
  if ((executing->modes & (RTEMS_TIMESLICE | RTEMS_NO_PREEMPT)) != RTEMS_TIMESLICE) return;
  if (!_Thread_Is_ready(executing)) return;
  // The budget counts down to 1, and the tick that finds it at 1 reloads it and rotates. For
  // example, with 5 per slice, four ticks take it from 5 to 1 and the fifth rotates.
  if (executing->cpu_time_budget > 1) {
    --executing->cpu_time_budget;
    return;
  }
  executing->cpu_time_budget = _Thread_Ticks_per_timeslice;
  _Thread_Reset_timeslice();
}

}  // namespace

void _Timer_Manager_initialization(std::uint32_t maximum) {
  // Allocates maximum + 1 value-initialized entries; slot gives the object manager each entry's
  // Object.
  table = new Timer_Control[maximum + 1]();
  _Objects_Initialize_information(&information, EXEC_CLASS_TIMER, maximum, slot);
}

rtems_status_code rtems_timer_create(rtems_name name, rtems_id* id) {
  if (id == nullptr) return RTEMS_INVALID_ADDRESS;
  if (name == 0) return RTEMS_INVALID_NAME;
  Exec_critical cs;
  // The new timer is dormant, with a watchdog that has no routine and is not linked to any chain.
  Timer_Control* t = reinterpret_cast<Timer_Control*>(_Objects_Allocate(&information, name));
  if (t == nullptr) return RTEMS_TOO_MANY;
  t->the_class = TIMER_DORMANT;
  _Watchdog_Initialize(&t->Ticker, nullptr, t->Object.id, nullptr);
  *id = t->Object.id;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_timer_ident(rtems_name name, rtems_id* id) {
  return _Objects_Name_to_id(&information, name, RTEMS_SEARCH_ALL_NODES, id);
}

rtems_status_code rtems_timer_delete(rtems_id id) {
  Exec_critical cs;
  Timer_Control* t = get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  // The pending watchdog is removed before the slot is freed, so it cannot fire for a freed timer.
  _Watchdog_Remove(&t->Ticker);
  _Objects_Free(&information, &t->Object);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_timer_fire_after(rtems_id id, rtems_interval ticks,
                                         rtems_timer_service_routine_entry routine, void* user_data) {
  if (ticks == 0) return RTEMS_INVALID_NUMBER;
  if (routine == nullptr) return RTEMS_INVALID_ADDRESS;
  Exec_critical cs;
  Timer_Control* t = get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  // Any earlier arming is cancelled first, so re-arming replaces rather than duplicates.
  _Watchdog_Remove(&t->Ticker);
  _Watchdog_Initialize(&t->Ticker, routine, id, user_data);
  _Watchdog_Insert_ticks(&t->Ticker, ticks);
  t->the_class = TIMER_INTERVAL;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_timer_fire_when(rtems_id id, const rtems_time_of_day* wall_time,
                                        rtems_timer_service_routine_entry routine, void* user_data) {
  if (routine == nullptr || wall_time == nullptr) return RTEMS_INVALID_ADDRESS;
  Exec_critical cs;
  rtems_interval seconds = 0;
  // The time is checked before the id, so a bad time returns its clock error even when the id is
  // bad too.
  const rtems_status_code status = _TOD_Seconds_until(wall_time, &seconds);
  if (status != RTEMS_SUCCESSFUL) return status;
  Timer_Control* t = get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  _Watchdog_Remove(&t->Ticker);
  _Watchdog_Initialize(&t->Ticker, routine, id, user_data);
  _Watchdog_Insert_seconds(&t->Ticker, seconds);
  t->the_class = TIMER_TIME_OF_DAY;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_timer_reset(rtems_id id) {
  Exec_critical cs;
  Timer_Control* t = get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  // Only interval timers can be re-armed with the ticks they were last armed with; the routine and
  // data are kept.
  if (t->the_class != TIMER_INTERVAL) return RTEMS_NOT_DEFINED;
  _Watchdog_Insert_ticks(&t->Ticker, t->Ticker.initial);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_timer_cancel(rtems_id id) {
  Exec_critical cs;
  Timer_Control* t = get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  // The class is left as it is, so a cancelled interval timer can still be reset.
  _Watchdog_Remove(&t->Ticker);
  return RTEMS_SUCCESSFUL;
}

// ---- Clock --------------------------------------------------------------------------

rtems_status_code rtems_clock_get_tod(rtems_time_of_day* time_buffer) {
  if (time_buffer == nullptr) return RTEMS_INVALID_ADDRESS;
  // Stays RTEMS_NOT_DEFINED until rtems_clock_set succeeds.
  if (!_TOD.is_set) return RTEMS_NOT_DEFINED;
  _TOD_From_seconds(_TOD.seconds, _TOD.ticks, time_buffer);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_clock_set(const rtems_time_of_day* time_buffer) {
  if (time_buffer == nullptr) return RTEMS_INVALID_ADDRESS;
  if (!_TOD_Validate(time_buffer)) return RTEMS_INVALID_CLOCK;
  Exec_critical cs;
  _TOD.seconds = _TOD_To_seconds(time_buffer);
  // The sub-second tick count is taken from the caller too.
  _TOD.ticks = time_buffer->ticks;
  _TOD.is_set = true;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_clock_tick() {
  // Everything runs under Exec_critical, so watchdog routines and slicing act with dispatching
  // held.
  Exec_critical cs;
  // The time of day goes first and may fire seconds watchdogs. Tick watchdogs come next, then the
  // slice accounting.
  _TOD_Tick();
  _Watchdog_Tickle_ticks();
  time_slice();
  return RTEMS_SUCCESSFUL;
}

rtems_interval rtems_clock_get_ticks_since_boot() { return _TOD.ticks_since_boot; }

rtems_interval rtems_clock_get_ticks_per_second() { return _TOD.ticks_per_second; }
