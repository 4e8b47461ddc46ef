// System data and the configuration calls through which the node start-up
// sizes and starts the executive: system_init, pSOS_init, the pSOS_cfg_ calls
// and system_start, in that order. After system_start every configuration
// call refuses.
#ifndef KELDO_PLATFORM_BOARD_BOARD_CONFIG_H
#define KELDO_PLATFORM_BOARD_BOARD_CONFIG_H

#include <cstdint>

#include "exec/exec.h"
#include "platform/psos/psos_config.h"

// Result codes of the configuration calls.
constexpr std::uint32_t SYS_ERR_NOT_INIT = 0x1303C;      // system not initialised
constexpr std::uint32_t SYS_ERR_NO_START = 0x1303D;      // no start (restart) routine
constexpr std::uint32_t SYS_ERR_CPU_TYPE = 0x1303E;      // unsupported CPU type
constexpr std::uint32_t SYS_ERR_RAM = 0x1303F;           // RAM ends below the free-memory start
constexpr std::uint32_t SYS_ERR_STARTED = 0x13040;       // already started (restart: not started)
constexpr std::uint32_t SYS_ERR_PSOS_NOT_INIT = 0x13050; // pSOS+ configuration not initialised

typedef std::uint32_t (*system_start_routine)();
typedef void (*psos_start_routine)();
typedef void (*pSOS_startco_routine)(Thread_Control* tcb, rtems_id tid);
typedef void (*pSOS_start_routine)();

struct system_data_type {
  bool init;
  bool start;
  std::uint32_t cpu_type;
  NodeConfigTable node_cfg;
  system_start_routine p_os_start;
  system_start_routine p_os_restart;
  kword p_free_mem;
  kword p_last_byte;
  psos_start_routine pSOS_init;
};

struct pSOS_data_type {
  bool init;
  pSOS_CT pSOS_cfg;
  pSOS_startco_routine kc_startco;   // kept when pSOS_cfg_debug is given a start routine
  pSOS_start_routine kc_start;
};

extern system_data_type system_data;
extern pSOS_data_type pSOS_data;

std::uint32_t system_init(std::uint32_t cpu_type);
std::uint32_t pSOS_init();
std::uint32_t pSOS_cfg_resource(std::uint32_t kc_ntask, std::uint32_t kc_nqueue, std::uint32_t kc_nsema4,
                                std::uint32_t kc_nmsgbuf, std::uint32_t kc_ntimer, std::uint32_t kc_npart,
                                std::uint32_t kc_nregion);
std::uint32_t pSOS_cfg_timing(std::uint32_t kc_ticks2sec, std::uint32_t kc_ticks2slice);
std::uint32_t pSOS_cfg_root(void (*entry)(), std::uint32_t sstack, std::uint32_t ustack, std::uint32_t mode);
std::uint32_t pSOS_cfg_fatal_error(void (*routine)(std::uint32_t error));
std::uint32_t pSOS_cfg_debug(pSOS_startco_routine startco, kword deleteco, kword switchco,
                             pSOS_start_routine start);
std::uint32_t pSOS_ExtraRootStack(std::uint32_t extra_size);
// The start call-out pSOS_cfg_debug installs when it is given a start routine.
void pSOS_startco(Thread_Control* tcb, rtems_id tid);

// Publishes the node configuration through `anchor` and runs the start
// routine; with the executive's, it does not return.
std::uint32_t system_start();
std::uint32_t pSOS_start();
std::uint32_t system_restart();
NodeConfigTable* system_get_nodect();
bool system_pROBE_used();
bool system_pSOS_used();

#endif
