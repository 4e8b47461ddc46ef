// Task manager: create, start, restart, delete, suspend, resume, priority,
// mode, ident, notepads, delays.
#include <new>

#include "exec/exec_internal.h"

// Object table descriptor for tasks, shared with exec_show.cpp for slot and count queries.
Objects_Information _Thread_Information;
// Bytes still available for charged stacks. rtems_task_create charges the allocated size, and
// free_stack_and_context returns exactly what was charged.
std::size_t _Stack_budget_free = 0;

namespace {

Thread_Control* thread_table = nullptr;
// The idle task's control block is separate from thread_table. rtems_task_delete refuses it
// through is_idle.
Thread_Control idle_tcb;
constexpr rtems_task_priority IDLE_PRIORITY = 255;
// The usable stack starts above the checker's pattern at area + 8.
constexpr std::size_t STACK_RESERVED_LOW = 16;

Objects_Control* thread_slot(std::uint32_t index) { return &thread_table[index].Object; }

// Collapses any nonzero interrupt level into the single RTEMS_INTERRUPT_MASK bit. For example,
// level 3 gives the bit and level 0 gives 0.
rtems_mode level_bit(std::uint32_t level) { return level != 0 ? RTEMS_INTERRUPT_MASK : 0; }

// Priority 0 and anything above RTEMS_MAXIMUM_PRIORITY are rejected.
bool priority_valid(rtems_task_priority p) { return p >= 1 && p <= RTEMS_MAXIMUM_PRIORITY; }

// Each field is reset after it is freed, so a second call frees nothing and returns nothing to the
// budget. This lets every failure path in thread_initialize call it whether or not a context
// exists yet.
void free_stack_and_context(Thread_Control* t) {
  if (t->Registers != nullptr) _Port->context_free(t->Registers);
  if (t->Stack.area != nullptr) _Port->stack_free(t->Stack.area, t->Stack.size);
  _Stack_budget_free += t->stack_charged;
  t->Registers = nullptr;
  t->Stack = {0, nullptr};
  t->stack_charged = 0;
}

// Control block fields, stack and context of a new (dormant) task.
rtems_status_code thread_initialize(Thread_Control* t, rtems_task_priority priority,
                                    std::size_t stack_size, rtems_mode modes,
                                    rtems_attribute attributes, bool charged) {
  // id and name are saved because the next line wipes the whole control block.
  const rtems_id id = t->Object.id;
  const rtems_name name = t->Object.name;
  *t = Thread_Control{};
  t->Object = {id, name};
  std::size_t actual = 0;
  // Budget checks use actual, the size the port really allocated, which need not equal stack_size.
  void* area = _Port->stack_allocate(stack_size, &actual);
  if (area == nullptr) return RTEMS_UNSATISFIED;
  t->Stack = {actual, area};
  if (charged) {
    // For example, with 4096 bytes left and actual 8192, the stack is freed and the call fails.
    // Since stack_charged is still 0 at that point, the budget stays at 4096.
    if (actual > _Stack_budget_free) {
      free_stack_and_context(t);
      return RTEMS_UNSATISFIED;
    }
    _Stack_budget_free -= actual;
    t->stack_charged = actual;
  }
  t->Registers = _Port->context_allocate();
  if (t->Registers == nullptr) {
    free_stack_and_context(t);
    return RTEMS_UNSATISFIED;
  }
  t->current_state = EXEC_STATE_DORMANT;
  t->current_priority = t->initial_priority = priority;
  t->initial_modes = modes;
  // The interrupt level is kept only in initial_modes. load_environment applies it through
  // context_initialize.
  t->modes = modes & ~RTEMS_INTERRUPT_MASK;
  t->attributes = attributes;
  _Watchdog_Initialize(&t->Timer, _Thread_Timeout, id, t);
  // If a create extension refuses the task, the stack and context are undone. rtems_task_create
  // then frees the object slot.
  if (!_User_extensions_Thread_create(t)) {
    free_stack_and_context(t);
    return RTEMS_UNSATISFIED;
  }
  return RTEMS_SUCCESSFUL;
}

// A fresh context at the task's initial level, entering the trampoline.
void load_environment(Thread_Control* t) {
  // Called on start, restart and idle creation. It resets the modes and the timeslice budget, then
  // builds the context 16 bytes above the stack area; a 4096-byte stack leaves 4080 for the task.
  t->modes = t->initial_modes & ~RTEMS_INTERRUPT_MASK;
  t->cpu_time_budget = _Thread_Ticks_per_timeslice;
  char* base = static_cast<char*>(t->Stack.area) + STACK_RESERVED_LOW;
  _Port->context_initialize(t->Registers, base, t->Stack.size - STACK_RESERVED_LOW,
                            t->initial_modes & RTEMS_INTERRUPT_MASK, _Thread_Handler);
}

// Off every queue and watchdog, out of the ready chains; state becomes `state`.
void thread_stop(Thread_Control* t, std::uint32_t state) {
  // current_state is overwritten last with exactly state, so other bits are dropped. For example,
  // a suspended task waiting on a semaphore that is restarted ends with only EXEC_STATE_TRANSIENT,
  // and then becomes ready.
  _Thread_Set_state(t, state);
  if (t->Wait.queue != nullptr) _Thread_queue_Extract(t);
  _Watchdog_Remove(&t->Timer);
  t->current_state = state;
}

void idle_entry(rtems_task_argument) {
  _Port->idle_body();
}

}  // namespace

