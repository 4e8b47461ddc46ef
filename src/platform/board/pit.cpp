/*
 * Drives interval-timer devices through the host's setitimer timers. pit_assign binds devices 0..2
 * to a timer kind and its signal, and pit_init can hook pit_isr on that signal's vector. pit_open
 * then picks a mode, and pit_ctrl starts, restarts or re-tunes the timer. Times are kept as
 * seconds plus microseconds and turned into one microsecond count for arithmetic. Interrupt modes
 * reach the caller's callback through pit_isr, which finds the owning device through intr_dev.
 * Calls go assign, init, open, then ctrl or read; close and term undo open and init.
 */
#include "platform/board/pit.h"

#include <sys/time.h>

#include <csignal>

#include "platform/board/board_pic.h"
#include "platform/common/err_service.h"

// One record per device, zeroed at start, so a device is neither initialised nor open until
// pit_init runs.
pit_data_type pit_data[PIT_DEVICES];
// Set by the first successful pit_assign; every later call answers PIT_ERR_OPEN.
bool pit_timers_assigned = false;

namespace {

// Indexed by e_pitunix_types: the host timer kind and the signal it raises.
const int pitunix_type_lut[] = {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF};
// Same index as pitunix_type_lut: each host timer kind raises its own signal, and that signal
// number is also the vector.
const int pitunix_irq_lut[] = {SIGALRM, SIGVTALRM, SIGPROF};
constexpr int PITUNIX_TYPES = 3;

// Vector -> device that owns it.
constexpr int PIT_INTR_VECTORS = 32;
// Only vectors below 32 are recorded; pit_isr sends any other vector to device 0.
int intr_dev[PIT_INTR_VECTORS];

constexpr std::uint32_t USEC_PER_SEC = 1000000;

// Sub-tick callback of a device that has none set; pit_isr calls it only while subticks_reload is
// non-zero.
int pit_default_subticks(int) { return 0; }
// Left on the vector by pit_term, so a late signal does nothing.
int pit_empty_isr(int) { return 0; }
// Count mode's interrupt callback: each expiry adds one whole period to what pit_read_count
// reports.
void count_isr(int dev_num) { ++pit_data[dev_num].count_intr; }

bool pit_bad_device(int dev_num) { return dev_num < 0 || dev_num >= PIT_DEVICES; }
bool pit_is_zero(pit_time_type t) { return t.sec == 0 && t.usec == 0; }

// For example, {2, 500000} gives 2500000 microseconds, and pit_time splits that back into the same
// pair.
std::uint64_t pit_usec(pit_time_type t) { return std::uint64_t(t.sec) * USEC_PER_SEC + t.usec; }
pit_time_type pit_time(std::uint64_t usec) {
  return {std::uint32_t(usec / USEC_PER_SEC), std::uint32_t(usec % USEC_PER_SEC)};
}

// Starts (or, with a zero first expiry, stops) the device's host timer.
std::uint32_t pit_arm(const pit_data_type& d, pit_time_type first, pit_time_type interval) {
  itimerval v{};
  v.it_interval.tv_sec = interval.sec;
  v.it_interval.tv_usec = interval.usec;
  v.it_value.tv_sec = first.sec;
  v.it_value.tv_usec = first.usec;
  // Any setitimer failure is reported as PIT_ERR_DEVICE.
  return setitimer(d.unix_timer, &v, nullptr) == 0 ? 0 : PIT_ERR_DEVICE;
}

// A cyclic timer's first expiry is one microsecond short of its period, so the
// first period ends with the same phase as the following ones. Never zero: a
// zero first expiry would stop the host timer.
std::uint32_t pit_arm_cyclic(const pit_data_type& d, pit_time_type period) {
  std::uint64_t first = pit_usec(period);
  // A period of {0, 10000} gives a first expiry of 9999 us. A 1 us period keeps its 1 us, and a
  // zero period stays zero, which stops the timer.
  if (first > 1) --first;
  return pit_arm(d, pit_time(first), period);
}

std::uint32_t pit_stop(const pit_data_type& d) { return pit_arm(d, {0, 0}, {0, 0}); }

std::uint64_t pit_remaining(const pit_data_type& d) {
  itimerval v{};
  // A failed read counts as nothing left, so pit_elapsed then reports the whole periods.
  if (getitimer(d.unix_timer, &v) != 0) return 0;
  return std::uint64_t(v.it_value.tv_sec) * USEC_PER_SEC + std::uint64_t(v.it_value.tv_usec);
}

pit_time_type pit_period(const pit_data_type& d) { return {d.count_reload_sec, d.count_reload_usec}; }
void pit_set_period(pit_data_type& d, pit_time_type t) {
  d.count_reload_sec = t.sec;
  d.count_reload_usec = t.usec;
}

// Elapsed time of `periods` whole periods less what the host timer still has to run.
pit_time_type pit_elapsed(const pit_data_type& d, std::uint64_t periods) {
  std::uint64_t total = periods * pit_usec(pit_period(d));
  std::uint64_t left = pit_remaining(d);
  // For 3 periods of 10000 us with 4000 us left, the result is 26000 us. When more is left than
  // the total, the result is clamped to 0.
  return pit_time(total > left ? total - left : 0);
}

void pit_open_vector(const pit_data_type& d) {
  // A vector marked pending while it was masked is cleared first, so unmasking does not deliver a
  // stale expiry at once.
  pic_clear_intr_pending(0, d.bsp_irq_num);
  pic_unmask_intr(0, d.bsp_irq_num);
}

// Leaves init, intr, the host binding and p_isr_callback as they are; only the per-open state
// returns to pit_init's values.
void pit_reset_open_state(pit_data_type& d) {
  d.mode = PIT_MODE_NONE;
  d.open = false;
  d.subticks_reload = 0;
  d.subticks = 0;
  d.count_start = false;
  d.count_intr = 0;
  d.p_isr_subticks_callback = pit_default_subticks;
}

std::uint32_t pit_open_cyclic(pit_data_type& d, const pit_open_data_type& o) {
  // Zero time is refused before anything is armed.
  if (pit_is_zero(o.time)) return PIT_ERR_ZERO;
  if (o.mode == PIT_MODE_CYCLIC_INTR) {
    if (!d.intr) return PIT_ERR_NO_INTR;
    d.p_isr_callback = o.p_isr_callback;
  }
  pit_set_period(d, o.time);
  if (pit_arm_cyclic(d, o.time) != 0) return PIT_ERR_DEVICE;
  // Plain cyclic mode is read by polling through pit_read, so only the interrupt mode opens its
  // vector.
  if (o.mode == PIT_MODE_CYCLIC_INTR) pit_open_vector(d);
  return 0;
}

std::uint32_t pit_open_mode(pit_data_type& d, const pit_open_data_type& o) {
  switch (o.mode) {
    case PIT_MODE_CYCLIC:
    case PIT_MODE_CYCLIC_INTR:
      return pit_open_cyclic(d, o);
    case PIT_MODE_TIMEOUT_INTR:
      // Timeout modes only record the callback here; pit_ctrl arms the timer.
      if (!d.intr) return PIT_ERR_NO_INTR;
      d.p_isr_callback = o.p_isr_callback;
      return 0;
    case PIT_MODE_TIMEOUT:
    case PIT_MODE_DELAY:
      return 0;
    case PIT_MODE_COUNT:
      // Without interrupts, count_intr stays 0 and pit_read_count can measure only the current
      // period.
      if (d.intr) d.p_isr_callback = count_isr;
      return 0;
    default:
      return PIT_ERR_MODE;
  }
}

std::uint32_t pit_ctrl_cyclic_intr(pit_data_type& d, pit_ctrl_data_type& c) {
  switch (c.ctrl) {
    case PIT_CTRL_RESTART:
      pit_set_period(d, c.time);
      return pit_arm_cyclic(d, c.time);
    case PIT_CTRL_ENABLE:
      pit_open_vector(d);
      return 0;
    case PIT_CTRL_DISABLE:
      return pic_mask_intr(0, d.bsp_irq_num);
    case PIT_CTRL_SUBTICKS:
      if (c.subticks == 0) return PIT_ERR_ZERO;
      c.p_prev_isr_subticks_callback = d.p_isr_subticks_callback;
      d.p_isr_subticks_callback = c.p_isr_subticks_callback;
      // The count is stored less one because pit_isr loops from 0 to subticks inclusive: a count
      // of 4 stores 3 and runs the callback 4 times per expiry. Only the first such control sets
      // the count. Later ones only swap the callback and hand the old one back.
      if (d.subticks_reload == 0) d.subticks_reload = d.subticks = c.subticks - 1;
      return 0;
    default:
      return PIT_ERR_MODE;
  }
}

// Waits, reading the host timer, until a one-shot expiry has run out.
void pit_wait_expiry(const pit_data_type& d) {
  while (pit_remaining(d) != 0) {
  }
}

std::uint32_t pit_ctrl_mode(pit_data_type& d, pit_ctrl_data_type& c) {
  // Cyclic and plain timeout modes accept any time here, zero included, and a zero time stops the
  // host timer.
  switch (d.mode) {
    case PIT_MODE_CYCLIC:
      pit_set_period(d, c.time);
      return pit_arm_cyclic(d, c.time);
    case PIT_MODE_CYCLIC_INTR:
      return pit_ctrl_cyclic_intr(d, c);
    case PIT_MODE_TIMEOUT:
      return pit_arm(d, c.time, {0, 0});
    default:
      break;
  }
  // The remaining modes need an opened mode and a non-zero time. The time is also kept as the
  // period that pit_elapsed uses.
  if (d.mode == PIT_MODE_NONE) return PIT_ERR_MODE;
  if (pit_is_zero(c.time)) return PIT_ERR_ZERO;
  pit_set_period(d, c.time);
  switch (d.mode) {
    case PIT_MODE_TIMEOUT_INTR:
      if (pit_arm(d, c.time, {0, 0}) != 0) return PIT_ERR_DEVICE;
      pit_open_vector(d);
      return 0;
    case PIT_MODE_DELAY:
      if (pit_arm(d, c.time, {0, 0}) != 0) return PIT_ERR_DEVICE;
      pit_wait_expiry(d);
      return 0;
    case PIT_MODE_COUNT:
      // The timer re-arms with the same interval, so whole periods keep running and count_isr
      // counts them while interrupts are on.
      if (pit_arm(d, c.time, c.time) != 0) return PIT_ERR_DEVICE;
      d.count_start = true;
      if (d.intr) {
        d.count_intr = 0;
        pic_unmask_intr(0, d.bsp_irq_num);
      }
      return 0;
    default:
      return PIT_ERR_MODE;
  }
}

std::uint32_t pit_read_count(pit_data_type& d, pit_read_data_type& r) {
  if (!d.count_start) return PIT_ERR_NO_COUNT;
  // The periods already counted, plus the current one, less what remains of it. With 2 interrupts,
  // a 10000 us period and 3000 us left, that gives 27000 us.
  r.time = pit_elapsed(d, std::uint64_t(d.count_intr) + 1);
  // Reading ends the count: the timer stops, and a new count needs another pit_ctrl call.
  pit_stop(d);
  if (d.intr) pic_mask_intr(0, d.bsp_irq_num);
  d.count_start = false;
  d.count_intr = 0;
  return 0;
}

// Common checks of the calls on an initialised device.
std::uint32_t pit_check(int dev_num) {
  if (pit_bad_device(dev_num)) return PIT_ERR_DEVICE;
  return pit_data[dev_num].init ? 0 : PIT_ERR_NOT_INIT;
}

}  // namespace

