// The recursive file-system lock over the pSOS+ semaphore "FSSM": the holder
// may take it again, and only its last release frees it.
#ifndef KELDO_PLATFORM_FSAPI_FS_MUTEX_H
#define KELDO_PLATFORM_FSAPI_FS_MUTEX_H

#include <cstdint>

extern std::uint32_t fs_sem;
extern std::uint32_t actingThreadId;  // FS_NO_THREAD when free
extern std::uint8_t nestingsCount;
extern std::uint32_t tid_of_fs_sem;   // the task that last passed fs_sem_wait

void fs_mutex_create();
void fs_mutex_lock();
void fs_mutex_unlock();
// Writes the nesting count (0 when free) and answers it.
[[nodiscard]] int fs_mutex_busy(char* count);
[[nodiscard]] std::uint32_t fs_mutex_findCurrentThreadId();

#endif
