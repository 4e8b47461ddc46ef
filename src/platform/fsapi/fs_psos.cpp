/*
 * Links the file system to the executive's tasks, clock and memory. fs_init clears the slot table,
 * attaches the task-deletion hook, keeps the tick rate, and registers the lock, process-id, delay
 * and memory procedures with the file system's access table. A task's process id is kept in its
 * register 7. fs_get_pid builds it on first use by taking a slot through convertTaskId. fs_dup_pid
 * and taskdel count the tasks that share a slot and free it when the last one leaves.
 */
#include "platform/fsapi/fs_psos.h"

#include "exec/kword.h"
#include "platform/common/err_service.h"
#include "platform/common/host_standins.h"
#include "platform/common/os_calls.h"
#include "platform/fshost/fs_assert.h"
#include "platform/fsapi/fs_mutex.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_memory.h"

// Indexed by slot; slot 0 is never handed out.
T_logical_task_id t_task[FS_TASK_SLOTS];
std::uint8_t t_task_count[FS_TASK_SLOTS];
std::uint32_t ticks2sec = 0;

namespace {

constexpr const char* FS_PSOS_SOURCE = "src/KRNLMISC/fs_psos";
constexpr int SLOT_FIRST = 1;
constexpr int SLOT_LAST = 254;

bool isSlot(std::uint32_t slot) { return slot >= SLOT_FIRST && slot <= SLOT_LAST; }

// Register 7 of a task; an unreadable register is reported and its value used.
kword readPidRegister(std::uint32_t tid, int line) {
  kword value = 0;
  // On a failed read the report is made and the initial 0 is returned.
  if (t_getreg(tid, FS_PID_REGISTER, &value) != 0) err_report(0x10007, 0, "fpss", FS_PSOS_SOURCE, line, nullptr, 0);
  return value;
}

// The file system's memory comes from XAPI under the owner name "FSEX".
void* fs_alloc(unsigned size) {
  void* block = nullptr;
  return xm_alloc("FSEX", XM_TYPE_APPL, size, &block) == 0 ? block : nullptr;
}

void fs_free(void* block) { xm_dealloc(block); }

// The deletion hook gets the deleted task's id as its argument.
void taskdelHook(void* task) {
  // The process id released is the tests' to see; a deleted task has no use for it.
  static_cast<void>(taskdel(static_cast<unsigned>(reinterpret_cast<kword>(task))));
}

}  // namespace

void initTaskId() {
  for (int slot = 0; slot < FS_TASK_SLOTS; ++slot) {
    t_task[slot].task_id = FS_SLOT_FREE;
    t_task[slot].pluscode = 0;
    t_task_count[slot] = 0;
  }
}

// The slot search starts at 1, so a return of 0 always means failure.
int convertTaskId(T_logical_task_id* taskid) {
  for (int slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) {
    if (t_task[slot].task_id != FS_SLOT_FREE) continue;
    // The task id must fit the 9 bits it is packed into below.
    FS_PLATFORM_ASSERT(taskid->task_id <= 0x1ff, "taskid->task_id<=0x1ff", FS_PSOS_SOURCE);
    t_task[slot] = *taskid;
    t_task_count[slot] = 1;
    // For example, pluscode 3 and task_id 0x105 give (3<<9)+0x105 = 0x705.
    taskid->pluscode = static_cast<std::uint16_t>(((taskid->pluscode & 0x7F) << 9) + (taskid->task_id & 0x1FF));
    taskid->task_id = static_cast<std::uint16_t>(slot);
    return slot;
  }
  // All 254 slots are in use.
  err_report(0x10004, 2, "fpss", FS_PSOS_SOURCE, 194, nullptr, 0);
  return 0;
}

int fs_get_pid() {
  kword value = readPidRegister(0, 204);
  // A nonzero register means this task already has a process id.
  if (value != 0) return static_cast<int>(value);
  T_logical_task_id id{};
  xt_ident_logical(nullptr, 0, &id);
  int slot = convertTaskId(&id);
  // Only reached when the report above came back: no slot, the start-up record.
  if (slot == 0) return 0;
  // For example, slot 1 with pluscode 0x705 gives 0x07050001.
  std::uint32_t pid = static_cast<std::uint32_t>(slot) + (static_cast<std::uint32_t>(id.pluscode) << 16);
  // Cached in the register, so later calls return without taking another slot.
  t_setreg(0, FS_PID_REGISTER, pid);
  return static_cast<int>(pid);
}

int fs_sem_init(int, int) {
  fs_mutex_create();
  return 1;
}

int fs_sem_wait(int) {
  if (os_calls_allowed()) {
    fs_mutex_lock();
    // Records the holder so that fs_shutdown can tell whether its own task holds the lock.
    tid_of_fs_sem = fs_mutex_findCurrentThreadId();
  }
  return 1;
}

int fs_sem_post(int) {
  if (os_calls_allowed()) fs_mutex_unlock();
  return 1;
}

int fs_delay(int n) {
  // The multiplication comes before the division to keep precision: n=50 at 100 ticks per second
  // waits 50 ticks.
  tm_wkafter(static_cast<std::uint32_t>(n) * ticks2sec / 100);
  return 1;
}

int fs_registerAlarmHandler(t_fsCFNotify notify) {
  // Version 2 and older tables are not asked, and the call answers 0.
  if (fsAccess_table->fsAccess_table_version <= 2) return 0;
  fsAccess_table->register_notify_handler(notify);
  return 1;
}

std::uint32_t fs_dup_pid(unsigned src_tid, unsigned dst_tid) {
  kword pid = readPidRegister(src_tid, 231);
  // A register of 0 gives slot 0, which isSlot rejects, so no slot is counted.
  std::uint32_t slot = static_cast<std::uint32_t>(pid) & 0xFFFF;
  if (isSlot(slot)) ++t_task_count[slot];
  return t_setreg(dst_tid, FS_PID_REGISTER, pid);
}

int taskdel(unsigned task_id) {
  kword pid = readPidRegister(task_id, 136);
  std::uint32_t slot = static_cast<std::uint32_t>(pid) & 0xFFFF;
  // The count is never taken below zero; the slot is freed only when its last user leaves.
  if (isSlot(slot) && t_task_count[slot] > 0 && --t_task_count[slot] == 0) t_task[slot].task_id = FS_SLOT_FREE;
  return static_cast<int>(pid);
}

int fs_shutdown() {
  std::uint32_t myPriority = 0;
  t_setpri(0, 0, &myPriority);
  char count = 0;
  if (fs_mutex_busy(&count) != 0) {
    // A task that already holds the lock gets 0, and nothing is locked or synced.
    if (fs_mutex_findCurrentThreadId() == tid_of_fs_sem) return 0;
    std::uint32_t old = 0;
    // Sets the holder's priority to one below the value read for the calling task.
    t_setpri(tid_of_fs_sem, myPriority - 1, &old);
  }
  // The lock is never released again after this.
  if (os_calls_allowed()) fs_mutex_lock();
  return FSsync();
}

void fs_reset() {}

void fs_init(unsigned kc_ticks2sec) {
  initTaskId();
  // The host does not keep the hook: slots are never given back.
  taskdel_attach(taskdelHook, nullptr);
  ticks2sec = kc_ticks2sec;
  fsAccess_table->register_call(1, fs_sem_init, fs_sem_wait, fs_sem_post, fs_get_pid, fs_delay, err_printf,
                                xt_ident_name);
  fsAccess_table->register_alloc(fs_alloc, fs_free);
}
