/*
 * Keeps 200 board interrupt entries and delivers them through the emulated signal-24 vector. The
 * host handler marks an entry pending and, unless signal 24 is held, marks the vector pending; the
 * vector then calls the handlers of pending unmasked entries. A count of pending entries lets each
 * pass stop early. Releasing the hold, unmasking an entry or leaving the outermost critical
 * section serves whatever waited.
 */
#include "platform/board/board_intr.h"

#include "platform/board/board_pic.h"
#include "platform/cpu/cpu_port.h"

board_intr_entry intr_table[BOARD_INTRS];
volatile sig_atomic_t IsSignal_masked = 0;
int disable_intr_count = 0;
std::uint32_t org_intr_mode = 0;

namespace {

// Entries with their pending flag set; the signal-24 handler adds to it.
volatile std::uint32_t board_pending_entries = 0;

bool board_valid_intr(int intr) { return intr >= 0 && intr < BOARD_INTRS; }

void board_mark_entry(board_intr_entry& e) {
  // Only a change from 0 to 1 is counted, so repeated arrivals of one number before it is served
  // collapse into one handler call.
  if (__atomic_exchange_n(&e.pending, 1, __ATOMIC_SEQ_CST) == 0)
    __atomic_fetch_add(&board_pending_entries, 1u, __ATOMIC_SEQ_CST);
}

bool board_take_entry(board_intr_entry& e) {
  if (__atomic_exchange_n(&e.pending, 0, __ATOMIC_SEQ_CST) == 0) return false;
  __atomic_fetch_sub(&board_pending_entries, 1u, __ATOMIC_SEQ_CST);
  return true;
}

// A masked entry keeps its pending flag until it is unmasked.
void board_run_entry(board_intr_entry& e) {
  if (e.masked) return;
  // A pending entry without a handler loses its flag and nothing is called.
  if (board_take_entry(e) && e.handler != nullptr) e.handler(e.dev_num);
}

void board_run_pending_entries() {
  for (int i = 0; i < BOARD_INTRS && board_pending_entries != 0; ++i) board_run_entry(intr_table[i]);
}

// Entries that arrived while signal 24 was held are served at the next
// dispatch point, as the held host signal would have been.
void board_release_signal() {
  IsSignal_masked = 0;
  if (board_pending_entries != 0) pix_mark_pending(PIX_BOARD_SIGNAL);
}

// Marks the entry first and reads the hold after, so a release between the
// two still finds the entry pending.
void board_signal_handler(int, siginfo_t* info, void*) {
  int intr = info->si_value.sival_int;
  if (!board_valid_intr(intr)) return;
  board_intr_entry& e = intr_table[intr];
  // Arrivals for an entry with no handler, or one that is masked, are dropped rather than kept
  // pending.
  if (e.handler == nullptr || e.masked) return;
  board_mark_entry(e);
  if (!IsSignal_masked) pix_mark_pending(PIX_BOARD_SIGNAL);
}

int board_intr_vector(int) {
  if (!IsSignal_masked) board_run_pending_entries();
  return 0;
}

bool board_any_unmasked_handler() {
  for (const board_intr_entry& e : intr_table)
    if (e.handler != nullptr && !e.masked) return true;
  return false;
}

}  // namespace

void interupt_init() {
  for (board_intr_entry& e : intr_table) {
    // Taking the flag first keeps board_pending_entries matched to the flags before the entry is
    // zeroed.
    board_take_entry(e);
    e = board_intr_entry{};
  }
  IsSignal_masked = 0;
  disable_intr_count = 0;
  struct sigaction sa {};
  sa.sa_sigaction = board_signal_handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  sigaction(PIX_BOARD_SIGNAL, &sa, nullptr);
}

void board_intr_attach_vector() { pix_install_ISR(PIX_BOARD_SIGNAL, board_intr_vector, nullptr); }

int board_set_intr_handler(int intr, board_intr_handler p_handler, int dev_num) {
  if (!board_valid_intr(intr)) return 0;
  intr_table[intr].dev_num = dev_num;
  intr_table[intr].handler = p_handler;
  return 0;
}

int board_reset_intr_handler(int intr) {
  if (board_valid_intr(intr)) intr_table[intr].handler = nullptr;
  return 0;
}

void board_mask_intr(int intr) {
  if (!board_valid_intr(intr)) return;
  intr_table[intr].masked = 1;
  // Signal 24 is held only once no entry is left with both a handler and no mask.
  if (!IsSignal_masked && !board_any_unmasked_handler()) IsSignal_masked = 1;
}

void board_unmask_intr(int intr) {
  if (!board_valid_intr(intr)) return;
  board_intr_entry& e = intr_table[intr];
  e.masked = 0;
  if (IsSignal_masked) board_release_signal();
  // The entry's waiting arrival runs here, in the caller, rather than at a dispatch point.
  board_run_entry(e);
}

void board_disable_intrs() {
  // Only the outermost disable holds signal 24 and saves the CPU level; nested calls only count.
  if (disable_intr_count++ != 0) return;
  IsSignal_masked = 1;
  org_intr_mode = _CPU_ISR_Disable();
}

void board_enable_intrs() {
  // An enable without a matching disable is ignored. The outermost one clears the hold even if
  // board_mask_intr set it, then runs the waiting entries directly.
  if (disable_intr_count == 0) return;
  if (--disable_intr_count != 0) return;
  IsSignal_masked = 0;
  _CPU_ISR_Enable(org_intr_mode);
  if (board_pending_entries != 0) board_run_pending_entries();
}

int board_get_mask_status(int vector) {
  if (IsSignal_masked) return BOARD_MASK_HELD;
  return board_valid_intr(vector) ? int(intr_table[vector].masked) : 0;
}

void board_set_intr_pending(int vector) {
  // Marks only the entry; it is served at the vector's next run, at an unmask or at the outermost
  // enable.
  if (board_valid_intr(vector)) board_mark_entry(intr_table[vector]);
}

int board_clear_intr_pending() { return 0; }
