/*
 * Watches the flash file system from its own task and runs its garbage collection when space runs
 * short. init creates the shared semaphore and an event, starts the task and blocks until run
 * finishes its first cycle. run then repeats cycle, sleeping for the wait each cycle returns. When
 * the figures cross a high-water mark, cycle calls collect, which runs one collection under the
 * semaphore and traces the figures before and after.
 */
#include "datamngt/core/GarbageCollect.h"

#include <algorithm>
#include <string>

#include "datamngt/core/Controller.h"
#include "datamngt/core/DmFile.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "platform/trace/Ostream.h"
#include "platform/xapi/xapi_event.h"
#include "platform/xapi/xapi_sem.h"
#include "platform/xapi/xapi_task.h"
#include "platform/xapi/xapi_time.h"

// When false, cycle still reads the figures but skips collect, so a high-water pass ends after its
// first check.
bool doGc_g = true;
std::uint32_t gcSemaphoreId_g = 0;

namespace {

const char gcSource[] = "src/DATAMNGT/sources/core/GarbageCollect";
constexpr std::uint32_t minFreeBlocks = 5000;
constexpr std::uint32_t alarmFreeBlocks = 500;
constexpr std::uint32_t minFreeInodes = 256;
constexpr std::uint32_t lowWaterRecvBlocks = 128;
constexpr std::uint32_t highWaterPeriodMs = 5000;
constexpr std::uint32_t recvInodesHighWater = 64;
constexpr std::uint32_t msPerFreeInode = 20;
constexpr std::uint32_t msPerFreeBlock = 25;
constexpr std::uint32_t pauseMs = 10;

void traceStatfs(const char* title, const t_statfs& s) {
  *dm_trc_g << title << endl;
  *dm_trc_g << " fs_ifree = " << static_cast<unsigned long>(s.fs_ifree) << " fs_irecv = "
            << static_cast<unsigned long>(s.fs_irecv) << " fs_bfree = " << static_cast<unsigned long>(s.fs_bfree)
            << " fs_brecv = " << static_cast<unsigned long>(s.fs_brecv) << endl;
}

}  // namespace

void CGarbageCollect::init() {
  doGc_g = true;
  xapi_t_ident(nullptr, 0, &root_task_id);
  if (xsm_create("SEMA", 1, 0, &gcSemaphoreId_g) != 0) {
    CError::Assert("sema_error==0", gcSource, __LINE__);
    return;
  }
  xev_alloc(root_task_id, &initialWaitEventId_m);
  // A failed start returns at once, because nothing would ever send the event init waits for.
  if (startThread("garb", 0x400, 50, 4096, 0, 0, TG_PLATFORM) != 0) return;
  std::uint32_t got = 0;
  xev_receive(initialWaitEventId_m, 0, 0, &got);
}

void CGarbageCollect::collect() {
  t_statfs s{};
  // Only traced: figures the host would not give are not traced as zeros.
  if (FSstatfs(controllerP_m->getFullPathDisk(), &s) == FS_OK) traceStatfs("FS parameters before garbage collection", s);
  if (xsm_p(gcSemaphoreId_g, 0, 0) == 0) {
    // A collection that frees nothing shows in the figures traced after it.
    static_cast<void>(FSgc(1));
    xsm_v(gcSemaphoreId_g);
  }
  if (FSstatfs(controllerP_m->getFullPathDisk(), &s) == FS_OK) traceStatfs("FS parameters after garbage collection", s);
  xtm_wkafter(pauseMs);
}

std::uint32_t CGarbageCollect::cycle() {
  t_statfs s{};
  const int rc = FSstatfs(controllerP_m->getFullPathDisk(), &s);
  // Any code but 1 is reported as a non-recoverable resource error, and the next check comes after
  // 5000 ms.
  if (rc != 1) {
    CError::NRecError(DM_ERR_RESOURCE, ("Return code==" + std::to_string(rc)).c_str(), gcSource, __LINE__);
    return highWaterPeriodMs;
  }
  const bool recoverable = s.fs_irecv != 0 || s.fs_brecv != 0;
  const bool blocksShort = s.fs_bfree < minFreeBlocks && recoverable;
  // High water means more than 64 recoverable inodes, or fewer than 256 free inodes or 5000 free
  // blocks while anything is recoverable.
  const bool highWater = s.fs_irecv > recvInodesHighWater || (s.fs_ifree < minFreeInodes && recoverable) || blocksShort;
  // Below high water the wait grows with free space: 300 free inodes and 6000 free blocks give
  // min(6000, 150000) = 6000 ms.
  if (!highWater) return std::min<std::uint32_t>(msPerFreeInode * s.fs_ifree, msPerFreeBlock * s.fs_bfree);
  do {
    if (doGc_g) collect();
    // Figures the host would not give again end the collection: nothing says more is to be had.
    if (const int again = FSstatfs(controllerP_m->getFullPathDisk(), &s); again != 1) {
      CError::NRecError(DM_ERR_RESOURCE, ("Return code==" + std::to_string(again)).c_str(), gcSource, __LINE__);
      return highWaterPeriodMs;
    }
  } while (doGc_g && blocksShort && s.fs_brecv >= lowWaterRecvBlocks);
  if (blocksShort) *dm_trc_g << "Low water reached for GC" << endl;
  // Under 500 free blocks the wait is 0, and run starts the next cycle without sleeping.
  return s.fs_bfree < alarmFreeBlocks ? 0 : highWaterPeriodMs;
}

void CGarbageCollect::run() {
  std::uint32_t wait = cycle();
  // Releases init, which waits for this event after starting the task.
  xev_send(root_task_id, initialWaitEventId_m);
  for (;;) {
    if (wait != 0) xtm_wkafter(wait);
    wait = cycle();
  }
}

void CGarbageCollect::printMemUsage(Ostream& stream) {
  stream << "GarbageCollect memory(application memory) usage : " << 24ul << endl;
}