void _Thread_Manager_initialization(const rtems_configuration_table* config) {
  // Task slots run 1..maximum_tasks. The stack budget is the configured work space times
  // EXEC_STACK_SANITIZE_FACTOR.
  thread_table = new Thread_Control[config->maximum_tasks + 1]();
  _Objects_Initialize_information(&_Thread_Information, EXEC_CLASS_TASK, config->maximum_tasks,
                                  thread_slot);
  _Stack_budget_free = config->work_space_size * EXEC_STACK_SANITIZE_FACTOR;
  _Thread_Initialize_scheduler();
}

void _Thread_Create_idle() {
  Thread_Control* t = &idle_tcb;
  t->Object = {_Objects_Build_id(EXEC_CLASS_TASK, 1, 0), rtems_build_name('I', 'D', 'L', 'E')};
  // The idle stack is uncharged, so it never draws on _Stack_budget_free. Failing to build idle is
  // fatal.
  if (thread_initialize(t, IDLE_PRIORITY, 0, 0, 0, false) != RTEMS_SUCCESSFUL)
    rtems_fatal_error_occurred(RTEMS_UNSATISFIED);
  t->is_idle = true;
  t->entry_point = idle_entry;
  load_environment(t);
  _Thread_Idle = t;
  // Idle is made ready directly; it never goes through rtems_task_start.
  _Thread_Clear_state(t, EXEC_STATE_DORMANT);
  _User_extensions_Thread_start(t);
}

void _Thread_Create_initialization_tasks(const rtems_configuration_table* config) {
  // Each table entry is created and started in order, with is_init_task set in between. The first
  // failure is fatal and carries that call's status.
  for (std::uint32_t i = 0; i < config->number_of_initialization_tasks; ++i) {
    const rtems_initialization_tasks_table& init = config->User_initialization_tasks_table[i];
    rtems_id id = 0;
    rtems_status_code status = rtems_task_create(init.name, init.initial_priority, init.stack_size,
                                                 init.mode_set, init.attribute_set, &id);
    if (status == RTEMS_SUCCESSFUL) {
      _Thread_Get(id)->is_init_task = true;
      status = rtems_task_start(id, init.entry_point, init.argument);
    }
    if (status != RTEMS_SUCCESSFUL) rtems_fatal_error_occurred(status);
  }
}

