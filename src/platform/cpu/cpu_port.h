// The host CPU port: every executive task is a host user context with its own
// stack, switched inside the one host thread. The processor's interrupt mask
// is the emulated level pix_IRQ_Level; host signals become pending vectors
// that run when the level drops to 0 (the board layer supplies them).
#ifndef KELDO_PLATFORM_CPU_CPU_PORT_H
#define KELDO_PLATFORM_CPU_CPU_PORT_H

#include <ucontext.h>

#include <cstddef>
#include <cstdint>

#include "exec/exec_port.h"

// Emulated interrupt level: 0 all open .. 31 all closed. It travels with each
// task: saved at every switch-out, restored at switch-in.
constexpr std::uint32_t CPU_LEVEL_OPEN = 0;
constexpr std::uint32_t CPU_LEVEL_CLOSED = 31;
extern volatile std::uint32_t pix_IRQ_Level;

// The executive's per-task register area.
struct Context_Control {
  ucontext_t uc;                 // host context: stack, registers, signal mask
  std::uint32_t isr_level;       // emulated level while switched out
  int saved_errno;               // each task keeps its own errno
  void (*entry_point)();         // run by the trampoline of a fresh context
  void* stack_low;               // the context's stack, for sanitizer fiber switches
  std::size_t stack_size;
  void* fake_stack;              // sanitizer bookkeeping while switched out
};

// Pending vectors, for the board's interrupt controller. Its host signal
// handler runs a vector at once while pix_IRQ_Level is 0; otherwise it marks
// the vector pending and counts it in *count. Whenever the level drops to 0
// (a directive ends, a mode change, a task switched in at level 0) with
// *count non-zero, the port calls run_pending (the board's
// pix_ISR_Enable_CallPending), which serves and uncounts them. A vector runs
// with dispatching held (_Thread_Disable_dispatch before, _Thread_Unnest_dispatch
// after, from exec/exec_port.h) so the task it readies runs at the next
// dispatch point. IDLE also asks the executive's pending-vector hook
// (exec_set_pending_vector_hook) whether a host signal can be delivered
// before it advances time. Until the board installs them nothing is ever
// pending; pass nulls to uninstall.
void cpu_install_pending_vectors(volatile std::uint32_t* count, void (*run_pending)());
// Runs the pending vectors when the level is 0 and any is pending.
void cpu_call_pending_if_open();

// Installs this port into the executive (before early initialisation).
void cpu_port_install();

// The port's routines, as the executive sees them through CPU_Port.
void _CPU_Initialize(const rtems_cpu_table* cpu_table, void (*thread_dispatch)());
void _CPU_Context_Initialize(Context_Control* context, void* stack_base, std::size_t size,
                             std::uint32_t new_level, void (*entry_point)());
void _CPU_Context_switch(Context_Control* current, Context_Control* next);
[[noreturn]] void _CPU_Context_restore(Context_Control* next);
[[noreturn]] void _CPU_Internal_threads_Idle_thread_body();
[[noreturn]] void _CPU_Fatal_error(std::uint32_t error);
int _CPU_ffs(std::uint32_t value);
void _CPU_Install_interrupt_stack();
void _CPU_Save_float_context();
void _CPU_Restore_float_context();
// Empty, and kept out of line: a fixed place for a debugger breakpoint that
// every fresh task and every return from a switch passes.
void _CPU_Context_Break();

// Emulated-level discipline of the executive's critical sections: disable
// remembers the level and sets 31; enable puts it back and, at 0, runs
// pending vectors.
std::uint32_t _CPU_ISR_Disable();
void _CPU_ISR_Enable(std::uint32_t level);
void _CPU_ISR_Set_level(std::uint32_t level);
std::uint32_t _CPU_ISR_Get_level();

// Task stacks: host mappings with a PROT_NONE guard page below; the usable
// size is max(asked, CPU_STACK_MINIMUM_SIZE) times EXEC_STACK_SANITIZE_FACTOR,
// rounded up to whole pages.
constexpr std::size_t CPU_STACK_MINIMUM_SIZE = 64 * 1024;
void* _CPU_Stack_allocate(std::size_t size, std::size_t* actual);
void _CPU_Stack_free(void* area, std::size_t size);

// Saved SP, IP and FP of a switched-out context.
void _CPU_Context_registers(const Context_Control* context, kword* sp, kword* ip, kword* fp);

// Switch hook: called at every task switch with the outgoing and incoming
// control blocks. The default calls the notepad callback when one is set.
typedef void (*CPU_Context_switch_hook)(Thread_Control* outgoing, Thread_Control* incoming);
extern CPU_Context_switch_hook _CPU_Context_switch_callback;
typedef void (*T_osctxt_callback)(std::uint32_t out_id, std::uint32_t in_id, kword out_note,
                                  kword in_note);
void setContextSwitchCallback(T_osctxt_callback callback, std::uint32_t notepad);
int isKrnlContextSwitching();

#endif
