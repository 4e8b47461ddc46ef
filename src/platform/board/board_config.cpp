/*
 * Holds the node's system data and pSOS+ configuration table and the calls that fill them.
 * system_init records the CPU type and RAM bounds, pSOS_init places region 0 in free RAM and
 * writes the table's defaults, and the pSOS_cfg_ calls overwrite single entries. system_start
 * publishes the node configuration and runs the start routine. The init and start flags enforce
 * this order: every pSOS_cfg_ call needs pSOS_init done and no start made yet.
 */
#include "platform/board/board_config.h"

#include <cstring>

#include "exec/exec_show.h"
#include "platform/board/board.h"
#include "platform/common/config_words.h"

system_data_type system_data;
pSOS_data_type pSOS_data;

namespace {

// The caller's CPU type -> the node configuration's cputype.
struct cpu_type_row {
  std::uint32_t cpu_type;
  std::uint32_t cputype;
};
// Unlisted CPU types, such as 0 or 8 and up, make system_init fail; types 2 to 5 all map to
// cputype 0.
const cpu_type_row cpu_type_map[] = {{1, 3}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 2}, {7, 5}};

// Region 0 ends this far before the end of RAM.
constexpr kword RN0_END_GAP = 64;
// A long region 0 gets its first 8192 words cleared.
constexpr std::uint32_t RN0_CLEAR_THRESHOLD = 0x8000;
// 8192 words of 4 bytes are 32768 bytes, the same as RN0_CLEAR_THRESHOLD, so the clear only runs
// on a region longer than what it clears and never passes the region's end.
constexpr std::size_t RN0_CLEAR_BYTES = 8192 * sizeof(std::uint32_t);

// Read by pSOS_fill_defaults, so board_set_root_entry must come before pSOS_init to reach the
// table; after that, only pSOS_cfg_root changes the root entry.
void (*pSOS_root_entry)() = nullptr;

template <typename F>
kword routine_word(F routine) {
  return reinterpret_cast<kword>(routine);
}

bool cpu_type_lookup(std::uint32_t cpu_type, std::uint32_t* cputype) {
  for (const cpu_type_row& row : cpu_type_map) {
    if (row.cpu_type != cpu_type) continue;
    *cputype = row.cputype;
    return true;
  }
  return false;
}

// The checks every pSOS_cfg_ call makes first.
std::uint32_t pSOS_cfg_check() {
  if (system_data.start) return SYS_ERR_STARTED;
  return pSOS_data.init ? 0 : SYS_ERR_PSOS_NOT_INIT;
}

void pSOS_fill_defaults(pSOS_CT& ct, kword rn0_start, kword rn0_len) {
  ct.kc_psoscode = routine_word(psos);
  ct.kc_rn0sadr = rn0_start;
  ct.kc_rn0len = std::uint32_t(rn0_len);
  ct.kc_rn0usize = 512;
  ct.kc_ntask = 12;
  ct.kc_nqueue = 10;
  ct.kc_nsema4 = 30;
  ct.kc_nmsgbuf = 100;
  ct.kc_ntimer = 10;
  ct.kc_nlocobj = 50;
  ct.kc_ticks2sec = 100;
  ct.kc_ticks2slice = 10;
  ct.kc_nio = 0;
  ct.kc_iojtable = 0;
  ct.kc_sysstk = 4096;
  ct.kc_rootsadr = routine_word(pSOS_root_entry);
  ct.kc_rootsstk = 8192;
  ct.kc_rootustk = 0;
  ct.kc_rootmode = 0;
  ct.kc_startco = 0;
  ct.kc_deleteco = 0;
  ct.kc_switchco = 0;
  ct.kc_fatal = 0;
}

}  // namespace

void board_set_root_entry(void (*entry)()) { pSOS_root_entry = entry; }

std::uint32_t system_init(std::uint32_t cpu_type) {
  system_data.cpu_type = cpu_type;
  system_data.node_cfg = NodeConfigTable{};
  // The whole node configuration is reset before the lookup, psosct included, so system_pSOS_used
  // stays false until pSOS_init runs again.
  if (!cpu_type_lookup(cpu_type, &system_data.node_cfg.cputype)) return SYS_ERR_CPU_TYPE;
  kword size = ram_size != 0 ? kword(ram_size) : kword(board_get_ram_size());
  system_data.p_free_mem = free_mem_start;
  system_data.p_last_byte = kword(board_get_ram_base()) + size - 1;
  if (system_data.p_last_byte < system_data.p_free_mem) return SYS_ERR_RAM;
  system_data.init = true;
  system_data.start = false;
  system_data.p_os_start = nullptr;
  system_data.p_os_restart = nullptr;
  return 0;
}

std::uint32_t pSOS_init() {
  if (!system_data.init) return SYS_ERR_NOT_INIT;
  if (system_data.start) return SYS_ERR_STARTED;
  // Region 0 starts at free memory rounded up to 4 bytes and stops 64 bytes short of RAM's end.
  // Free memory at 0x1001 and last byte 0x10FFF give start 0x1004, end 0x11000 and length 0xFFBC,
  // which is over the threshold, so the first 32768 bytes are cleared.
  kword start = (system_data.p_free_mem + 3) & ~kword(3);
  kword end = system_data.p_last_byte + 1;
  if (end < start + RN0_END_GAP) return SYS_ERR_RAM;
  kword length = end - start - RN0_END_GAP;
  pSOS_fill_defaults(pSOS_data.pSOS_cfg, start, length);
  if (length > RN0_CLEAR_THRESHOLD) std::memset(reinterpret_cast<void*>(start), 0, RN0_CLEAR_BYTES);
  system_data.node_cfg.psosct = reinterpret_cast<kword>(&pSOS_data.pSOS_cfg);
  // A start or restart routine already set is kept; otherwise both become pSOS_start.
  if (system_data.p_os_start == nullptr) system_data.p_os_start = pSOS_start;
  if (system_data.p_os_restart == nullptr) system_data.p_os_restart = pSOS_start;
  system_data.pSOS_init = psos_init;
  pSOS_data.init = true;
  return 0;
}

