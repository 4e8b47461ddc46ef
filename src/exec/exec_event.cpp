// Event and signal managers: 32 event bits per task; asynchronous signals
// run by the task's handler at a dispatch point while 0x400 is clear.
#include "exec/exec_internal.h"

namespace {

// The awaited events that the pending ones satisfy; 0 when not satisfied.
rtems_event_set satisfied(rtems_event_set pending, rtems_event_set condition, rtems_option option) {
  // Example: pending 0x6 and condition 0x3 seize 0x2, which EVENT_ANY accepts but "all" refuses,
  // since 0x2 is not the whole condition.
  const rtems_event_set seized = pending & condition;
  if (seized == 0) return 0;
  return (option & RTEMS_EVENT_ANY) || seized == condition ? seized : 0;
}

}  // namespace

rtems_status_code rtems_event_send(rtems_id id, rtems_event_set event_in) {
  Exec_critical cs;
  Thread_Control* t = _Thread_Get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  // Events pile up even when the task is not waiting; a later receive finds them.
  t->pending_events |= event_in;
  if (t->current_state & EXEC_STATE_WAITING_FOR_EVENT) {
    const rtems_event_set seized = satisfied(t->pending_events, t->Wait.event_condition, t->Wait.option);
    if (seized != 0) {
      // Only the seized bits are cleared; they go out through the event_out pointer the waiting
      // receive stored, before the task is readied.
      t->pending_events &= ~seized;
      *static_cast<rtems_event_set*>(t->Wait.return_argument) = seized;
      _Thread_Unblock(t, RTEMS_SUCCESSFUL, false);
    }
  }
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_event_receive(rtems_event_set event_in, rtems_option option_set,
                                      rtems_interval ticks, rtems_event_set* event_out) {
  if (event_out == nullptr) return RTEMS_INVALID_ADDRESS;
  Thread_Control* executing = _Thread_Executing;
  if (event_in == 0) {
    *event_out = executing->pending_events;
    return RTEMS_SUCCESSFUL;
  }
  // Read before the critical section, whose constructor raises the dispatch disable level and
  // would make this check always true.
  const bool cannot_block = _Thread_Cannot_block();
  {
    Exec_critical cs;
    const rtems_event_set seized = satisfied(executing->pending_events, event_in, option_set);
    if (seized != 0) {
      executing->pending_events &= ~seized;
      *event_out = seized;
      return RTEMS_SUCCESSFUL;
    }
    if (option_set & RTEMS_NO_WAIT) {
      *event_out = executing->pending_events & event_in;
      return RTEMS_UNSATISFIED;
    }
    if (cannot_block) return RTEMS_CALLED_FROM_ISR;
    executing->Wait.event_condition = event_in;
    executing->Wait.option = option_set;
    executing->Wait.return_argument = event_out;
    _Thread_Block_executing(EXEC_STATE_WAITING_FOR_EVENT, 0, ticks);
  }
  // Read after the critical section has ended; _Thread_Unblock stores the code when the wait ends.
  return executing->Wait.return_code;
}

rtems_status_code rtems_signal_catch(rtems_asr_entry asr_handler, rtems_mode mode_set) {
  Exec_critical cs;
  Thread_Control* executing = _Thread_Executing;
  executing->asr_handler = asr_handler;
  executing->asr_mode_set = mode_set;
  if (asr_handler == nullptr) executing->signals_pending = 0;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_signal_send(rtems_id id, rtems_signal_set signal_set) {
  if (signal_set == 0) return RTEMS_INVALID_NUMBER;
  Exec_critical cs;
  Thread_Control* t = _Thread_Get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  if (t->asr_handler == nullptr) return RTEMS_NOT_DEFINED;
  t->signals_pending |= signal_set;
  // Only the running task with signals enabled is flagged at once; for other targets the signals
  // just stay pending.
  if (t == _Thread_Executing && (t->modes & RTEMS_NO_ASR) == 0) _ISR_Signals_to_thread_executing = true;
  return RTEMS_SUCCESSFUL;
}
