/*
 * Gives the node's decompression, interrupt, reset-reason, debugger and load-control entry points
 * bodies that ignore their arguments and return 0 or nothing, so that callers link and run in a
 * workstation process.
 */
#include "platform/common/host_standins.h"

int uncompress(int /*inf*/, int /*outf*/) { return 0; }
int decomp_read_funct(int /*ifd*/, void* /*dest*/, unsigned long /*size*/, void* /*data*/) { return 0; }
int chipsim_init_fake_interrupts(const char* /*chipname*/, int /*dev_nbr*/, void (*/*interrupt_handler*/)()) {
  return 0;
}

void krnl_cpu_enable_intrs(unsigned long /*mode*/) {}
void krnl_cpu_disable_intrs(unsigned long /*mode*/) {}
// 0 tells callers they are never inside an interrupt.
int krnl_cpu_is_interrupted() { return 0; }

// The reason is left unwritten, so the caller sees whatever value it set beforehand.
int err_last_reset_reason(T_reset_reason* /*reason*/) { return 0; }
int taskdel_attach(void (*/*callback*/)(void*), void* /*argument*/) { return 0; }
void krnl_cpu_get_callstack(std::uintptr_t* /*ip_reg*/, unsigned long /*skip_count*/, unsigned long /*get_count*/) {}

void break_init() {}
void dasm_init() {}
void load_init() {}
void dbg_patch_register() {}
void show_task_context() {}
void debug_handle_event() {}
void dbg_show_spec_registers() {}
int dbgos_init() { return 0; }

int ldcl_initLoadControl() { return 0; }
int ldcl_initLoadControl_late() { return 0; }
void ldcl_enableLoadControl() {}
int ldcl_isInitialized() { return 0; }