std::uint32_t pit_assign(int dev0type, int dev1type, int dev2type) {
  if (pit_timers_assigned) return PIT_ERR_OPEN;
  const int types[] = {dev0type, dev1type, dev2type};
  for (int t : types)
    if (t < 0 || t >= PITUNIX_TYPES) return PIT_ERR_DEVICE;
  for (int dev = 0; dev < PITUNIX_TYPES; ++dev) {
    pit_data[dev].unix_timer = pitunix_type_lut[types[dev]];
    pit_data[dev].bsp_irq_num = pitunix_irq_lut[types[dev]];
  }
  pit_timers_assigned = true;
  return 0;
}

std::uint32_t pit_init(int dev_num, const pit_init_data_type* p_init_data) {
  if (pit_bad_device(dev_num)) return PIT_ERR_DEVICE;
  pit_data_type& d = pit_data[dev_num];
  d.open = false;
  // A null init record means no interrupts.
  d.intr = p_init_data != nullptr && p_init_data->intr;
  if (d.intr) {
    int vector = d.bsp_irq_num;
    if (std::uint32_t rc = pic_mask_intr(0, vector)) return rc;
    // The vector is masked before pit_isr is hooked, and it stays masked until an open or a ctrl
    // call unmasks it.
    if (std::uint32_t rc = pix_interrupt_catch(pit_isr, vector, nullptr)) return rc;
    if (vector < PIT_INTR_VECTORS) intr_dev[vector] = dev_num;
  }
  d.init = 1;
  d.mode = PIT_MODE_NONE;
  d.subticks_reload = 0;
  d.p_isr_subticks_callback = pit_default_subticks;
  return 0;
}

