/*
 * Builds the debug console's views of executive objects: it finds tasks, queues, semaphores,
 * regions and partitions by their four-character names and fills task rows from the executive's
 * task information. A task row takes its status from row_status, which gives the first matching
 * wait state with the suspended bit added. Its data field holds the awaited events, or else the
 * name of the awaited queue or semaphore. Look-ups answer null, or 1 for rows, when the executive
 * does not know the id or name.
 */
#include <cstdio>

#include "exec/exec.h"
#include "exec/exec_internal.h"
#include "exec/exec_show.h"
#include "platform/kernel/kernel_api.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/psos/psos.h"

namespace {

// The table index is kept in an id's low 16 bits, which convert_tid_to_char then narrows to 8 by
// its cast.
constexpr std::uint32_t task_index_mask = 0xFFFF;
constexpr unsigned mode_shift = 8;

// Wait states of the executive and the row status each shows as, in the order they are tried.
struct Wait_status {
  std::uint32_t states;
  std::uint16_t status;
};
const Wait_status wait_statuses[] = {
    {EXEC_STATE_WAITING_FOR_MESSAGE, TASK_STATUS_QWAIT},
    {EXEC_STATE_WAITING_FOR_SEMAPHORE, TASK_STATUS_SWAIT},
    {EXEC_STATE_WAITING_FOR_EVENT, TASK_STATUS_EVWAIT},
    {EXEC_STATE_DELAYING | EXEC_STATE_WAITING_FOR_TIME, TASK_STATUS_WKAFTER},
};

std::uint16_t row_status(const Exec_task_info& info) {
  // An executing task is shown as running whatever its state bits say.
  if (info.is_executing) return TASK_STATUS_RUNNING;
  std::uint16_t status = TASK_STATUS_READY;
  // The first wait state in table order wins; waiting on a semaphore while suspended gives 0x80 |
  // 0x4000 = 0x4080.
  for (const Wait_status& w : wait_statuses) {
    if ((info.state & w.states) != 0) {
      status = w.status;
      break;
    }
  }
  if ((info.state & EXEC_STATE_SUSPENDED) != 0) status |= TASK_STATUS_SUSPENDED;
  return status;
}

// The name of the queue or semaphore a task waits on.
std::uint32_t awaited_object_name(const Exec_task_info& info) {
  // Tried by wait_id as a queue and then as a semaphore; 0 when neither look-up succeeds.
  if ((info.state & EXEC_STATE_WAITING_FOR_MESSAGE) != 0) {
    Exec_queue_info queue;
    if (exec_queue_info(info.wait_id, &queue) == RTEMS_SUCCESSFUL) return queue.name;
  }
  if ((info.state & EXEC_STATE_WAITING_FOR_SEMAPHORE) != 0) {
    Exec_semaphore_info sem;
    if (exec_semaphore_info(info.wait_id, &sem) == RTEMS_SUCCESSFUL) return sem.name;
  }
  return 0;
}

void fill_task_row(const Exec_task_info& info, task_limit_data* row) {
  krnl_unpack_name(info.name, row->name);
  row->tid = info.id;
  // The negated executive priority kept to 8 bits: 56 gives 200.
  row->pri = static_cast<std::uint8_t>(-static_cast<int>(info.current_priority));
  const bool suspended = (info.state & EXEC_STATE_SUSPENDED) != 0;
  row->susp = suspended ? 'Y' : ' ';
  row->mode = static_cast<std::uint16_t>(info.modes >> mode_shift);
  row->status = row_status(info);
  // An event wait fills data with the awaited events rather than an object name.
  row->data = (info.state & EXEC_STATE_WAITING_FOR_EVENT) != 0 ? info.events_awaited : awaited_object_name(info);
  row->queue_sem_id = info.wait_id;
  row->ticks = info.remaining_ticks;
}

}  // namespace

void* find_object(const char* name, int type) {
  // The kind is checked before the name is packed, so an out-of-range kind never reaches the
  // executive.
  if (type < KRNL_OBJ_TASK || type > KRNL_OBJ_PARTITION) return nullptr;
  const rtems_name packed = _char4_to_rtemsname(name);
  if (type == KRNL_OBJ_TASK) return exec_find_task(packed);
  // The look-up reads the executive's object tables as they are.
  const Exec_object_class cls = static_cast<Exec_object_class>(type);
  // The kind's number is used directly as the executive's object class, and an id of 0 means no
  // object by that name.
  const rtems_id id = exec_find_object(packed, cls);
  Objects_Information* table = _Objects_Information_for(cls);
  if (id == 0 || table == nullptr) return nullptr;
  return _Objects_Get(table, id);
}

Thread_Control* find_task(const char* name) { return static_cast<Thread_Control*>(find_object(name, KRNL_OBJ_TASK)); }

Thread_Control* find_task_id(std::uint32_t tid) {
  Exec_task_info info;
  if (exec_task_info(tid, &info) != RTEMS_SUCCESSFUL) return nullptr;
  return info.tcb;
}

std::uint8_t convert_tid_to_char(std::uint32_t taskid) {
  // Id 0 is replaced by the running task's id before narrowing.
  if (taskid == 0) t_ident(nullptr, 0, &taskid);
  return static_cast<std::uint8_t>(taskid & task_index_mask);
}

char* convert_char_to_name(std::uint32_t index, char* name) {
  Exec_task_info info;
  if (!exec_task_slot(index, &info)) return nullptr;
  krnl_unpack_name(info.name, name);
  for (int i = 0; i < 4; ++i)
    if (name[i] == '\0') name[i] = ' ';
  // "-#", eight hex digits and the terminator fill the 11 bytes after the name, 15 in all.
  std::snprintf(name + 4, 11, "-#%08x", static_cast<unsigned>(info.id));
  return name;
}

std::uint32_t get_nroftasks() { return exec_task_count(); }
// Both counts come from the same executive call.
std::uint32_t get_current_nroftasks() { return exec_task_count(); }

std::uint32_t get_task_row(std::uint32_t tid, task_limit_data* data) {
  Exec_task_info info;
  if (exec_task_info(tid, &info) != RTEMS_SUCCESSFUL) return 1;
  fill_task_row(info, data);
  return 0;
}

std::uint32_t get_task_data(const char* name, task_limit_data* data) {
  Thread_Control* tcb = find_task(name);
  Exec_task_info info;
  // The name gives the control block, from which the row's information is then read.
  if (tcb == nullptr || exec_tcb_info(tcb, &info) != RTEMS_SUCCESSFUL) return 1;
  fill_task_row(info, data);
  return 0;
}
