// The emulated board: hardware start-up, RAM queries, resets, and the host
// waits that let emulated interrupts through while host code blocks.
#ifndef KELDO_PLATFORM_BOARD_BOARD_H
#define KELDO_PLATFORM_BOARD_BOARD_H

#include <poll.h>

#include <cstddef>
#include <cstdint>

#include "exec/kword.h"

// Start-up, before the executive exists: the CRC-32 table, the reset-safe
// zone backed by prozFile, then board_init. In the tool the result is 10: no
// interval timer is bound to a host timer, so timer 0 has no vector.
std::uint32_t hardware_init(const char* prozFile);
// Interrupt controller, board interrupts, interval timers 0 and 1; the first
// failure. Also connects the executive's clock, idle and stuck hooks.
std::uint32_t board_init();
std::uint32_t board_reinit();

kword board_get_ram_base();
std::size_t board_get_ram_size();

// The root entry pSOS_init puts into the pSOS+ configuration table; the
// process entry names its root task here before MAIN (default: none).
void board_set_root_entry(void (*entry)());

// Resets end the process: board_reset with exit(0), the others with _exit(1).
[[noreturn]] void board_reset();
[[noreturn]] void software_reset();
[[noreturn]] void software_reload();
[[noreturn]] void hard_reset();
[[noreturn]] void card_wide_poweron_reset();
int scc_translate_signal(int signal);
int board_control_device_mode(int dev_num, int mode);

// A dispatch point for host code: runs the pending vectors when the emulated
// level is 0, then lets the executive switch to a task a vector readied.
void board_wait_point();
// poll(2) for host code that blocks long: a host signal that arrives during
// the wait passes a dispatch point and the wait goes on for the time left
// (timeout_ms < 0: no limit). Returns what poll returns, EINTR only when the
// run has a stop request to act on (platform/common/run_stop.h).
int board_poll(struct pollfd* fds, nfds_t nfds, int timeout_ms);
// Waits until standard input can be read (or has ended); as board_poll.
int board_poll_stdin(int timeout_ms);

// Idle's question for pending host signals, the executive's pending-vector
// hook: true once it ran them, or when a task already waits to be switched
// to; false when nothing can bring one (no host clock, no buffered line).
bool board_idle_vectors();

// The board's clock tick: announces one executive tick.
void board_tick();

#endif
