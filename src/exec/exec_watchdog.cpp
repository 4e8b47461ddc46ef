// Watchdogs on two delta chains (ticks and seconds of the time of day) and
// the time of day itself.
#include "exec/exec_internal.h"

TOD_Control _TOD = {false, 0, 0, 100, 0};

namespace {

// Each sentinel links to itself statically, so the chains are empty and usable without an init
// call.
Chain_Control ticks_chain = {{&ticks_chain.sentinel, &ticks_chain.sentinel}};
Chain_Control seconds_chain = {{&seconds_chain.sentinel, &seconds_chain.sentinel}};

Watchdog_Control* watchdog_of(Chain_Node* n) {
  return _Chain_Owner<Watchdog_Control>(n, offsetof(Watchdog_Control, node));
}

// Each entry holds the units after the entry before it. The walk subtracts deltas and inserts
// before the first entry whose delta is larger, shrinking that delta. For example, deltas 3, 4
// (absolute 3, 7) plus 5 give 3, 2, 2 (absolute 3, 5, 7). An equal deadline goes after the
// existing one. initial keeps units for rtems_timer_reset.
void watchdog_insert(Chain_Control* chain, Watchdog_Control* w, rtems_interval units) {
  _Watchdog_Remove(w);
  w->initial = units;
  rtems_interval delta = units;
  Chain_Node* n = _Chain_First(chain);
  for (; n != _Chain_Tail(chain); n = n->next) {
    Watchdog_Control* later = watchdog_of(n);
    if (delta < later->delta_interval) {
      later->delta_interval -= delta;
      break;
    }
    delta -= later->delta_interval;
  }
  w->delta_interval = delta;
  _Chain_Insert_before(n, &w->node);
  w->chain = chain;
}

// An expired entry leaves its chain before its routine runs, so the routine
// may re-arm or delete the very object that owns it.
void watchdog_tickle(Chain_Control* chain) {
  if (_Chain_Is_empty(chain)) return;
  Watchdog_Control* first = watchdog_of(_Chain_First(chain));
  // Only the head is decremented. An entry inserted with 0 units fires on the next tickle with no
  // decrement.
  if (first->delta_interval != 0) --first->delta_interval;
  // Every head that reaches 0 fires in this call, in chain order.
  while (!_Chain_Is_empty(chain)) {
    Watchdog_Control* w = watchdog_of(_Chain_First(chain));
    if (w->delta_interval != 0) break;
    _Chain_Extract(&w->node);
    w->chain = nullptr;
    w->routine(w->id, w->user_data);
  }
}

// Sums deltas up to and including w, giving its absolute units from now.
rtems_interval chain_units_until(Chain_Control* chain, const Watchdog_Control* w) {
  rtems_interval units = 0;
  for (Chain_Node* n = _Chain_First(chain); n != _Chain_Tail(chain); n = n->next) {
    units += watchdog_of(n)->delta_interval;
    if (n == &w->node) break;
  }
  return units;
}

// Ticks until a given number of whole-second boundaries has passed.
rtems_interval seconds_to_ticks(rtems_interval seconds) {
  // Zero seconds still waits one tick. For example, at 100 ticks per second with ticks at 30, 2
  // seconds gives 100 + 70 = 170 ticks.
  if (seconds == 0) return 1;
  return (seconds - 1) * _TOD.ticks_per_second + (_TOD.ticks_per_second - _TOD.ticks);
}

}  // namespace

void _Watchdog_Initialize(Watchdog_Control* w, rtems_timer_service_routine_entry routine, rtems_id id,
                          void* user_data) {
  // Null links and no chain mark the watchdog as unarmed, so _Watchdog_Remove ignores it.
  w->node.next = w->node.prev = nullptr;
  w->chain = nullptr;
  w->delta_interval = 0;
  w->initial = 0;
  w->routine = routine;
  w->id = id;
  w->user_data = user_data;
}

void _Watchdog_Insert_ticks(Watchdog_Control* w, rtems_interval ticks) {
  watchdog_insert(&ticks_chain, w, ticks);
}

void _Watchdog_Insert_seconds(Watchdog_Control* w, rtems_interval seconds) {
  watchdog_insert(&seconds_chain, w, seconds);
}

// No-op if unarmed. Its delta is added to the follower so later deadlines do not move.
void _Watchdog_Remove(Watchdog_Control* w) {
  Chain_Control* chain = w->chain;
  if (chain == nullptr) return;
  if (w->node.next != _Chain_Tail(chain)) watchdog_of(w->node.next)->delta_interval += w->delta_interval;
  _Chain_Extract(&w->node);
  w->chain = nullptr;
}