std::uint32_t pSOS_cfg_resource(std::uint32_t kc_ntask, std::uint32_t kc_nqueue, std::uint32_t kc_nsema4,
                                std::uint32_t kc_nmsgbuf, std::uint32_t kc_ntimer, std::uint32_t kc_npart,
                                std::uint32_t kc_nregion) {
  if (std::uint32_t rc = pSOS_cfg_check()) return rc;
  pSOS_CT& ct = pSOS_data.pSOS_cfg;
  ct.kc_ntask = kc_ntask;
  ct.kc_nqueue = kc_nqueue;
  ct.kc_nsema4 = kc_nsema4;
  ct.kc_nmsgbuf = kc_nmsgbuf;
  ct.kc_ntimer = kc_ntimer;
  // Message buffers and timers do not count as local objects: 12 tasks, 10 queues, 30 semaphores,
  // 4 partitions and 2 regions give 58.
  ct.kc_nlocobj = kc_ntask + kc_nqueue + kc_nsema4 + kc_npart + kc_nregion;
  return 0;
}

std::uint32_t pSOS_cfg_timing(std::uint32_t kc_ticks2sec, std::uint32_t kc_ticks2slice) {
  if (std::uint32_t rc = pSOS_cfg_check()) return rc;
  pSOS_data.pSOS_cfg.kc_ticks2sec = kc_ticks2sec;
  pSOS_data.pSOS_cfg.kc_ticks2slice = kc_ticks2slice;
  return 0;
}

std::uint32_t pSOS_cfg_root(void (*entry)(), std::uint32_t sstack, std::uint32_t ustack, std::uint32_t mode) {
  if (std::uint32_t rc = pSOS_cfg_check()) return rc;
  pSOS_CT& ct = pSOS_data.pSOS_cfg;
  ct.kc_rootsadr = routine_word(entry);
  ct.kc_rootsstk = sstack;
  ct.kc_rootustk = ustack;
  ct.kc_rootmode = mode;
  return 0;
}

std::uint32_t pSOS_cfg_fatal_error(void (*routine)(std::uint32_t error)) {
  if (std::uint32_t rc = pSOS_cfg_check()) return rc;
  pSOS_data.pSOS_cfg.kc_fatal = routine_word(routine);
  return 0;
}

std::uint32_t pSOS_cfg_debug(pSOS_startco_routine startco, kword deleteco, kword switchco,
                             pSOS_start_routine start) {
  if (std::uint32_t rc = pSOS_cfg_check()) return rc;
  pSOS_CT& ct = pSOS_data.pSOS_cfg;
  // With a start routine, the caller's call-out is kept in pSOS_data and pSOS_startco goes into
  // the table to run both. Without one, the call-out goes straight into the table and pSOS_data
  // keeps whatever an earlier call stored.
  if (start != nullptr) {
    pSOS_data.kc_startco = startco;
    pSOS_data.kc_start = start;
    ct.kc_startco = routine_word(pSOS_startco);
  } else {
    ct.kc_startco = routine_word(startco);
  }
  ct.kc_deleteco = deleteco;
  ct.kc_switchco = switchco;
  return 0;
}

std::uint32_t pSOS_ExtraRootStack(std::uint32_t extra_size) {
  if (std::uint32_t rc = pSOS_cfg_check()) return rc;
  // Adds to the stack size the table holds at this moment, so it must follow pSOS_cfg_root, which
  // would overwrite the sum.
  pSOS_data.pSOS_cfg.kc_rootsstk += extra_size;
  return 0;
}

void pSOS_startco(Thread_Control* tcb, rtems_id tid) {
  // The start routine runs before the kept call-out, each time a task named ROOT starts.
  if (pSOS_data.kc_start != nullptr && exec_task_name(tcb) == rtems_build_name('R', 'O', 'O', 'T'))
    pSOS_data.kc_start();
  if (pSOS_data.kc_startco != nullptr) pSOS_data.kc_startco(tcb, tid);
}

std::uint32_t system_start() {
  if (!system_data.init) return SYS_ERR_NOT_INIT;
  if (system_data.start) return SYS_ERR_STARTED;
  if (system_data.p_os_start == nullptr) return SYS_ERR_NO_START;
  anchor = &system_data.node_cfg;
  // Start is set before the routine runs, so configuration calls refuse even from inside it; the
  // result is the routine's own.
  system_data.start = true;
  return system_data.p_os_start();
}

std::uint32_t pSOS_start() {
  if (!pSOS_data.init) return SYS_ERR_PSOS_NOT_INIT;
  system_data.pSOS_init();
  return 0;
}

std::uint32_t system_restart() {
  if (!system_data.init) return SYS_ERR_NOT_INIT;
  // Here SYS_ERR_STARTED means the system has not been started yet.
  if (!system_data.start) return SYS_ERR_STARTED;
  if (system_data.p_os_restart == nullptr) return SYS_ERR_NO_START;
  return system_data.p_os_restart();
}

NodeConfigTable* system_get_nodect() { return &system_data.node_cfg; }

bool system_pROBE_used() { return system_data.node_cfg.probect != 0; }

bool system_pSOS_used() { return system_data.node_cfg.psosct != 0; }
