// Fast kernel calls beside the pSOS+ set (the running task's id and notepads,
// preemption off and on, task names) and look-ups of executive objects by
// name, for the node's layers and the debug console.
#ifndef KELDO_PLATFORM_KERNEL_KERNEL_API_H
#define KELDO_PLATFORM_KERNEL_KERNEL_API_H

#include <cstdint>

#include "exec/exec.h"
#include "exec/kword.h"

// Fast calls: always the running task.
std::uint32_t t_ident_fast(std::uint32_t* task_id);
// Only notepads 0 to 7 are reachable this way; others answer 10.
std::uint32_t t_setreg_fast(std::uint32_t num, kword value);
std::uint32_t t_getreg_fast(std::uint32_t num, kword* value);
// Preemption off; prev receives the modes to hand to t_enable_preemption.
std::uint32_t t_disable_preemption(std::uint32_t* prev);
// Puts the preemption bit back as it was in prev.
std::uint32_t t_enable_preemption(std::uint32_t prev);
// The task's four name characters, without terminator (task_id 0 = running task); 4 without such a task.
std::uint32_t t_ident_name(std::uint32_t task_id, char* name);
std::uint32_t os_api_init();

// Object kinds of find_object.
enum : int {
  KRNL_OBJ_TASK = 1,
  KRNL_OBJ_QUEUE = 2,
  KRNL_OBJ_SEMAPHORE = 3,
  KRNL_OBJ_REGION = 4,
  KRNL_OBJ_PARTITION = 5
};

// The control block of the object of that kind and name; 0 when there is none
// or the kind is out of range.
void* find_object(const char* name, int type);
Thread_Control* find_task(const char* name);
// The task's control block (0 = running task); 0 without such a task.
Thread_Control* find_task_id(std::uint32_t tid);

struct tcb_info_type {
  std::uint32_t name;   // packed
  std::uint32_t tid;
};

// One task row.
struct task_limit_data {
  char name[4];
  std::uint32_t tid;
  std::uint8_t pri;            // pSOS+ priority
  char susp;                   // 'Y' when suspended, else a blank
  std::uint16_t mode;          // executive modes >> 8: bit 0 no preemption, 1 time slicing, 2 no signals
  std::uint16_t status;        // TASK_STATUS_* below
  std::uint32_t data;          // awaited events, or the name of the awaited queue or semaphore
  std::uint32_t queue_sem_id;
  std::int32_t ticks;          // remaining time-out ticks, -1 without one, 0 when ready
};

enum : std::uint16_t {
  TASK_STATUS_READY = 0,
  TASK_STATUS_QWAIT = 0x20,
  TASK_STATUS_SWAIT = 0x80,
  TASK_STATUS_EVWAIT = 0x200,
  TASK_STATUS_WKAFTER = 0x800,
  TASK_STATUS_SUSPENDED = 0x4000,
  TASK_STATUS_RUNNING = 0xFFFF
};

// The task's table index kept to 8 bits (0 = running task).
std::uint8_t convert_tid_to_char(std::uint32_t taskid);
// Writes the four name characters (blanks for zero bytes), "-#" and the id
// in eight hex digits into name (15 bytes with the terminator); null when the slot is empty.
char* convert_char_to_name(std::uint32_t index, char* name);
std::uint32_t get_nroftasks();
std::uint32_t get_current_nroftasks();
// The row of a named task; 1 when there is none.
std::uint32_t get_task_data(const char* name, task_limit_data* data);
// The row of a task by id (0 = running task); 1 when there is none.
std::uint32_t get_task_row(std::uint32_t tid, task_limit_data* data);

#endif