rtems_interval _Watchdog_Remaining_ticks(const Watchdog_Control* w) {
  if (w->chain == &ticks_chain) return chain_units_until(&ticks_chain, w);
  if (w->chain == &seconds_chain) return seconds_to_ticks(chain_units_until(&seconds_chain, w));
  // An unarmed watchdog reports 0.
  return 0;
}

// A head delta of 0 counts as 1, meaning it fires on the next tick. The seconds head is converted
// to ticks and the smaller wait wins; 0 is returned only when both chains are empty.
rtems_interval _Watchdog_Ticks_to_first() {
  rtems_interval ticks = 0;
  if (!_Chain_Is_empty(&ticks_chain)) ticks = watchdog_of(_Chain_First(&ticks_chain))->delta_interval;
  if (ticks == 0 && !_Chain_Is_empty(&ticks_chain)) ticks = 1;
  if (!_Chain_Is_empty(&seconds_chain)) {
    const rtems_interval by_seconds =
        seconds_to_ticks(watchdog_of(_Chain_First(&seconds_chain))->delta_interval);
    if (ticks == 0 || by_seconds < ticks) ticks = by_seconds;
  }
  return ticks;
}

void _Watchdog_Tickle_ticks() { watchdog_tickle(&ticks_chain); }
void _Watchdog_Tickle_seconds() { watchdog_tickle(&seconds_chain); }

// ---- Time of day ----------------------------------------------------------------

namespace {

constexpr std::uint32_t SECONDS_PER_DAY = 86400;
// Upper bound of years accepted by _TOD_Validate.
constexpr std::uint32_t TOD_LAST_YEAR = 2099;
constexpr std::uint8_t days_in_month[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Gregorian rule: 2000 is a leap year, 2100 is not.
bool is_leap(std::uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::uint32_t month_days(std::uint32_t year, std::uint32_t month) {
  return days_in_month[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
}

}  // namespace

bool _TOD_Validate(const rtems_time_of_day* tod) {
  if (tod == nullptr) return false;
  // Ticks must lie below the configured ticks per second.
  if (tod->ticks >= _TOD.ticks_per_second || tod->second >= 60 || tod->minute >= 60 || tod->hour >= 24)
    return false;
  if (tod->month < 1 || tod->month > 12 || tod->year < TOD_BASE_YEAR || tod->year > TOD_LAST_YEAR)
    return false;
  // The day is checked against its month, with 29 for February in leap years.
  return tod->day >= 1 && tod->day <= month_days(tod->year, tod->month);
}

// Seconds since 00:00:00 on January 1 of TOD_BASE_YEAR. For example, January 2 at 01:00:05 of that
// year gives 86400 + 3600 + 5 = 90005.
std::uint32_t _TOD_To_seconds(const rtems_time_of_day* tod) {
  std::uint32_t days = tod->day - 1;
  for (std::uint32_t y = TOD_BASE_YEAR; y < tod->year; ++y) days += is_leap(y) ? 366 : 365;
  for (std::uint32_t m = 1; m < tod->month; ++m) days += month_days(tod->year, m);
  return days * SECONDS_PER_DAY + tod->hour * 3600 + tod->minute * 60 + tod->second;
}

// Inverse of _TOD_To_seconds: whole years are peeled off, then months; ticks are copied through.
void _TOD_From_seconds(std::uint32_t seconds, std::uint32_t ticks, rtems_time_of_day* tod) {
  std::uint32_t days = seconds / SECONDS_PER_DAY;
  std::uint32_t rest = seconds % SECONDS_PER_DAY;
  std::uint32_t year = TOD_BASE_YEAR;
  while (days >= (is_leap(year) ? 366u : 365u)) days -= is_leap(year++) ? 366 : 365;
  std::uint32_t month = 1;
  while (days >= month_days(year, month)) days -= month_days(year, month++);
  *tod = {year, month, days + 1, rest / 3600, rest % 3600 / 60, rest % 60, ticks};
}

rtems_status_code _TOD_Seconds_until(const rtems_time_of_day* tod, rtems_interval* seconds) {
  if (!_TOD.is_set) return RTEMS_NOT_DEFINED;
  if (!_TOD_Validate(tod)) return RTEMS_INVALID_CLOCK;
  const std::uint32_t when = _TOD_To_seconds(tod);
  // Only a strictly future time is accepted.
  if (when <= _TOD.seconds) return RTEMS_INVALID_CLOCK;
  *seconds = when - _TOD.seconds;
  return RTEMS_SUCCESSFUL;
}

void _TOD_Tick() {
  ++_TOD.ticks_since_boot;
  // Once per second, ticks wrap to 0, seconds advance, and the seconds chain is tickled.
  if (++_TOD.ticks < _TOD.ticks_per_second) return;
  _TOD.ticks = 0;
  ++_TOD.seconds;
  _Watchdog_Tickle_seconds();
}