rtems_status_code rtems_task_create(rtems_name name, rtems_task_priority initial_priority,
                                    std::size_t stack_size, rtems_mode initial_modes,
                                    rtems_attribute attribute_set, rtems_id* id) {
  // Arguments are checked before the object slot is allocated. A failed initialization frees the
  // slot again, so *id is written only on success.
  if (id == nullptr) return RTEMS_INVALID_ADDRESS;
  if (name == 0) return RTEMS_INVALID_NAME;
  if (!priority_valid(initial_priority)) return RTEMS_INVALID_PRIORITY;
  if (attribute_set & RTEMS_GLOBAL) return RTEMS_MP_NOT_CONFIGURED;
  Exec_critical cs;
  Objects_Control* object = _Objects_Allocate(&_Thread_Information, name);
  if (object == nullptr) return RTEMS_TOO_MANY;
  Thread_Control* t = reinterpret_cast<Thread_Control*>(object);
  const rtems_status_code status =
      thread_initialize(t, initial_priority, stack_size, initial_modes, attribute_set, true);
  if (status != RTEMS_SUCCESSFUL) {
    _Objects_Free(&_Thread_Information, object);
    return status;
  }
  *id = object->id;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_task_start(rtems_id id, rtems_task_entry entry_point,
                                   rtems_task_argument argument) {
  if (entry_point == nullptr) return RTEMS_INVALID_ADDRESS;
  Exec_critical cs;
  Thread_Control* t = _Thread_Get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  // Only a dormant task can be started, which means a task that was created but not yet started.
  if ((t->current_state & EXEC_STATE_DORMANT) == 0) return RTEMS_INCORRECT_STATE;
  t->entry_point = entry_point;
  t->argument = argument;
  load_environment(t);
  _Thread_Clear_state(t, EXEC_STATE_DORMANT);
  _User_extensions_Thread_start(t);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_task_restart(rtems_id id, rtems_task_argument argument) {
  Exec_critical cs;
  Thread_Control* t = _Thread_Get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  // Restart requires a task that has been started. Holding it in EXEC_STATE_TRANSIENT keeps it off
  // every queue while its priority, events, signals and ASR are reset.
  if (t->current_state & EXEC_STATE_DORMANT) return RTEMS_INCORRECT_STATE;
  thread_stop(t, EXEC_STATE_TRANSIENT);
  t->current_priority = t->initial_priority;
  t->pending_events = 0;
  t->signals_pending = 0;
  t->asr_handler = nullptr;
  t->asr_mode_set = 0;
  t->argument = argument;
  _User_extensions_Thread_restart(t);
  _Thread_Clear_state(t, EXEC_STATE_TRANSIENT);
  // Restarting itself rebuilds the context on the very stack it runs on; the
  // old frames are abandoned, nothing above this point returns.
  load_environment(t);
  if (t == _Thread_Executing) _Thread_Restart_self(t);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_task_delete(rtems_id id) {
  Exec_critical cs;
  Thread_Control* t = _Thread_Get(id);
  if (t == nullptr || t->is_idle) return RTEMS_INVALID_ID;
  // Delete extensions run while the task is still intact. Closing the object makes its id stop
  // resolving before anything is freed.
  _User_extensions_Thread_delete(t);
  thread_stop(t, EXEC_STATE_DORMANT);
  _Objects_Close(&_Thread_Information, &t->Object);
  // A task deleting itself is switched away before its own stack and context are freed. Its slot
  // index is released last.
  if (t == _Thread_Executing) _Thread_Switch_away_dying(t);
  free_stack_and_context(t);
  _Objects_Release(&_Thread_Information, _Objects_Index(t->Object.id));
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_task_suspend(rtems_id id) {
  Exec_critical cs;
  Thread_Control* t = _Thread_Get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  // Suspending twice fails with RTEMS_ALREADY_SUSPENDED, and resume succeeds only on a suspended
  // task.
  if (t->current_state & EXEC_STATE_SUSPENDED) return RTEMS_ALREADY_SUSPENDED;
  _Thread_Set_state(t, EXEC_STATE_SUSPENDED);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_task_resume(rtems_id id) {
  Exec_critical cs;
  Thread_Control* t = _Thread_Get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  if ((t->current_state & EXEC_STATE_SUSPENDED) == 0) return RTEMS_INCORRECT_STATE;
  _Thread_Clear_state(t, EXEC_STATE_SUSPENDED);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_task_is_suspended(rtems_id id) {
  Thread_Control* t = _Thread_Get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  // RTEMS_ALREADY_SUSPENDED here is the "yes" answer rather than an error. No critical section is
  // entered.
  return (t->current_state & EXEC_STATE_SUSPENDED) ? RTEMS_ALREADY_SUSPENDED : RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_task_set_priority(rtems_id id, rtems_task_priority new_priority,
                                          rtems_task_priority* old_priority) {
  // RTEMS_CURRENT_PRIORITY only reads. The old priority is stored before any change either way.
  if (new_priority != RTEMS_CURRENT_PRIORITY && !priority_valid(new_priority))
    return RTEMS_INVALID_PRIORITY;
  if (old_priority == nullptr) return RTEMS_INVALID_ADDRESS;
  Exec_critical cs;
  Thread_Control* t = _Thread_Get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  *old_priority = t->current_priority;
  if (new_priority != RTEMS_CURRENT_PRIORITY) _Thread_Change_priority(t, new_priority);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_task_mode(rtems_mode mode_set, rtems_mode mask, rtems_mode* previous_mode_set) {
  if (previous_mode_set == nullptr) return RTEMS_INVALID_ADDRESS;
  Thread_Control* executing = _Thread_Executing;
  *previous_mode_set = executing->modes | level_bit(_Port->isr_get_level());
  Exec_critical cs;
  constexpr rtems_mode flag_bits = RTEMS_NO_PREEMPT | RTEMS_TIMESLICE | RTEMS_NO_ASR;
  // Only the flag bits selected by mask change. For example, mask RTEMS_NO_PREEMPT with mode_set 0
  // re-enables preemption, and a switch is then flagged if another task is heir.
  const rtems_mode changed = mask & flag_bits;
  executing->modes = (executing->modes & ~changed) | (mode_set & changed);
  // The new interrupt level becomes the critical section's saved level rather than being set
  // directly.
  if (mask & RTEMS_INTERRUPT_MASK) cs.set_saved_level(mode_set & RTEMS_INTERRUPT_MASK);
  if ((executing->modes & RTEMS_NO_PREEMPT) == 0 && _Thread_Heir != executing)
    _Context_Switch_necessary = true;
  // Re-enabling ASR while signals are pending flags them for delivery to the running task.
  if ((executing->modes & RTEMS_NO_ASR) == 0 && executing->signals_pending != 0)
    _ISR_Signals_to_thread_executing = true;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_task_ident(rtems_name name, std::uint32_t node, rtems_id* id) {
  if (id == nullptr) return RTEMS_INVALID_ADDRESS;
  // Name 0 returns the caller's own id.
  if (name == 0) {
    *id = _Thread_Executing->Object.id;
    return RTEMS_SUCCESSFUL;
  }
  return _Objects_Name_to_id(&_Thread_Information, name, node, id);
}

// Notepads of the running task are read and written without entering the
// executive: they are the layers' fast per-task registers.
rtems_status_code rtems_task_get_note(rtems_id id, std::uint32_t notepad, kword* note) {
  if (notepad >= RTEMS_NOTEPAD_COUNT) return RTEMS_INVALID_NUMBER;
  if (note == nullptr) return RTEMS_INVALID_ADDRESS;
  Thread_Control* t = _Thread_Get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  *note = t->Notepads[notepad];
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_task_set_note(rtems_id id, std::uint32_t notepad, kword note) {
  // Unlike get_note, there is no output pointer to check, only the notepad range.
  if (notepad >= RTEMS_NOTEPAD_COUNT) return RTEMS_INVALID_NUMBER;
  Thread_Control* t = _Thread_Get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  t->Notepads[notepad] = note;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_task_wake_after(rtems_interval ticks) {
  if (_Thread_Cannot_block()) return RTEMS_CALLED_FROM_ISR;
  Exec_critical cs;
  // Zero ticks only yields the processor. Any other value blocks the caller in EXEC_STATE_DELAYING
  // for that many ticks.
  if (ticks == 0)
    _Thread_Yield_processor();
  else
    _Thread_Block_executing(EXEC_STATE_DELAYING, 0, ticks);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_task_wake_when(const rtems_time_of_day* time_buffer) {
  if (time_buffer == nullptr) return RTEMS_INVALID_ADDRESS;
  if (_Thread_Cannot_block()) return RTEMS_CALLED_FROM_ISR;
  Exec_critical cs;
  rtems_interval seconds = 0;
  // Converts the requested time of day into seconds from now; the conversion's error status is
  // returned unchanged.
  const rtems_status_code status = _TOD_Seconds_until(time_buffer, &seconds);
  if (status != RTEMS_SUCCESSFUL) return status;
  Thread_Control* executing = _Thread_Executing;
  // Wait.id is cleared so views report no awaited object. The timer is armed before the state is
  // set.
  executing->Wait.id = 0;
  _Watchdog_Insert_seconds(&executing->Timer, seconds);
  _Thread_Set_state(executing, EXEC_STATE_WAITING_FOR_TIME);
  return RTEMS_SUCCESSFUL;
}
