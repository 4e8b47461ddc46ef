#include "platform/board/board.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "exec/exec_internal.h"
#include "exec/exec_port.h"
#include "memory/prozone/prozone.h"
#include "platform/board/board_intr.h"
#include "platform/board/board_pic.h"
#include "platform/board/pit.h"
#include "platform/board/scc.h"
#include "platform/common/config_words.h"
#include "platform/common/crc.h"
#include "platform/common/err_service.h"
#include "platform/common/os_calls.h"
#include "platform/common/run_stop.h"
#include "platform/cpu/cpu_port.h"
#include "platform/psos/psos_config.h"

namespace {

// Every program that starts the node takes the run's stop signals before
// anything else of it exists, by construction: this constructor sits beside
// hardware_init, which every start of the node calls, and runs ahead of every
// static object of the program (those run at the default priority, after
// every numbered one). A signal that would end the program is from then on a
// stop request, acted on at the program's stop points; the interrupt
// controller never serves it as a vector (board_pic.h).
[[gnu::constructor(101)]] void boardTakesStopsFirst() { run_stop_take_first(); }

constexpr std::uint32_t CRC32_POLY = 0x04C11DB7;

// The reset-safe zone's layout as the start-up gives it.
constexpr std::uint32_t PROZONE_COMMON_SIZE = 256;
constexpr std::uint32_t PROZONE_MASTER_POINTERS = 32;

// Interval timers 0 and 1 of the board, 1000 Hz each.
struct board_timer_row {
  int dev_num;
  std::uint32_t vector;
};
const board_timer_row board_timers[] = {{0, SIGVTALRM}, {1, SIGALRM}};
constexpr std::uint32_t BOARD_TIMER_HZ = 1000;

constexpr std::uint32_t STUCK_ERROR = 0x10007;

// Vectors can run here: pending, level open, no vector running.
bool board_vectors_due() { return pix_any_pending() && pix_IRQ_Level == CPU_LEVEL_OPEN && intCnt == 0; }

// Idle has work other than waiting: a vector to run, or a task that a vector
// already readied (every level opened on idle's way serves pending vectors)
// and that the dispatch after idle's pass switches to.
bool board_idle_has_work() { return board_vectors_due() || _Context_Switch_necessary; }

// One host wait with the plugged signals blocked until ppoll opens them, so
// a signal that came just before the wait cannot be slept through. The
// keyboard interrupt is plugged too, though outside the emulation's set.
// stopWakes: a stop request of the run ends the wait as a signal does.
int board_host_wait_once(struct pollfd* fds, nfds_t nfds, const timespec* limit, bool stopWakes = false) {
  sigset_t waitMask = full_sigmask;
  sigaddset(&waitMask, SIGINT);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &waitMask, &before);
  int rc = -1;
  int err = EINTR;
  if (!board_idle_has_work() && !(stopWakes && run_stop_pending() != 0)) {
    rc = ppoll(fds, nfds, limit, &before);
    err = errno;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = err;
  return rc;
}

timespec board_now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

// Time from now to deadline, never negative.
timespec board_time_left(const timespec& deadline) {
  timespec now = board_now();
  long long ns = (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
  if (ns < 0) ns = 0;
  return timespec{time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
}

// While a serial line is open in buffered mode its bytes arrive in real
// time: idle waits for a host signal up to the earliest timed wait (which
// idle then advances the clock to), or without limit when there is none.
// False when the wait ran out.
bool board_serial_wait() {
  const std::uint32_t level = _CPU_ISR_Disable();
  const rtems_interval ticks = _Watchdog_Ticks_to_first();
  _CPU_ISR_Enable(level);
  if (ticks == 0) {
    board_host_wait_once(nullptr, 0, nullptr);
    return true;
  }
  const rtems_interval perSecond = rtems_clock_get_ticks_per_second();
  const long long ms = static_cast<long long>(ticks) * (1000 / (perSecond != 0 ? perSecond : 1000));
  timespec deadline = board_now();
  deadline.tv_sec += time_t(ms / 1000);
  deadline.tv_nsec += long(ms % 1000 * 1000000);
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  for (;;) {
    if (board_idle_has_work()) return true;
    const timespec left = board_time_left(deadline);
    if (left.tv_sec == 0 && left.tv_nsec == 0) return false;
    board_host_wait_once(nullptr, 0, &left);
  }
}

// Nothing can ever run again: the run ends with an error record.
void board_stuck() {
  pmd_mode_enable();
  const char info[] = "all tasks blocked";
  err_report(STUCK_ERROR, ERR_CLASS_NON_RECOV, "krnl", __FILE__, __LINE__, info, sizeof info - 1);
  std::exit(ERR_EXIT_STATUS);
}

void board_connect_executive() {
  exec_clear_tick_hooks();
  exec_add_tick_hook(board_tick);
  exec_set_pending_vector_hook(board_idle_vectors);
  exec_set_stuck_handler(board_stuck);
}

std::uint32_t board_timers_init() {
  for (const board_timer_row& row : board_timers) {
    pit_init_data_type init{};
    init.intr = true;
    init.intr_num = row.vector;
    init.clk_freq_hz = BOARD_TIMER_HZ;
    if (std::uint32_t rc = pit_init(row.dev_num, &init)) return rc;
  }
  return 0;
}

}  // namespace

// Idle's question for pending host signals. While a timer runs cyclically
// with interrupts, time comes from the host: idle waits for the next signal.
bool board_idle_vectors() {
  bool hostClock = pit_interrupt_clock_open();
  for (;;) {
    if (board_idle_has_work()) {
      cpu_call_pending_if_open();
      return true;
    }
    if (hostClock) {
      board_host_wait_once(nullptr, 0, nullptr);
    } else if (!scc_buffered_open() || !board_serial_wait()) {
      return false;
    }
  }
}

std::uint32_t hardware_init(const char* prozFile) {
  mk_crc32_table(CRC32_POLY, crc32_hw);
  prozone_init(0, PROZONE_COMMON_SIZE, PROZONE_MASTER_POINTERS, 0, prozFile);
  return board_init();
}

std::uint32_t board_init() {
  board_connect_executive();
  interupt_init();
  if (std::uint32_t rc = pic_init(0, nullptr)) return rc;
  board_intr_attach_vector();
  return board_timers_init();
}

std::uint32_t board_reinit() { return board_init(); }

kword board_get_ram_base() { return kword(free_mem_start); }

std::size_t board_get_ram_size() { return ram_size; }

void board_reset() { std::exit(0); }
void software_reset() { _exit(1); }
void software_reload() { _exit(1); }
void hard_reset() { _exit(1); }
void card_wide_poweron_reset() { _exit(1); }
int scc_translate_signal(int) { return 0; }
int board_control_device_mode(int, int) { return 0; }

void board_wait_point() {
  cpu_call_pending_if_open();
  if (_Thread_Executing_get() == nullptr || _ISR_Nest_level != 0 || _Thread_Dispatch_disable_level != 0) return;
  _Thread_Disable_dispatch();
  _Thread_Enable_dispatch();
}

int board_poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) {
  timespec deadline = board_now();
  deadline.tv_sec += timeout_ms / 1000;
  deadline.tv_nsec += long(timeout_ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  for (;;) {
    board_wait_point();
    // The run acts on its stop request before it waits again.
    if (run_stop_pending() != 0) {
      errno = EINTR;
      return -1;
    }
    timespec left = board_time_left(deadline);
    int rc = board_host_wait_once(fds, nfds, timeout_ms < 0 ? nullptr : &left, true);
    if (rc >= 0 || errno != EINTR) return rc;
  }
}

int board_poll_stdin(int timeout_ms) {
  struct pollfd fd{STDIN_FILENO, POLLIN, 0};
  return board_poll(&fd, 1, timeout_ms);
}

void board_tick() { tm_tick(); }
