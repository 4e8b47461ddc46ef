#include "platform/board/board_pic.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exec/exec_port.h"
#include "platform/common/dbg_output.h"
#include "platform/common/err_service.h"
#include "platform/common/os_calls.h"
#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"
#include "platform/cpu/cpu_port.h"

pix_isr_handler ISR_Vector_table[PIX_VECTORS];
unsigned long pic_stats[PIX_VECTORS];
sigset_t full_sigmask;
volatile int intCnt = 0;

volatile std::uint8_t pix_IRQ_Pending[PIX_VECTORS];
volatile std::uint32_t pix_IRQ_Pending_Ints = 0;

namespace {

// A masked vector's arrivals wait here, outside the count, so a masked
// vector costs the dispatch points nothing until it is unmasked.
volatile std::uint8_t pix_IRQ_Masked[PIX_VECTORS];
volatile std::uint8_t pix_IRQ_Held[PIX_VECTORS];

pix_dispatch_control disable_dispatch = nullptr;
pix_dispatch_control enable_dispatch = nullptr;
bool pic_initialised = false;

// Set while a fault runs its vector: a second fault then cannot be reported.
volatile sig_atomic_t pix_fault_active = 0;

// The signals the host handler is plugged for, in plugging order; the child
// status signal twice, under both its names.
const int pix_plugged_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGFPE,    SIGBUS,  SIGSEGV, SIGSYS,  SIGPIPE, SIGALRM, SIGTERM,
    SIGUSR1, SIGUSR2, SIGCHLD, SIGCLD,  SIGPWR,    SIGVTALRM, SIGPROF, SIGIO, SIGTTIN, SIGTTOU, SIGURG};
// Outside the emulation's set: the debugger's trap, abort, continue and the keyboard interrupt.
const int pix_unmasked_signals[] = {SIGTRAP, SIGABRT, SIGCONT, SIGINT};
// Signals a fault raises: their vector cannot wait for a dispatch point.
const int pix_fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// Served first by the pending delivery, in this order: I/O, alarm, virtual alarm.
const int pix_priority_vectors[] = {SIGIO, SIGALRM, SIGVTALRM};
// Signals whose stray delivery ends the tool: bit n for signal n.
constexpr std::uint32_t PIX_FATAL_STRAY_MASK = 0x8A9E;

#if defined(KELDO_SANITIZE)
constexpr std::size_t PIX_FAULT_STACK_SIZE = 4u << 20;
#else
constexpr std::size_t PIX_FAULT_STACK_SIZE = 1u << 20;
#endif

const char pix_sigxcpu_catch_text[] =
    "\n\r###SIGXCPU:%d:cann't be used ,Used for HW Interrupts in HostSimulation##\n\r";
const char pix_sigxcpu_plug_text[] =
    "\n\r###SIGXCPU:%d:cann't be plugged in ,Used for HW Interrupts in HostSimulation##\n\r";

bool pix_valid_vector(int vector) { return vector >= 1 && vector < PIX_VECTORS; }

// What the host handlers and the pending delivery block: the emulation's
// signals but the faults, since a fault while its signal is blocked kills the
// process before anything can report it.
sigset_t pix_delivery_mask;

// A fault's or a stray signal's words may come from the host handler.
void pix_write(const char* text) { std_err_write_signal_safe(text, std::strlen(text)); }

