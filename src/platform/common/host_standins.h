// Node functions that mean nothing in a workstation process: decompression,
// real interrupt control, reset reasons, debugger hooks, load control. Each
// answers success and does nothing else.
#ifndef KELDO_PLATFORM_COMMON_HOST_STANDINS_H
#define KELDO_PLATFORM_COMMON_HOST_STANDINS_H

#include <cstdint>

// What err_last_reset_reason would report.
enum T_reset_reason {
  ERR_LRR_POWERON = 0,
  ERR_LRR_UNKNOWN = 1,
  ERR_LRR_WATCHDOG = 2,
  ERR_LRR_COLD_RESET = 3,
  ERR_LRR_WARM_RESET = 4,
  ERR_LRR_HOT_RESET = 5,
  ERR_LRR_HOT_RELOAD = 6,
  ERR_LRR_CLEAN_DATA = 7,
  ERR_LRR_EMERGENCY_BUILD = 8,
  ERR_LRR_POWERON_RESET = 9,
  ERR_LRR_COMMIT_FAILURE = 10,
  ERR_LRR_ECC = 11,
  ERR_LRR_count = 12
};

// Decompression: 0.
int uncompress(int inf, int outf);
int decomp_read_funct(int ifd, void* dest, unsigned long size, void* data);
int chipsim_init_fake_interrupts(const char* chipname, int dev_nbr, void (*interrupt_handler)());

// Interrupt control: nothing; never inside an interrupt.
void krnl_cpu_enable_intrs(unsigned long mode);
void krnl_cpu_disable_intrs(unsigned long mode);
int krnl_cpu_is_interrupted();

// 0 without writing reason.
int err_last_reset_reason(T_reset_reason* reason);
// 0; the callback is not kept.
int taskdel_attach(void (*callback)(void* argument), void* argument);
// Leaves the caller's array as it was.
void krnl_cpu_get_callstack(std::uintptr_t* ip_reg, unsigned long skip_count, unsigned long get_count);

// Debugger hooks.
void break_init();
void dasm_init();
void load_init();
void dbg_patch_register();
void show_task_context();
void debug_handle_event();
void dbg_show_spec_registers();
int dbgos_init();

// Load control: never initialised.
int ldcl_initLoadControl();
int ldcl_initLoadControl_late();
void ldcl_enableLoadControl();
int ldcl_isInitialized();

#endif
