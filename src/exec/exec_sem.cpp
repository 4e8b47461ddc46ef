// Semaphore manager: counting semaphores and binary ones, which are nesting
// mutexes with a holder.
#include "exec/exec_internal.h"

namespace {

// Each semaphore is one record in table. get() and _Semaphore_wait_queue cast an Objects_Control*
// straight to this type, so they depend on Object being the first member.
struct Semaphore_Control {
  Objects_Control Object;
  rtems_attribute attributes;
  Thread_queue_Control Wait_queue;
  // Binary semaphores leave this at 0. exec_semaphore_info reports their availability from holder
  // instead, as 1 when free and 0 when held.
  std::uint32_t count;          // counting semaphores
  rtems_id holder;              // binary semaphores: 0 when free (an id, so a
                                // deleted holder's reused slot does not inherit it)
  std::uint32_t nest_count;
};

// Object table descriptor for semaphores. exec_semaphore_slot accepts indices 1..maximum only, and
// table is sized to match in _Semaphore_Manager_initialization.
Objects_Information information;
Semaphore_Control* table = nullptr;

// Slot callback given to _Objects_Initialize_information; it maps an index to the Objects_Control
// embedded in table[index].
Objects_Control* slot(std::uint32_t index) { return &table[index].Object; }

// Every caller treats a null result as RTEMS_INVALID_ID.
Semaphore_Control* get(rtems_id id) {
  return reinterpret_cast<Semaphore_Control*>(_Objects_Get(&information, id));
}

bool is_binary(const Semaphore_Control* s) { return (s->attributes & RTEMS_BINARY_SEMAPHORE) != 0; }

// Takes a unit at once when one is free (or the holder nests); false otherwise.
bool seize(Semaphore_Control* s, Thread_Control* executing) {
  // Counting case: take a unit only when one is left. For example, count 2 becomes 1 and the call
  // returns true; at count 0 it returns false and nothing changes.
  if (!is_binary(s)) {
    if (s->count == 0) return false;
    --s->count;
    return true;
  }
  // A free binary semaphore records the caller's id as holder, with nest_count starting at 1.
  if (s->holder == 0) {
    s->holder = executing->Object.id;
    s->nest_count = 1;
    return true;
  }
  // Only the holder can nest. Two obtains by the same task leave nest_count at 2, and two releases
  // are then needed to free it.
  if (s->holder != executing->Object.id) return false;
  ++s->nest_count;
  return true;
}

}  // namespace

// Allocates maximum + 1 records. The () value-initialises them, so every holder starts at 0, which
// means free.
void _Semaphore_Manager_initialization(std::uint32_t maximum) {
  table = new Semaphore_Control[maximum + 1]();
  _Objects_Initialize_information(&information, EXEC_CLASS_SEMAPHORE, maximum, slot);
}

// Gives _Object_wait_queue a semaphore's wait queue when it has only the generic object pointer.
Thread_queue_Control* _Semaphore_wait_queue(Objects_Control* object) {
  return &reinterpret_cast<Semaphore_Control*>(object)->Wait_queue;
}

