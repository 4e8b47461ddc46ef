// Read-only views of the executive's objects.
#include "exec/exec_internal.h"

namespace {

Thread_Control* task_in_slot(std::uint32_t index) {
  // Valid slots are 1..maximum. An empty slot yields the null entry from local_table.
  if (index == 0 || index > _Thread_Information.maximum) return nullptr;
  return reinterpret_cast<Thread_Control*>(_Thread_Information.local_table[index]);
}

// Not blocked gives 0. Blocked with no armed timer (Timer.chain null) gives -1, meaning no
// time-out. Otherwise the watchdog's remaining ticks are returned.
std::int32_t remaining_ticks(const Thread_Control* t) {
  if ((t->current_state & STATES_BLOCKED) == 0) return 0;
  if (t->Timer.chain == nullptr) return -1;
  return static_cast<std::int32_t>(_Watchdog_Remaining_ticks(&t->Timer));
}

}  // namespace

std::uint32_t exec_task_table_size() { return _Thread_Information.maximum; }

bool exec_task_slot(std::uint32_t index, Exec_task_info* info) {
  const Thread_Control* t = task_in_slot(index);
  // Returns false both for an empty slot and for a failed fill.
  return t != nullptr && exec_tcb_info(t, info) == RTEMS_SUCCESSFUL;
}

rtems_status_code exec_task_info(rtems_id id, Exec_task_info* info) {
  const Thread_Control* t = _Thread_Get(id);
  if (t == nullptr) return RTEMS_INVALID_ID;
  return exec_tcb_info(t, info);
}

rtems_status_code exec_tcb_info(const Thread_Control* t, Exec_task_info* info) {
  // info is zeroed first, so fields left unset, such as the saved registers when there is no
  // context, read as 0.
  if (t == nullptr || info == nullptr) return RTEMS_INVALID_ADDRESS;
  const bool executing = t == _Thread_Executing;
  *info = Exec_task_info{};
  info->id = t->Object.id;
  info->name = t->Object.name;
  info->state = t->current_state;
  info->current_priority = t->current_priority;
  info->initial_priority = t->initial_priority;
  // Stored modes never carry the interrupt-mask bit. For the running task, the bit is added when
  // the current hardware level is nonzero; other tasks report only their stored bits.
  info->modes = t->modes | (executing && _Port->isr_get_level() != 0 ? RTEMS_INTERRUPT_MASK : 0);
  info->initial_modes = t->initial_modes;
  info->attributes = t->attributes;
  info->wait_id = t->Wait.id;
  info->events_pending = t->pending_events;
  // Shows the awaited event condition only while the task is in EXEC_STATE_WAITING_FOR_EVENT;
  // otherwise it is 0.
  info->events_awaited = (t->current_state & EXEC_STATE_WAITING_FOR_EVENT) ? t->Wait.event_condition : 0;
  info->remaining_ticks = remaining_ticks(t);
  for (int i = 0; i < RTEMS_NOTEPAD_COUNT; ++i) info->notepads[i] = t->Notepads[i];
  info->stack_area = t->Stack.area;
  info->stack_size = t->Stack.size;
  // A task without a context, for example after its context has been freed, keeps saved_sp,
  // saved_ip and saved_fp at 0.
  if (t->Registers != nullptr)
    _Port->context_registers(t->Registers, &info->saved_sp, &info->saved_ip, &info->saved_fp);
  info->is_executing = executing;
  // Casting away const here lets the caller use the pointer with non-const accessors such as
  // exec_task_context.
  info->tcb = const_cast<Thread_Control*>(t);
  return RTEMS_SUCCESSFUL;
}

Context_Control* exec_task_context(Thread_Control* tcb) { return tcb != nullptr ? tcb->Registers : nullptr; }

rtems_id exec_task_id(const Thread_Control* tcb) { return tcb != nullptr ? tcb->Object.id : 0; }

rtems_name exec_task_name(const Thread_Control* tcb) { return tcb != nullptr ? tcb->Object.name : 0; }

kword exec_task_notepad(const Thread_Control* tcb, std::uint32_t notepad) {
  // An out-of-range notepad or a null tcb reads as 0 rather than failing.
  return tcb != nullptr && notepad < RTEMS_NOTEPAD_COUNT ? tcb->Notepads[notepad] : 0;
}

void exec_task_stack(const Thread_Control* tcb, void** area, std::size_t* size) {
  *area = tcb != nullptr ? tcb->Stack.area : nullptr;
  *size = tcb != nullptr ? tcb->Stack.size : 0;
}

// Counts occupied slots of the task table.
std::uint32_t exec_task_count() { return _Thread_Information.in_use; }

std::size_t exec_stack_budget_free() { return _Stack_budget_free; }

Thread_Control* exec_find_task(rtems_name name) {
  const rtems_id id = exec_find_object(name, EXEC_CLASS_TASK);
  return id != 0 ? _Thread_Get(id) : nullptr;
}

rtems_id exec_find_object(rtems_name name, Exec_object_class cls) {
  // Returns 0 for an unknown class, for name 0 and for a failed lookup. Because 0 doubles as "not
  // found", callers such as exec_find_task test for it.
  Objects_Information* info = _Objects_Information_for(cls);
  rtems_id id = 0;
  if (info == nullptr || name == 0) return 0;
  return _Objects_Name_to_id(info, name, RTEMS_SEARCH_ALL_NODES, &id) == RTEMS_SUCCESSFUL ? id : 0;
}

std::uint32_t exec_object_table_size(Exec_object_class cls) {
  const Objects_Information* info = _Objects_Information_for(cls);
  return info != nullptr ? info->maximum : 0;
}

Thread_queue_Control* _Object_wait_queue(rtems_id id) {
  // The class is decoded from the id itself. The object must still exist, and only semaphores,
  // queues and regions have a wait queue; every other class yields nullptr.
  const Exec_object_class cls = static_cast<Exec_object_class>(_Objects_Class(id));
  Objects_Information* info = _Objects_Information_for(cls);
  Objects_Control* object = info != nullptr ? _Objects_Get(info, id) : nullptr;
  if (object == nullptr) return nullptr;
  switch (cls) {
    case EXEC_CLASS_SEMAPHORE: return _Semaphore_wait_queue(object);
    case EXEC_CLASS_QUEUE: return _Message_queue_wait_queue(object);
    case EXEC_CLASS_REGION: return _Region_wait_queue(object);
    default: return nullptr;
  }
}

std::uint32_t exec_object_waiters(rtems_id id, rtems_id* out, std::uint32_t capacity) {
  Thread_queue_Control* q = _Object_wait_queue(id);
  // Returns how many ids were stored. It returns 0 when the id has no wait queue or out is null.
  return q != nullptr && out != nullptr ? _Thread_queue_Ids(q, out, capacity) : 0;
}
