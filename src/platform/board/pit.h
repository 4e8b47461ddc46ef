// The node's programmable interval timers, emulated with the host's interval
// timers. Devices 0..2 are bound to a host timer kind and its signal by
// pit_assign; a device's expiries arrive as that signal's vector.
#ifndef KELDO_PLATFORM_BOARD_PIT_H
#define KELDO_PLATFORM_BOARD_PIT_H

#include <cstdint>

constexpr int PIT_DEVICES = 8;

// Result codes.
constexpr std::uint32_t PIT_ERR_DEVICE = 0x13001;     // invalid device or host failure
constexpr std::uint32_t PIT_ERR_NOT_INIT = 0x13003;
constexpr std::uint32_t PIT_ERR_OPEN = 0x13004;       // already open, or timers already assigned
constexpr std::uint32_t PIT_ERR_NOT_OPEN = 0x13005;
constexpr std::uint32_t PIT_ERR_NO_INTR = 0x13006;    // the mode needs interrupts
constexpr std::uint32_t PIT_ERR_MODE = 0x1301F;       // invalid mode, or nothing to read
constexpr std::uint32_t PIT_ERR_ZERO = 0x13020;       // zero time or zero sub-tick count
constexpr std::uint32_t PIT_ERR_NO_COUNT = 0x13021;

enum pit_mode_type : std::int32_t {
  PIT_MODE_NONE = 0,
  PIT_MODE_CYCLIC = 1,
  PIT_MODE_CYCLIC_INTR = 2,
  PIT_MODE_TIMEOUT = 3,
  PIT_MODE_TIMEOUT_INTR = 4,
  PIT_MODE_DELAY = 5,
  PIT_MODE_COUNT = 6
};

enum e_pitunix_types { PITUNIX_REAL = 0, PITUNIX_VIRTUAL = 1, PITUNIX_PROF = 2 };

enum pit_ctrl_type : std::int32_t {
  PIT_CTRL_RESTART = 0,
  PIT_CTRL_ENABLE = 1,
  PIT_CTRL_DISABLE = 2,
  PIT_CTRL_SUBTICKS = 3
};

typedef void (*pit_isr_callback)(int dev_num);
typedef int (*pit_subticks_callback)(int dev_num);

struct pit_data_type {
  std::int32_t init;
  bool open;
  bool intr;
  pit_mode_type mode;
  pit_isr_callback p_isr_callback;
  bool count_start;
  std::uint32_t count_intr;
  std::uint32_t count_reload_sec;
  std::uint32_t count_reload_usec;
  std::uint32_t subticks_reload;
  std::uint32_t subticks;
  pit_subticks_callback p_isr_subticks_callback;
  std::int32_t unix_timer;   // host timer kind: 0 real, 1 virtual, 2 profiling
  std::int32_t bsp_irq_num;  // vector (host signal) of the timer
};

struct pit_init_data_type {
  std::uint8_t bound;
  bool intr;
  std::uint32_t intr_num;   // not used: the vector is the device's own
  std::uint32_t addr;
  std::uint32_t clk_freq_hz;
};

struct pit_time_type {
  std::uint32_t sec;
  std::uint32_t usec;
};

struct pit_open_data_type {
  pit_time_type time;
  pit_mode_type mode;
  pit_isr_callback p_isr_callback;
};

struct pit_ctrl_data_type {
  pit_ctrl_type ctrl;
  pit_time_type time;
  std::uint32_t subticks;
  pit_subticks_callback p_isr_subticks_callback;
  pit_subticks_callback p_prev_isr_subticks_callback;
};

struct pit_read_data_type {
  pit_time_type time;
};

extern pit_data_type pit_data[PIT_DEVICES];
extern bool pit_timers_assigned;

std::uint32_t pit_assign(int dev0type, int dev1type, int dev2type);
std::uint32_t pit_init(int dev_num, const pit_init_data_type* p_init_data);
std::uint32_t pit_term(int dev_num, void* p_term_data);
std::uint32_t pit_open(int dev_num, const pit_open_data_type* p_open_data);
std::uint32_t pit_close(int dev_num, void* p_close_data);
std::uint32_t pit_ctrl(int dev_num, pit_ctrl_data_type* p_ctrl_data);
std::uint32_t pit_read(int dev_num, pit_read_data_type* p_read_data);
// Vector handler of every timer vector: runs the device that owns it.
int pit_isr(int vector);
// True while a device runs cyclically with interrupts: then time comes from
// the host timer, and idle waits for its signal instead of advancing time.
bool pit_interrupt_clock_open();

#endif
