// The recursive file-system lock: the holder may take it again, and only its
// last release frees "FSSM".
#include "platform/fsapi/fs_mutex.h"

#include "platform/common/err_service.h"
#include "platform/fshost/fs_assert.h"
#include "platform/fsapi/fs_psos.h"
#include "platform/psos/psos.h"

std::uint32_t fs_sem = 0;
// Checked by every caller of fs_mutex_lock without holding FSSM; only the task that has just taken
// FSSM sets it to its own id.
std::uint32_t actingThreadId = FS_NO_THREAD;
std::uint8_t nestingsCount = 0;
std::uint32_t tid_of_fs_sem = FS_NO_THREAD;

namespace {

constexpr const char* FS_MUTEX_SOURCE = "src/KRNLMISC/fs_mutex";
constexpr std::uint32_t FSSM_FLAGS = 4;  // waiters in priority order

void assertSema(std::uint32_t sema_error) {
  FS_PLATFORM_ASSERT(sema_error == 0, "sema_error==((0x00000UL)+0x0)", FS_MUTEX_SOURCE);
}

}  // namespace

void fs_mutex_create() {
  sm_create("FSSM", 1, FSSM_FLAGS, &fs_sem);
  actingThreadId = FS_NO_THREAD;
  nestingsCount = 0;
}

std::uint32_t fs_mutex_findCurrentThreadId() {
  std::uint32_t tid = 0;
  std::uint32_t rc = t_ident(nullptr, 0, &tid);
  if (rc != 0) err_printf(0x10007, 2, "KRNLMISC", FS_MUTEX_SOURCE, 49, "t_ident Error Code 0x%08X", rc);
  return tid;
}

void fs_mutex_lock() {
  std::uint32_t tid = fs_mutex_findCurrentThreadId();
  if (tid == actingThreadId) {
    // nestingsCount is a uint8_t, so 255 nested takes are the limit.
    FS_PLATFORM_ASSERT(nestingsCount < 255, "nestingsCount < 255", FS_MUTEX_SOURCE);
    ++nestingsCount;
    return;
  }
  // A task that does not hold the lock waits on FSSM, then becomes the holder at depth 1.
  assertSema(sm_p(fs_sem, 0, 0));
  actingThreadId = tid;
  nestingsCount = 1;
}

void fs_mutex_unlock() {
  FS_PLATFORM_ASSERT(nestingsCount > 0, "nestingsCount > 0", FS_MUTEX_SOURCE);
  // A release by a task other than the holder changes nothing, though the count assertion above
  // still runs.
  if (fs_mutex_findCurrentThreadId() != actingThreadId) return;
  if (--nestingsCount > 0) return;
  // Cleared before sm_v: once FSSM is given, the next task may set its own id, which a later clear
  // would wipe out.
  actingThreadId = FS_NO_THREAD;
  assertSema(sm_v(fs_sem));
}

int fs_mutex_busy(char* count) {
  *count = static_cast<char>(nestingsCount);
  return nestingsCount;
}