void pix_write_number_line(const char* prefix, int value) {
  char digits[16];
  int n = sizeof digits;
  digits[--n] = '\0';
  digits[--n] = '\n';
  unsigned u = value < 0 ? 0u - unsigned(value) : unsigned(value);
  do {
    digits[--n] = char('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (value < 0) digits[--n] = '-';
  pix_write(prefix);
  pix_write(digits + n);
}

bool pix_take(volatile std::uint8_t* flags, int vector) {
  return __atomic_exchange_n(&flags[vector], std::uint8_t(0), __ATOMIC_SEQ_CST) != 0;
}

bool pix_take_pending(int vector) {
  if (!pix_take(pix_IRQ_Pending, vector)) return false;
  __atomic_fetch_sub(&pix_IRQ_Pending_Ints, 1u, __ATOMIC_SEQ_CST);
  return true;
}

// Faults cannot wait for a dispatch point: returning re-runs the faulting
// instruction. A kill of SIGILL or SIGFPE from outside is an ordinary signal.
bool pix_is_fault_signal(int sig) {
  for (int fault : pix_fault_signals)
    if (sig == fault) return true;
  return false;
}

bool pix_is_fault(int sig, const siginfo_t* info) {
  if (sig == SIGSEGV || sig == SIGBUS) return true;
  return (sig == SIGILL || sig == SIGFPE) && info != nullptr && info->si_code > 0;
}

bool pix_fatal_stray(int sig) { return sig >= 0 && sig <= 15 && (PIX_FATAL_STRAY_MASK & (1u << sig)) != 0; }

// A signal that would end the run through its stray vector.
bool pix_ends_run(int sig) { return pix_fatal_stray(sig) && ISR_Vector_table[sig] == pix_stray_signal; }

void pix_ISR_Real_Handler(int vector) {
  int savedIntCnt = intCnt;
  intCnt = 1;
  if (disable_dispatch != nullptr) disable_dispatch();
  _ISR_Nest_level = _ISR_Nest_level + 1;
  std::uint32_t level = pix_IRQ_Level;
  pix_IRQ_Level = CPU_LEVEL_CLOSED;
  pix_isr_handler handler = ISR_Vector_table[vector];
  if (handler != nullptr) {
    handler(vector);
  } else {
    pix_stray_signal(vector);
    const char info[] = "Executing an invalid handler ";
    err_report(0x10007, ERR_CLASS_RECOV, "PIX", __FILE__, __LINE__, info, sizeof info - 1);
  }
  pix_IRQ_Level = level;
  _ISR_Nest_level = _ISR_Nest_level - 1;
  if (enable_dispatch != nullptr) enable_dispatch();
  intCnt = savedIntCnt;
}

void pix_fault(int sig) {
  if (pix_fault_active) _exit(256 + sig);
  pix_fault_active = 1;
  ++pic_stats[sig];
  pix_ISR_Real_Handler(sig);
  pix_fault_active = 0;
}

// The host signal handler: a vector only becomes pending here. A signal
// that would end the program through its stray vector (a SIGILL sent from
// outside; the stop signals never reach it, the board's start took them) is
// only recorded as a stop request, as they are: its vector would end the
// program at any dispatch point, in the middle of whatever the task was
// doing (a container's update, its clean-up, its footer, its exit), so the
// program ends at a stop point of its own instead (a departure from running
// it as a vector).
void pix_ISR_Handler(int sig, siginfo_t* info, void*) {
  int savedErrno = errno;
  if (pix_is_fault(sig, info))
    pix_fault(sig);
  else if (pix_ends_run(sig))
    run_stop_request(sig);
  else
    pix_mark_pending(sig);
  errno = savedErrno;
}

[[noreturn]] void pix_report_stray(int sig) {
  const char info[] = "STRAY SIGNAL";
  err_report(std::uint32_t(sig), ERR_CLASS_NON_RECOV, "SIGN", __FILE__, __LINE__, info, sizeof info - 1);
  std::exit(256 + sig);
}

void pix_serve(int vector) {
  if (!pix_take_pending(vector)) return;
  ++pic_stats[vector];
  pix_ISR_Real_Handler(vector);
}

// Faults run on their own stack, so a task that ran into its stack's guard
// page is still reported.
void pix_setup_fault_stack() {
  static void* area = nullptr;
  if (area != nullptr) return;
  area = mmap(nullptr, PIX_FAULT_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) {
    area = nullptr;
    return;
  }
  stack_t ss{};
  ss.ss_sp = area;
  ss.ss_size = PIX_FAULT_STACK_SIZE;
  sigaltstack(&ss, nullptr);
}

void pix_plug(int sig) {
  // A stop signal stays with the run's stop module, which took it at the
  // program's start and ends the run at a stop point of its own, not at any
  // dispatch point (one ignored at the start stays ignored); a SIGPIPE the
  // program ignores is a failed write its one end says, no stray (departures
  // from plugging them).
  if (run_stop_holds(sig) || (sig == SIGPIPE && std_out_sigpipe_ignored())) return;
  if (sig == PIX_BOARD_SIGNAL) {
    std_out_printf(pix_sigxcpu_plug_text, sig);
    return;
  }
  struct sigaction sa {};
  sa.sa_sigaction = pix_ISR_Handler;
  sa.sa_mask = pix_delivery_mask;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  // A fault inside the fault's own vector must reach the handler again.
  if (pix_is_fault_signal(sig)) sa.sa_flags |= SA_ONSTACK | SA_NODEFER;
  if (sigaction(sig, &sa, nullptr) != 0) pix_write("Serious problem, Signal not plugged");
}

std::uint32_t pix_catch_checks(int vector, pix_isr_handler handler) {
  if (!pix_valid_vector(vector)) return PIX_ERR_VECTOR;
  if (vector == PIX_BOARD_SIGNAL) {
    std_out_printf(pix_sigxcpu_catch_text, vector);
    return PIX_ERR_VECTOR;
  }
  return handler == nullptr ? PIX_ERR_HANDLER : 0;
}

}  // namespace

void pix_mark_pending(int vector) {
  if (vector < 0 || vector >= PIX_VECTORS) return;
  if (pix_IRQ_Masked[vector]) {
    pix_IRQ_Held[vector] = 1;
    return;
  }
  if (__atomic_exchange_n(&pix_IRQ_Pending[vector], std::uint8_t(1), __ATOMIC_SEQ_CST) == 0)
    __atomic_fetch_add(&pix_IRQ_Pending_Ints, 1u, __ATOMIC_SEQ_CST);
}

bool pix_any_pending() { return pix_IRQ_Pending_Ints != 0; }

int pix_stray_signal(int sig) {
  pix_write_number_line("Stray Handler ", sig);
  if (!pix_fatal_stray(sig)) return 0;
  // The run ends here: no lock a blocked task holds may stop the report.
  pmd_mode_enable();
  pix_report_stray(sig);
}

void pix_end_by_signal(int sig) {
  pix_write_number_line("Stray Handler ", sig);
  pix_report_stray(sig);
}

void pix_init() {
  sigfillset(&full_sigmask);
  for (int sig : pix_unmasked_signals) sigdelset(&full_sigmask, sig);
  pix_delivery_mask = full_sigmask;
  for (int sig : pix_fault_signals) sigdelset(&pix_delivery_mask, sig);
  pix_IRQ_Level = 1;
  for (int v = 0; v < PIX_VECTORS; ++v) {
    pix_take_pending(v);
    pix_IRQ_Masked[v] = 0;
    pix_IRQ_Held[v] = 0;
    if (ISR_Vector_table[v] == nullptr)
      ISR_Vector_table[v] = pix_stray_signal;
    else
      pix_write("Already a handler");
    pic_stats[v] = 0;
  }
  pix_install_thread_dispatch_controls(_Thread_Disable_dispatch, _Thread_Unnest_dispatch);
  cpu_install_pending_vectors(&pix_IRQ_Pending_Ints, pix_ISR_Enable_CallPending);
  sigprocmask(SIG_UNBLOCK, &full_sigmask, nullptr);
  pix_setup_fault_stack();
  for (int sig : pix_plugged_signals) pix_plug(sig);
  pix_IRQ_Level = CPU_LEVEL_OPEN;
  pix_ISR_Enable_CallPending();
}

void pix_install_thread_dispatch_controls(pix_dispatch_control disabler, pix_dispatch_control enabler) {
  disable_dispatch = disabler;
  enable_dispatch = enabler;
}

void pix_ISR_Enable_CallPending() {
  sigset_t before;
  sigprocmask(SIG_BLOCK, &pix_delivery_mask, &before);
  if (pix_IRQ_Level != CPU_LEVEL_OPEN) {
    pix_IRQ_Level = CPU_LEVEL_OPEN;
  } else {
    for (int v : pix_priority_vectors) {
      if (pix_IRQ_Pending_Ints == 0) break;
      pix_serve(v);
    }
  }
  for (int v = 0; v < PIX_VECTORS && pix_IRQ_Pending_Ints != 0; ++v) pix_serve(v);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

std::uint32_t pic_init(int dev_num, void*) {
  if (dev_num != 0) return PIC_ERR_DEVICE;
  if (pic_initialised) return 0;
  pic_initialised = true;
  pix_init();
  return 0;
}

std::uint32_t pic_term(int, void*) { return PIC_ERR_DEVICE; }

std::uint32_t pic_set_intr_handler(int, int vector, pix_isr_handler p_handler, int) {
  if (std::uint32_t rc = pix_catch_checks(vector, p_handler)) return rc;
  ISR_Vector_table[vector] = p_handler;
  return 0;
}

std::uint32_t pix_interrupt_catch(pix_isr_handler new_isr_handler, int vector, pix_isr_handler* old_isr_handler) {
  if (std::uint32_t rc = pix_catch_checks(vector, new_isr_handler)) return rc;
  pix_install_ISR(vector, new_isr_handler, old_isr_handler);
  return 0;
}

void pix_install_ISR(int vector, pix_isr_handler new_handler, pix_isr_handler* old_handler) {
  if (old_handler != nullptr) *old_handler = ISR_Vector_table[vector];
  ISR_Vector_table[vector] = new_handler;
}

std::uint32_t pic_clear_intr_pending(int, int vector) {
  if (!pix_valid_vector(vector)) return PIX_ERR_VECTOR;
  pix_take_pending(vector);
  pix_IRQ_Held[vector] = 0;
  return 0;
}

// Masking holds the vector's arrivals in the process instead of blocking its
// host signal: the signal mask stays as it is, with no system call.
std::uint32_t pic_mask_intr(int, int vector) {
  if (!pix_valid_vector(vector)) return PIX_ERR_VECTOR;
  pix_IRQ_Masked[vector] = 1;
  if (pix_take_pending(vector)) pix_IRQ_Held[vector] = 1;
  return 0;
}

std::uint32_t pic_unmask_intr(int, int vector) {
  if (!pix_valid_vector(vector)) return PIX_ERR_VECTOR;
  pix_IRQ_Masked[vector] = 0;
  if (pix_take(pix_IRQ_Held, vector)) pix_mark_pending(vector);
  return 0;
}

void print_pic_stats() {
  dbg_printf("PIC statistics (handler (i.e. vector) number and number of times it was called)\n\r");
  for (int v = 0; v < PIX_VECTORS; ++v)
    if (pic_stats[v] != 0) dbg_printf("  Vector %d: %ld\n\r", v, static_cast<long>(pic_stats[v]));
  dbg_printf("  Total number of vectors: %d\n\r", PIX_VECTORS);
}
