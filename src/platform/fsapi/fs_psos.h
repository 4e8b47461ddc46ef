// The file system's glue to the executive: a recursive lock over the pSOS+
// semaphore "FSSM", a file-system process id per task kept in its register 7,
// a delay, and XAPI memory, registered with the file system by fs_init.
#ifndef KELDO_PLATFORM_FSAPI_FS_PSOS_H
#define KELDO_PLATFORM_FSAPI_FS_PSOS_H

#include <cstdint>

#include "platform/fsapi/fsapi.h"
#include "platform/xapi/xapi_task.h"

constexpr int FS_TASK_SLOTS = 255;  // slots 1 to 254 are handed out
constexpr std::uint32_t FS_PID_REGISTER = 7;
constexpr std::uint16_t FS_SLOT_FREE = 0xFFFF;
constexpr std::uint32_t FS_NO_THREAD = 0xFFFFFFFF;

// Slot -> the logical id of the task that owns it (task_id FS_SLOT_FREE when free).
extern T_logical_task_id t_task[FS_TASK_SLOTS];
// Slot -> the number of tasks that share it.
extern std::uint8_t t_task_count[FS_TASK_SLOTS];
extern std::uint32_t ticks2sec;

// From the root task after FSinit: frees the slots, keeps the clock rate and
// registers the procedures below with the file system. Nothing of it can fail.
void fs_init(unsigned kc_ticks2sec);
void fs_reset();

// The registered procedures. The lock is taken and released only once
// operating-system calls are allowed; each answers 1.
[[nodiscard]] int fs_sem_init(int, int);
[[nodiscard]] int fs_sem_wait(int);
[[nodiscard]] int fs_sem_post(int);
// The calling task's process id: the slot in the low half, and in the high
// half (pluscode & 0x7F) * 512 + (task_id & 0x1FF) of its logical id.
[[nodiscard]] int fs_get_pid();
// Waits n hundredths of a second.
[[nodiscard]] int fs_delay(int n);
// Hands the procedure to the file system when its table knows the entry (1), else 0.
[[nodiscard]] int fs_registerAlarmHandler(t_fsCFNotify notify);
// Gives task dst the process id of task src, one more user of its slot.
[[nodiscard]] std::uint32_t fs_dup_pid(unsigned src_tid, unsigned dst_tid);
// Task deletion: one user less of the task's slot, freed with the last.
[[nodiscard]] int taskdel(unsigned task_id);
// Lets a task inside a file call finish, then holds the lock for good.
[[nodiscard]] int fs_shutdown();

void initTaskId();
// Takes the first free slot for the logical id and rewrites the id as the
// halves of a process id (task_id := slot). Answers the slot.
[[nodiscard]] int convertTaskId(T_logical_task_id* taskid);

#endif
