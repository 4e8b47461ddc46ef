// The board's interrupt controller, emulated on host signals: each host signal
// number is a vector. A host signal handler only marks its vector pending; the
// pending vectors run at the executive's next dispatch point (end of a
// directive, level drop to 0, task switch, idle, a host wait) with thread
// dispatch disabled and the emulation's signals blocked. Faults cannot wait:
// they run their vector at once, on an alternate signal stack. The stop
// signals belong to the run's stop module (platform/common/run_stop.h), which
// the board's start has them taken by before anything else of the program,
// so the controller never plugs them; a signal from outside that would end
// the program through its stray vector is recorded as a stop request as they
// are, and the program ends at a stop point of its own.
#ifndef KELDO_PLATFORM_BOARD_BOARD_PIC_H
#define KELDO_PLATFORM_BOARD_BOARD_PIC_H

#include <csignal>
#include <cstdint>

// Result codes of the controller calls.
constexpr std::uint32_t PIC_ERR_DEVICE = 0x13001;   // invalid device number
constexpr std::uint32_t PIX_ERR_VECTOR = 10;        // invalid vector number, or vector 24
constexpr std::uint32_t PIX_ERR_HANDLER = 9;        // null handler

constexpr int PIX_VECTORS = 64;     // vectors 0..63; 1..63 are valid
constexpr int PIX_BOARD_SIGNAL = 24; // SIGXCPU: carries the board's own interrupts

// A vector handler takes the vector number.
typedef int (*pix_isr_handler)(int vector);
typedef void (*pix_dispatch_control)();

// Controller state. The emulated level itself belongs to the CPU port.
extern pix_isr_handler ISR_Vector_table[PIX_VECTORS];
extern unsigned long pic_stats[PIX_VECTORS];   // deliveries per vector
extern sigset_t full_sigmask;
extern volatile int intCnt;                     // 1 while a vector handler runs
// Pending vectors and their number; host signal handlers change both, each
// change one atomic exchange or add.
extern volatile std::uint8_t pix_IRQ_Pending[PIX_VECTORS];
extern volatile std::uint32_t pix_IRQ_Pending_Ints;

std::uint32_t pic_init(int dev_num, void* p_init_data);
std::uint32_t pic_term(int dev_num, void* p_term_data);
std::uint32_t pic_set_intr_handler(int dev_num, int vector, pix_isr_handler p_handler, int intr_dev_num);
std::uint32_t pic_clear_intr_pending(int dev_num, int vector);
std::uint32_t pic_mask_intr(int dev_num, int vector);
std::uint32_t pic_unmask_intr(int dev_num, int vector);

void pix_init();
std::uint32_t pix_interrupt_catch(pix_isr_handler new_isr_handler, int vector, pix_isr_handler* old_isr_handler);
// Only swaps the entry: no checks, no text.
void pix_install_ISR(int vector, pix_isr_handler new_handler, pix_isr_handler* old_handler);
void pix_install_thread_dispatch_controls(pix_dispatch_control disabler, pix_dispatch_control enabler);
// Runs every pending vector (the emulated level ends at 0).
void pix_ISR_Enable_CallPending();
bool pix_any_pending();
// Marks a vector pending as a host signal does (async-signal-safe).
void pix_mark_pending(int vector);
// The default of every vector: writes "Stray Handler %d\n"; a hang-up,
// interrupt, quit, illegal instruction, bus error, kill, segmentation fault
// or termination ends the tool through the error service.
int pix_stray_signal(int sig);

// The end of a run at its stop point for sig: as a stray vector's, without
// leaving the run's locks aside: "Stray Handler %d\n" and the error report.
[[noreturn]] void pix_end_by_signal(int sig);

void print_pic_stats();

#endif