std::uint32_t pit_term(int dev_num, void* p_term_data) {
  if (std::uint32_t rc = pit_check(dev_num)) return rc;
  pit_data_type& d = pit_data[dev_num];
  if (d.open) pit_close(dev_num, p_term_data);
  if (d.intr) pix_interrupt_catch(pit_empty_isr, d.bsp_irq_num, nullptr);
  d.init = 0;
  return 0;
}

std::uint32_t pit_open(int dev_num, const pit_open_data_type* p_open_data) {
  if (std::uint32_t rc = pit_check(dev_num)) return rc;
  pit_data_type& d = pit_data[dev_num];
  // Reopening needs pit_close first.
  if (d.open) return PIT_ERR_OPEN;
  if (p_open_data == nullptr) return PIT_ERR_MODE;
  if (std::uint32_t rc = pit_open_mode(d, *p_open_data)) return rc;
  // Mode and open are set only after the mode's checks pass, so a failed open leaves the device
  // closed.
  d.mode = p_open_data->mode;
  d.open = true;
  return 0;
}

std::uint32_t pit_close(int dev_num, void*) {
  // Unlike the other calls, a bad device number here is also reported through the error service.
  if (pit_bad_device(dev_num)) {
    err_printf(0x10003, 1, "", __FILE__, __LINE__, "invalide device number %d/%d", dev_num, PIT_DEVICES);
    return PIT_ERR_DEVICE;
  }
  pit_data_type& d = pit_data[dev_num];
  if (!d.init) return PIT_ERR_NOT_INIT;
  if (!d.open) return PIT_ERR_NOT_OPEN;
  pit_stop(d);
  if (d.intr) pic_mask_intr(0, d.bsp_irq_num);
  pit_reset_open_state(d);
  return 0;
}

