// Read-only views of the executive's objects, for the show layer, the stack
// checker, backtraces and tests. Nothing here changes executive state.
#ifndef KELDO_EXEC_EXEC_SHOW_H
#define KELDO_EXEC_EXEC_SHOW_H

#include <cstddef>
#include <cstdint>

#include "exec/exec.h"
#include "exec/exec_port.h"

// Object classes, as encoded in bits 16..23 of an id.
enum Exec_object_class : std::uint32_t {
  EXEC_CLASS_TASK = 1,
  EXEC_CLASS_QUEUE = 2,
  EXEC_CLASS_SEMAPHORE = 3,
  EXEC_CLASS_REGION = 4,
  EXEC_CLASS_PARTITION = 5,
  EXEC_CLASS_TIMER = 6,
  EXEC_CLASS_EXTENSION = 7
};

// Task states (bit set; 0 = ready).
enum : std::uint32_t {
  EXEC_STATE_READY = 0,
  EXEC_STATE_DORMANT = 0x0001,
  EXEC_STATE_SUSPENDED = 0x0002,
  EXEC_STATE_TRANSIENT = 0x0004,
  EXEC_STATE_DELAYING = 0x0008,
  EXEC_STATE_WAITING_FOR_TIME = 0x0010,
  EXEC_STATE_WAITING_FOR_BUFFER = 0x0020,
  EXEC_STATE_WAITING_FOR_SEGMENT = 0x0040,
  EXEC_STATE_WAITING_FOR_MESSAGE = 0x0080,
  EXEC_STATE_WAITING_FOR_EVENT = 0x0100,
  EXEC_STATE_WAITING_FOR_SEMAPHORE = 0x0200,
  EXEC_STATE_WAITING_FOR_SIGNAL = 0x0400
};

struct Exec_task_info {
  rtems_id id;
  rtems_name name;
  std::uint32_t state;              // EXEC_STATE_* bits
  rtems_task_priority current_priority;
  rtems_task_priority initial_priority;
  rtems_mode modes;                 // current mode bits (0x100, 0x200, 0x400, level)
  rtems_mode initial_modes;
  rtems_attribute attributes;
  rtems_id wait_id;                 // object waited on, 0 if none
  rtems_event_set events_pending;
  rtems_event_set events_awaited;   // while waiting for events
  std::int32_t remaining_ticks;     // -1 without time-out, 0 when not waiting
  kword notepads[RTEMS_NOTEPAD_COUNT];
  void* stack_area;                 // Stack_Control.area
  std::size_t stack_size;           // Stack_Control.size
  kword saved_sp, saved_ip, saved_fp;  // where it last switched out
  bool is_executing;
  Thread_Control* tcb;
};

struct Exec_queue_info {
  rtems_id id;
  rtems_name name;
  rtems_attribute attributes;
  std::uint32_t maximum_pending;    // 0 = unlimited
  std::uint32_t pending;
  std::uint32_t waiters;
};

struct Exec_semaphore_info {
  rtems_id id;
  rtems_name name;
  rtems_attribute attributes;
  std::uint32_t count;
  rtems_id holder;                  // binary semaphores: holding task, 0 if free
  std::uint32_t nest_count;
  std::uint32_t waiters;
};

struct Exec_partition_info {
  rtems_id id;
  rtems_name name;
  void* start;
  std::size_t length;
  std::size_t buffer_size;
  std::uint32_t buffers_total;
  std::uint32_t buffers_used;
};

struct Exec_region_info {
  rtems_id id;
  rtems_name name;
  void* start;
  std::size_t length;
  std::size_t page_size;
  std::uint32_t waiters;
};

// One block of a region heap walk.
struct Exec_heap_block {
  void* address;        // start of the block (its front flag)
  std::size_t size;     // whole block
  bool used;
  bool front_flag_ok;   // front and back flags agree
};

// Task table: slots 1..maximum_tasks (slot index = id & 0xFFFF).
std::uint32_t exec_task_table_size();
// Fills info for the task in a slot; false when the slot is empty.
bool exec_task_slot(std::uint32_t index, Exec_task_info* info);
rtems_status_code exec_task_info(rtems_id id, Exec_task_info* info);   // id 0 = running task
rtems_status_code exec_tcb_info(const Thread_Control* tcb, Exec_task_info* info);
Context_Control* exec_task_context(Thread_Control* tcb);
rtems_id exec_task_id(const Thread_Control* tcb);
rtems_name exec_task_name(const Thread_Control* tcb);
void exec_task_stack(const Thread_Control* tcb, void** area, std::size_t* size);
kword exec_task_notepad(const Thread_Control* tcb, std::uint32_t notepad);   // 0 above 15
std::uint32_t exec_task_count();   // occupied task slots, IDLE not counted
std::size_t exec_stack_budget_free();   // stack bytes still to be had from the budget

// Look a name up among one class only; 0 when there is none.
Thread_Control* exec_find_task(rtems_name name);
rtems_id exec_find_object(rtems_name name, Exec_object_class cls);

// Other objects; index runs 1..table size, false for an empty slot.
std::uint32_t exec_object_table_size(Exec_object_class cls);
bool exec_queue_slot(std::uint32_t index, Exec_queue_info* info);
bool exec_semaphore_slot(std::uint32_t index, Exec_semaphore_info* info);
bool exec_partition_slot(std::uint32_t index, Exec_partition_info* info);
bool exec_region_slot(std::uint32_t index, Exec_region_info* info);
rtems_status_code exec_queue_info(rtems_id id, Exec_queue_info* info);
rtems_status_code exec_semaphore_info(rtems_id id, Exec_semaphore_info* info);
// Pending messages of a queue, oldest first; returns how many were stored.
std::uint32_t exec_queue_messages(rtems_id id, rtems_message* out, std::uint32_t capacity);
// Ids of tasks waiting on a queue, semaphore or region, in wait order.
std::uint32_t exec_object_waiters(rtems_id id, rtems_id* out, std::uint32_t capacity);
// Walk a region's heap; returns the number of blocks stored.
std::uint32_t exec_region_walk(rtems_id id, Exec_heap_block* out, std::uint32_t capacity);

#endif
