// The board's own interrupt numbers (0..199), delivered through host signal
// 24 (SIGXCPU) with the number as the signal's value, and the board-wide
// critical section board_disable_intrs / board_enable_intrs.
//
// Holding signal 24 is an in-process flag that the signal-24 path consults,
// not a change of the process signal mask: a disable/enable pair makes no
// system call, as the memory manager's interrupt lock needs.
#ifndef KELDO_PLATFORM_BOARD_BOARD_INTR_H
#define KELDO_PLATFORM_BOARD_BOARD_INTR_H

#include <csignal>
#include <cstdint>

constexpr int BOARD_INTRS = 200;
// board_get_mask_status while signal 24 is held.
constexpr int BOARD_MASK_HELD = 2;

typedef void (*board_intr_handler)(int dev_num);

struct board_intr_entry {
  board_intr_handler handler;
  int dev_num;
  volatile sig_atomic_t masked;
  volatile sig_atomic_t pending;
};

extern board_intr_entry intr_table[BOARD_INTRS];
extern volatile sig_atomic_t IsSignal_masked;   // signal 24 held
extern int disable_intr_count;                   // nesting depth of board_disable_intrs
extern std::uint32_t org_intr_mode;              // level saved by the outermost disable

// Clears the table and installs the signal-24 handler.
void interupt_init();
// Connects the signal-24 path to its vector; after pic_init.
void board_intr_attach_vector();

int board_set_intr_handler(int intr, board_intr_handler p_handler, int dev_num);
int board_reset_intr_handler(int intr);
void board_mask_intr(int intr);
void board_unmask_intr(int intr);
void board_disable_intrs();
void board_enable_intrs();
int board_get_mask_status(int vector);
void board_set_intr_pending(int vector);
int board_clear_intr_pending();

#endif
