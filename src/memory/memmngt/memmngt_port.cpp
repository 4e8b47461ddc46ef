/*
 * Keeps one installed copy of each service table: the OS services and the text streams that the
 * memory manager calls. Each starts as a default table built from pSOS+ and RTEMS calls and the
 * debug console. setOsPort and setStreamPort replace the installed copy and hand back the one
 * before it. The default OS entries take millisecond time-outs and turn them into ticks, rounding
 * up. streamPrintf formats text and passes it to whichever write function is installed at the
 * time.
 */
#include "memory/memmngt/memmngt_port.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exec/exec_port.h"
#include "platform/board/board_intr.h"
#include "platform/common/dbg_output.h"
#include "platform/kernel/kernel_api.h"
#include "platform/psos/psos.h"

namespace MemMngt {

namespace {

// The one event the memory manager waits for while no OS layer hands out
// event bits of its own.
constexpr std::uint32_t ownWaitEvent = 0x40000000u;
// Task register for protection contexts while no OS layer hands them out.
constexpr std::uint32_t ownNotepad = 8;

// Rounds up, so a nonzero time-out never becomes zero ticks. For example, 1 ms at 100 ticks per
// second gives (100 + 999) / 1000 = 1 tick. A zero time-out stays zero.
std::uint32_t msToTicks(std::uint32_t ms) {
  std::uint64_t perSecond = rtems_clock_get_ticks_per_second();
  // If the tick rate reads as zero, ticks are taken to equal milliseconds.
  if (perSecond == 0) perSecond = 1000;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(ms) * perSecond + 999) / 1000);
}

std::uint32_t defSemP(std::uint32_t id, std::uint32_t flags, std::uint32_t timeout) {
  return sm_p(id, flags, msToTicks(timeout));
}

// The big lock and the critical section keep other tasks out: preemption is
// off while either is held, nested by one count. Before any task runs there
// is nobody to keep out.
int criticalDepth_g = 0;
bool criticalTaken_g = false;
std::uint32_t criticalPrev_g = 0;
// Only the outermost enter turns preemption off. Whether a task was running is recorded, so the
// matching exit turns preemption back on only if this enter turned it off.
void defEnterCritical() {
  if (criticalDepth_g++ != 0) return;
  criticalTaken_g = _Thread_Executing_get() != nullptr;
  if (criticalTaken_g) t_disable_preemption(&criticalPrev_g);
}
void defExitCritical() {
  // An exit with no enter before it is ignored, so the depth never goes below zero.
  if (criticalDepth_g == 0) return;
  if (--criticalDepth_g == 0 && criticalTaken_g) t_enable_preemption(criticalPrev_g);
}

std::uint32_t defMutexP(std::uint32_t id, std::uint32_t flags, std::uint32_t) { return sm_p_mutex(id, flags); }
std::uint32_t defMutexV(std::uint32_t id) { return sm_v_mutex(id, 0); }
// Every call hands out the same bit, ownWaitEvent, whatever the task.
std::uint32_t defEvAlloc(std::uint32_t, std::uint32_t* mask) {
  *mask = ownWaitEvent;
  return 0;
}
std::uint32_t defEvDealloc(std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t defEvReceive(std::uint32_t events, std::uint32_t flags, std::uint32_t timeout, std::uint32_t* got) {
  // RTEMS_EVENT_ANY is added, so any one of the requested events ends the wait.
  return ev_receive(events, flags | RTEMS_EVENT_ANY, msToTicks(timeout), got);
}
std::uint32_t defGetTime() {
  std::uint64_t perSecond = rtems_clock_get_ticks_per_second();
  if (perSecond == 0) return 0;
  // The product is taken in 64 bits and then cut to 32, so the result wraps around. For example,
  // 250 ticks at 100 ticks per second gives 2500 ms.
  return static_cast<std::uint32_t>(std::uint64_t{rtems_clock_get_ticks_since_boot()} * 1000 / perSecond);
}
std::uint32_t defGetTimestamp(std::uint32_t* seconds, std::uint32_t* microseconds) {
  // The resolution is only milliseconds: 2500 ms gives 2 seconds and 500000 microseconds.
  std::uint32_t ms = defGetTime();
  *seconds = ms / 1000;
  *microseconds = ms % 1000 * 1000;
  return 0;
}
std::uint32_t defMemAlloc(const char*, std::uint32_t, std::size_t size, void** mem) {
  *mem = std::calloc(1, size);
  return *mem != nullptr ? 0 : 1;
}
std::uint32_t defMemDealloc(void* mem) {
  std::free(mem);
  return 0;
}
std::uint32_t defAllocReg(std::uint32_t* regnum) {
  *regnum = ownNotepad;
  return 0;
}

// Entries are matched to OsPort fields by position, so their order must follow the struct. The big
// lock and the critical section share one enter and exit pair, and so share one nesting count.
const OsPort defaultOs = {
    defSemP,      sm_v,         defEnterCritical, defExitCritical, defEnterCritical, defExitCritical,
    sm_create_mutex, defMutexP, defMutexV,        defEvAlloc,      defEvDealloc,     ev_send,
    defEvReceive, defGetTime,   defGetTimestamp,  defMemAlloc,     defMemDealloc,    defAllocReg,
    t_getreg,     t_setreg,     rn_getseg,        rn_retseg};

OsPort os_g = defaultOs;

// Without the node's streams: the debug console, indented by one count for all.
int consoleIndent_g = 0;
bool consoleLineStart_g = true;

// The line-start flag is kept between calls, so a line split over several writes is indented once.
// Empty lines get no spaces. With an indent of 2, "a\nb" prints as "  a\n  b".
void consoleWrite(Ostream*, const char* text) {
  std::string out;
  for (const char* c = text; *c != '\0'; ++c) {
    if (consoleLineStart_g && *c != '\n') out.append(static_cast<std::size_t>(consoleIndent_g), ' ');
    consoleLineStart_g = *c == '\n';
    out += *c;
  }
  dbg_printf("%s", out.c_str());
}
void consoleIndentBy(Ostream*, int delta) {
  consoleIndent_g += delta;
  // The indent is clamped at zero, so an unmatched negative step cannot make it negative.
  if (consoleIndent_g < 0) consoleIndent_g = 0;
}
Ostream* noStream() { return nullptr; }
void noClose(Ostream*) {}

const StreamPort defaultStream = {consoleWrite, consoleIndentBy, noStream, noStream, noClose};
StreamPort stream_g = defaultStream;

}  // namespace

const OsPort& osPort() { return os_g; }
const OsPort& defaultOsPort() { return defaultOs; }
OsPort setOsPort(const OsPort* port) {
  OsPort before = os_g;
  // The table is copied, so the caller's struct does not need to outlive the call.
  os_g = port != nullptr ? *port : defaultOs;
  return before;
}

const StreamPort& streamPort() { return stream_g; }
const StreamPort& defaultStreamPort() { return defaultStream; }
StreamPort setStreamPort(const StreamPort* port) {
  StreamPort before = stream_g;
  stream_g = port != nullptr ? *port : defaultStream;
  return before;
}

void streamPrintf(Ostream* stream, const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a copy is kept for the second pass.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  // On an encoding error nothing is written.
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the terminator, so any n below 256 fits in the buffer. A 300-character result
  // instead gets a 301-byte string.
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    stream_g.write(stream, small);
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(&big[0], big.size(), format, again);
  va_end(again);
  stream_g.write(stream, big.c_str());
}

void streamIndent(Ostream* stream, int delta) { stream_g.indent(stream, delta); }

}  // namespace MemMngt