std::uint32_t pit_ctrl(int dev_num, pit_ctrl_data_type* p_ctrl_data) {
  if (std::uint32_t rc = pit_check(dev_num)) return rc;
  if (p_ctrl_data == nullptr) return PIT_ERR_MODE;
  return pit_ctrl_mode(pit_data[dev_num], *p_ctrl_data);
}

std::uint32_t pit_read(int dev_num, pit_read_data_type* p_read_data) {
  if (pit_bad_device(dev_num)) return PIT_ERR_DEVICE;
  pit_data_type& d = pit_data[dev_num];
  pit_read_data_type unused{};
  // A null read record is accepted: the result goes to a local and is dropped, though a count read
  // still ends the count.
  pit_read_data_type& r = p_read_data != nullptr ? *p_read_data : unused;
  switch (d.mode) {
    case PIT_MODE_CYCLIC:
    case PIT_MODE_CYCLIC_INTR:
      // Cyclic modes report the time spent so far in the current period: one period less what
      // remains.
      r.time = pit_elapsed(d, 1);
      return 0;
    case PIT_MODE_COUNT:
      return pit_read_count(d, r);
    default:
      return PIT_ERR_MODE;
  }
}

int pit_isr(int vector) {
  int dev_num = vector >= 0 && vector < PIT_INTR_VECTORS ? intr_dev[vector] : 0;
  pit_data_type& d = pit_data[dev_num];
  // Sub-ticks run subticks+1 times per expiry, before the main callback.
  if (d.subticks_reload != 0)
    for (std::uint32_t i = 0; i <= d.subticks; ++i) d.p_isr_subticks_callback(dev_num);
  if (d.p_isr_callback != nullptr) d.p_isr_callback(dev_num);
  return 1;
}

bool pit_interrupt_clock_open() {
  for (const pit_data_type& d : pit_data)
    if (d.open && d.mode == PIT_MODE_CYCLIC_INTR) return true;
  return false;
}