// Arguments are checked before the critical section is entered. For a binary semaphore, count 1
// means created free and count 0 means created held; counts above 1 are rejected.
rtems_status_code rtems_semaphore_create(rtems_name name, std::uint32_t count,
                                         rtems_attribute attribute_set, rtems_id* id) {
  if (id == nullptr) return RTEMS_INVALID_ADDRESS;
  if (name == 0) return RTEMS_INVALID_NAME;
  if (attribute_set & RTEMS_GLOBAL) return RTEMS_MP_NOT_CONFIGURED;
  if ((attribute_set & RTEMS_BINARY_SEMAPHORE) && count > 1) return RTEMS_INVALID_NUMBER;
  Exec_critical cs;
  Semaphore_Control* s = reinterpret_cast<Semaphore_Control*>(_Objects_Allocate(&information, name));
  if (s == nullptr) return RTEMS_TOO_MANY;
  s->attributes = attribute_set;
  _Thread_queue_Initialize(&s->Wait_queue, attribute_set, EXEC_STATE_WAITING_FOR_SEMAPHORE);
  s->count = is_binary(s) ? 0 : count;
  s->holder = 0;
  s->nest_count = 0;
  // For example, a binary semaphore with count 0 created by a running task leaves that task as
  // holder with nest_count 1. With no executing thread it stays free even though count is 0.
  if (is_binary(s) && count == 0 && _Thread_Executing != nullptr) seize(s, _Thread_Executing);
  *id = s->Object.id;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_semaphore_ident(rtems_name name, std::uint32_t node, rtems_id* id) {
  return _Objects_Name_to_id(&information, name, node, id);
}

// A held binary semaphore cannot be deleted. Otherwise every waiter is flushed with
// RTEMS_OBJECT_WAS_DELETED before the slot is freed, so no task stays queued on a freed object.
rtems_status_code rtems_semaphore_delete(rtems_id id) {
  Exec_critical cs;
  Semaphore_Control* s = get(id);
  if (s == nullptr) return RTEMS_INVALID_ID;
  if (is_binary(s) && s->holder != 0) return RTEMS_RESOURCE_IN_USE;
  _Thread_queue_Flush(&s->Wait_queue, RTEMS_OBJECT_WAS_DELETED);
  _Objects_Free(&information, &s->Object);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_semaphore_obtain(rtems_id id, rtems_option option_set, rtems_interval timeout) {
  const bool cannot_block = _Thread_Cannot_block();
  Thread_Control* executing = _Thread_Executing;
  {
    Exec_critical cs;
    Semaphore_Control* s = get(id);
    if (s == nullptr) return RTEMS_INVALID_ID;
    if (seize(s, executing)) return RTEMS_SUCCESSFUL;
    // RTEMS_NO_WAIT is tested before the blocking check, so a no-wait obtain that fails from a
    // context that cannot block returns RTEMS_UNSATISFIED rather than RTEMS_CALLED_FROM_ISR.
    if (option_set & RTEMS_NO_WAIT) return RTEMS_UNSATISFIED;
    if (cannot_block) return RTEMS_CALLED_FROM_ISR;
    // The critical section closes at the next brace. The status returned afterwards is whatever
    // was left in the caller's Wait.return_code by the code that ended the wait.
    _Thread_queue_Enqueue(&s->Wait_queue, id, timeout);
  }
  return executing->Wait.return_code;
}

rtems_status_code rtems_semaphore_release(rtems_id id) {
  Exec_critical cs;
  Semaphore_Control* s = get(id);
  if (s == nullptr) return RTEMS_INVALID_ID;
  if (!is_binary(s)) {
    // A released unit goes straight to the first waiter when there is one. The count rises only
    // when nobody waits.
    if (_Thread_queue_Dequeue(&s->Wait_queue) == nullptr) ++s->count;
    return RTEMS_SUCCESSFUL;
  }
  // Only the holding task may release a binary semaphore; any other caller gets
  // RTEMS_NOT_OWNER_OF_RESOURCE.
  if (s->holder != _Thread_Executing->Object.id) return RTEMS_NOT_OWNER_OF_RESOURCE;
  // Nested obtains unwind one at a time. With nest_count 2, the first release returns here and
  // leaves 1.
  if (--s->nest_count != 0) return RTEMS_SUCCESSFUL;
  Thread_Control* next = _Thread_queue_Dequeue(&s->Wait_queue);
  // Ownership passes directly to the first waiter with nest_count 1, so the semaphore never
  // appears free between the two holders.
  s->holder = next != nullptr ? next->Object.id : 0;
  s->nest_count = next != nullptr ? 1 : 0;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code exec_semaphore_info(rtems_id id, Exec_semaphore_info* info) {
  // Reads fields without entering a critical section. A null info pointer is reported as
  // RTEMS_INVALID_ID.
  Semaphore_Control* s = get(id);
  if (s == nullptr || info == nullptr) return RTEMS_INVALID_ID;
  *info = {s->Object.id,
           s->Object.name,
           s->attributes,
           is_binary(s) ? (s->holder == 0 ? 1u : 0u) : s->count,
           s->holder,
           s->nest_count,
           _Thread_queue_Count(&s->Wait_queue)};
  return RTEMS_SUCCESSFUL;
}

bool exec_semaphore_slot(std::uint32_t index, Exec_semaphore_info* info) {
  // Index 0, an index above maximum and an empty slot all return false. An occupied slot is
  // resolved through its id, so the same id checks apply.
  if (index == 0 || index > information.maximum || information.local_table[index] == nullptr) return false;
  return exec_semaphore_info(information.local_table[index]->id, info) == RTEMS_SUCCESSFUL;
}
