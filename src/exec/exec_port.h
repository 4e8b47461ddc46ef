// The seam between the executive and the host CPU port. The executive calls
// the port only through the table the port installs; the port calls back into
// the executive only through the functions declared here.
#ifndef KELDO_EXEC_EXEC_PORT_H
#define KELDO_EXEC_EXEC_PORT_H

#include <cstddef>
#include <cstdint>

#include "exec/exec.h"

// Per-task register area; its layout belongs to the port.
struct Context_Control;

struct CPU_Port {
  // Called once from early initialisation; a null cpu table is fatal there.
  void (*initialize)(const rtems_cpu_table* cpu_table, void (*thread_dispatch)());
  Context_Control* (*context_allocate)();
  void (*context_free)(Context_Control* context);
  // Prepare context to start in a trampoline that calls entry (never returns)
  // on the given stack, at emulated level new_level.
  void (*context_initialize)(Context_Control* context, void* stack_base, std::size_t size,
                             std::uint32_t new_level, void (*entry_point)());
  void (*context_switch)(Context_Control* current, Context_Control* next);
  // Never returns (the attribute cannot sit on a pointer member).
  void (*context_restore)(Context_Control* next);
  // Task stacks: a host mapping with a guard below; *actual receives the usable size.
  void* (*stack_allocate)(std::size_t size, std::size_t* actual);
  void (*stack_free)(void* area, std::size_t size);
  // Emulated interrupt level (0 open, 31 all closed).
  std::uint32_t (*isr_disable)();           // returns the previous level, sets 31
  void (*isr_enable)(std::uint32_t level);   // restores; runs pending vectors at 0
  void (*isr_set_level)(std::uint32_t level);
  std::uint32_t (*isr_get_level)();
  // Saved registers of a switched-out context, for introspection and backtraces.
  void (*context_registers)(const Context_Control* context, kword* sp, kword* ip, kword* fp);
  void (*fatal_error)(std::uint32_t error);  // never returns
  // Body of the executive's IDLE task; loops over _Thread_Idle_pass and the
  // thread dispatch, never returns.
  void (*idle_body)();
};

// Sanitizer builds run with bigger frames: every task stack and the stack
// budget grow by this one factor.
#if defined(KELDO_SANITIZE)
constexpr std::size_t EXEC_STACK_SANITIZE_FACTOR = 4;
#else
constexpr std::size_t EXEC_STACK_SANITIZE_FACTOR = 1;
#endif

// Installed by the port before early initialisation.
void _CPU_Port_install(const CPU_Port* port);
const CPU_Port* _CPU_Port_get();

// Executive state the port and the pSOS+ interrupt entry/exit read and change.
// A vector runs between i_start/i_return (or the interrupt controller's own
// _Thread_Disable_dispatch/_Thread_Unnest_dispatch pair): while either count
// is non-zero a directive that would block answers RTEMS_CALLED_FROM_ISR, and
// a task readied meanwhile runs at the next dispatch point.
extern volatile std::uint32_t _ISR_Nest_level;
extern volatile std::uint32_t _Thread_Dispatch_disable_level;
extern volatile bool _Context_Switch_necessary;
extern volatile bool _ISR_Signals_to_thread_executing;
void _Thread_Dispatch();
void _Thread_Disable_dispatch();
void _Thread_Enable_dispatch();   // dispatches when the level reaches 0
void _Thread_Unnest_dispatch();   // only decrements
Thread_Control* _Thread_Executing_get();
// The task chosen to run next.
Thread_Control* _Thread_Heir_get();
// While the port's context switch runs, _Thread_Executing_get() is already the
// incoming task and this the outgoing one.
Thread_Control* _Thread_Outgoing_get();
// One pass of IDLE's work, called by the port's idle body before each
// dispatch: let another ready task of IDLE's priority run, else deliver a
// pending host signal, else advance time to the earliest expiry, else run
// the stuck handler.
void _Thread_Idle_pass();

// Hooks the upper layers install (defaults are the executive's own).
// Tick hooks: called, in order, for each tick that idle advances the clock by
// (with dispatching held). The list starts with the executive's own tick
// (rtems_clock_tick); a layer that keeps a clock of its own adds its hook so
// both clocks move together, or clears the list and adds one hook that ticks
// both. At most 8 hooks.
typedef void (*Exec_tick_hook)();
void exec_add_tick_hook(Exec_tick_hook hook);
void exec_clear_tick_hooks();
// Idle time advance: on by default; tests may switch it off and tick themselves.
void exec_set_idle_advance(bool on);
// Run when nothing can ever run again: only IDLE is ready, no pending host
// signal, and no timed wait, delay or timer left (or 360,000 ticks advanced
// by idle with no task leaving a wait except by time-out). Default: "all tasks
// blocked\n" on stderr, exit 3. A null handler restores the default.
typedef void (*Exec_stuck_handler)();
void exec_set_stuck_handler(Exec_stuck_handler handler);
// A task made progress that no wait shows (work between delays, such as a
// file call): the 360,000 ticks above count again from 0.
void exec_note_progress();
// Pending host signals: idle asks whether any is waiting and lets them run;
// true when it delivered something (time then stands still for this pass).
typedef bool (*Exec_pending_vector_hook)();
void exec_set_pending_vector_hook(Exec_pending_vector_hook hook);

#endif
