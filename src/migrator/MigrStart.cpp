#include "migrator/MigrStart.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "memory/setup/memory_setup.h"
#include "migrator/MigrCleanUp.h"
#include "migrator/MigrOutput.h"
#include "platform/board/board.h"
#include "platform/board/board_config.h"
#include "platform/common/config_words.h"
#include "platform/common/proc_end.h"
#include "platform/common/run_key.h"
#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"
#include "platform/cpu/host_pages.h"
#include "platform/cpu/purify.h"
#include "platform/fsapi/fs_start.h"
#include "platform/log/MigrSweeper.h"
#include "platform/xapi/xapi_startup.h"

int argcount = 0;
char** argarray = nullptr;
char hostid_pid[80] = "";

namespace {

// The node's CPU type as system_init knows it.
std::uint32_t nodeCpuType = 7;

// What MAIN configures: tasks, queues, semaphores, message buffers, timers,
// partitions, regions, and the time slice in ticks.
struct NodeResources {
  std::uint32_t tasks, queues, semaphores, msgbufs, timers, partitions, regions;
};
constexpr NodeResources nodeResources = {130, 80, 120, 3000, 100, 10, 10};
constexpr std::uint32_t timeSliceTicks = 10;

constexpr int startFailedStatus = 3;

// One block of node RAM, aligned for the node's widest objects; the executive
// workspace lies at its start, region 0 behind it.
void takeNodeRam() {
  const std::size_t size = std::size_t(_Freemem_Size) + _Workspace_Size;
  errno = 0;
  void* block = host_block_take(size);
  if (block == nullptr) {
    // The host's mapping or allocation says why in errno.
    std_err_printf("No memory for the node RAM (%zu bytes): %s\n", size,
                 std::strerror(errno != 0 ? errno : ENOMEM));
    proc_exit(startFailedStatus);
  }
  free_mem_start = reinterpret_cast<std::uintptr_t>(block);
  ram_size = size;
}

}  // namespace

void MigrSetCpuType(std::uint32_t cpu_type) { nodeCpuType = cpu_type; }

void MigrStartNode(int argc, char** argv) {
  _Idle_Sleeps = 0;
  argcount = argc;
  argarray = argv;
  // A program that starts the node ends at its stop points as keldo does,
  // unless it installed an end of its own: a signal never waits for nothing.
  if (!run_stop_has_handler()) run_stop_set_handler(MigrEndAtStop);
  const std::string key = run_key();
  std::snprintf(hostid_pid, sizeof hostid_pid, "%s", key.c_str());
  takeNodeRam();
  if (purify_is_running()) activate_purify();
  hardware_init(prozone_file_name().c_str());
  board_set_root_entry(root);
  MAIN();
  cleanUp();
  // The status says the failure; a line that cannot be written adds nothing to it.
  std_out_printf("Migration Finished. Please check the logfile.\n");
  // A run ends inside the executive; MAIN returns only when the node did not
  // start, which must not read as success.
  proc_exit(startFailedStatus);
}

int MAIN() {
  fsStartHost();
  system_init(nodeCpuType);
  const NodeResources& r = nodeResources;
  if (pSOS_init() == 0 &&
      pSOS_cfg_resource(r.tasks, r.queues, r.semaphores, r.msgbufs, r.timers, r.partitions, r.regions) == 0 &&
      pSOS_cfg_timing(kc_ticks2sec, timeSliceTicks) == 0)
    system_start();
  return 0;
}

std::uint32_t MigrRootStart() {
  fsStartNode(kc_ticks2sec);
  initMemoryMngt();
  const std::uint32_t rc = xapi_startup();
  // The zone file goes after every other name of the run, on every end, the
  // one of a report too: a run killed while it ends leaves it as long as they
  // stand, so the next run sweeps them.
  MigrSweeper::instance()->registerLastRoutine(cleanUp);
  return rc;
}
