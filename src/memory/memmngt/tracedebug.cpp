/*
 * Defines the debug switches and tables and the calls that use them. Controllers are tracked in a
 * 1000-slot recorder, each paired with the trace-tool context made when it registered; an owner is
 * found from a slot's context, through its call stack, in the tool's owner table. Allocator calls
 * become BinTraceInfo records that either print at once on the caller's stream or go to the binary
 * trace and print later through printTraceEvent.
 */
#include "memory/memmngt/tracedebug.h"

#include <algorithm>
#include <new>

#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/nameserver.h"
#include "memory/memmngt/memmngt_port.h"
#include "memory/memmngt/trace_tool_port.h"
#include "platform/board/board_intr.h"
#include "platform/common/dbg_link.h"
#include "platform/common/host_standins.h"
#include "platform/common/trc_printer.h"

namespace MemMngt {

int TraceDebug::useMalloc = 0;
int TraceDebug::measureTime = 0;
std::uint32_t TraceDebug::mallocTime = 0;
std::uint32_t TraceDebug::freeTime = 0;
std::uint32_t TraceDebug::mallocCount = 0;
std::uint32_t TraceDebug::freeCount = 0;
int TraceDebug::extraSize = 0;
int TraceDebug::checkReleasedWrites = 1;
int TraceDebug::disablePoolChunkIteration = 0;
int TraceDebug::moduleCount = 0;
std::uint32_t TraceDebug::systemMemoryTotal = 0;
std::uint32_t TraceDebug::systemMemoryUsage = 0;
std::uint32_t TraceDebug::systemMemoryMutex = 0;
std::uint32_t TraceDebug::trackControllers = 0;
int TraceDebug::callerTrace = 0;
std::uint32_t TraceDebug::dumpSize = 2;
std::uint32_t TraceDebug::maxNrTasks = 500;
int TraceDebug::showBrief = 1;
int TraceDebug::showDetail = 0;
int TraceDebug::memoryBlocks = 0;
int TraceDebug::usedChunks = 0;
int TraceDebug::freeChunks = 0;
int TraceDebug::chunkOwner = 0;
int TraceDebug::ownerCount = 0;
int TraceDebug::useMarking = 0;
Allocator_ifc* TraceDebug::freeMemAlloc[TraceDebug::freeMemSize] = {};
std::uint32_t TraceDebug::trcId[TraceDebug::__TRCType_count__] = {};
std::uint32_t TraceDebug::binTraceId[TraceDebug::__TRCType_count__] = {};
Allocator_ifc* TraceDebug::ctrlRecorder[TraceDebug::NRCONTROLLERS] = {};
std::uint32_t TraceDebug::ctrlRecorderTrcId[TraceDebug::NRCONTROLLERS] = {};
MemoryQuery TraceDebug::query[TraceDebug::nrOfQueries] = {};
AllocatorMulti* TraceDebug::multiAllController = nullptr;

namespace {

TraceDebug::Commands commands_g = {nullptr, nullptr};
constexpr char hookName[] = "memm";
constexpr char traceName[] = "MEMM";
constexpr std::uint32_t traceLevels[TraceDebug::__TRCType_count__] = {20, 100, 255};
const char* const overviewNames[] = {"sysSemi", "sysRS", "sysHotRS"};

}  // namespace

TraceDebug::BinTraceInfo::BinTraceInfo()
    : event_m(0), retValue_m(0), ctrl_m(0), size_m(0), options_m(0), timeout_m(0), ptr_m(0), update_m(0),
      callstack_m() {
  // The host capture may fill nothing: the zeroed words then end the list.
  krnl_cpu_get_callstack(callstack_m, skipCount_m, arraySize_m);
}

void TraceDebug::setCommands(const Commands& commands) { commands_g = commands; }

void TraceDebug::init(std::uint32_t criticalVtraceBufId) {
  if (commands_g.dispatch != nullptr) dbg_link(hookName, commands_g.help, commands_g.dispatch);
  // Each trace type gets an id at level 20, 100 or 255 and a binary event printed by
  // printTraceEvent; only the critical id is redirected to the given buffer.
  for (unsigned t = 0; t < __TRCType_count__; ++t) trc_register(traceName, traceLevels[t], &trcId[t]);
  for (unsigned t = 0; t < __TRCType_count__; ++t) trc_allocate_event(trcId[t], printTraceEvent, &binTraceId[t]);
  trc_redirect(trcId[TRCType_Critical], criticalVtraceBufId);
  // The overview is emptied on each init, then the three names fill slots 0 to 2 when they are
  // bound.
  std::fill(freeMemAlloc, freeMemAlloc + freeMemSize, nullptr);
  if (AllocatorNaming* naming = AllocatorNaming::getInstance()) {
    for (unsigned i = 0; i < sizeof overviewNames / sizeof overviewNames[0]; ++i) {
      Allocator_ifc* named = nullptr;
      if (naming->find(overviewNames[i], named) == Status_OK) freeMemAlloc[i] = named;
    }
  }
  // The multi allocator is built once in static storage; a later init keeps the first one.
  if (multiAllController == nullptr) {
    alignas(AllocatorMulti) static unsigned char storage[sizeof(AllocatorMulti)];
    multiAllController = new (storage) AllocatorMulti(ctrlRecorder, NRCONTROLLERS);
  }
}

ChunkStrategy* TraceDebug::getStrategy(AllocatorCtrl* ctrl) { return ctrl->getChunkStrategy(); }

Allocator* TraceDebug::getAllocator(AllocatorCtrl* ctrl, unsigned long index) { return ctrl->getAllocator(index); }

std::uint32_t TraceDebug::getOwner(unsigned recorderIndex) {
  TraceContext* context = nullptr;
  kword userId = 0;
  std::uint32_t depth = 0;
  traceToolPort().queryContext(ctrlRecorderTrcId[recorderIndex], &context, &userId, &depth);
  if (context == nullptr || depth == 0 || context->callstack_m[0] == 0) return 0;
  // A context whose user id is not this slot's controller address counts as not made for it.
  if (userId != reinterpret_cast<kword>(ctrlRecorder[recorderIndex])) return 0;
  return traceToolPort().findOwner(context->callstack_m, depth);
}

unsigned TraceDebug::countOwner(std::uint32_t owner) {
  unsigned count = 0;
  for (unsigned i = 0; i < NRCONTROLLERS; ++i) {
    // Empty slots are skipped; every other slot queries the trace tool once.
    if (ctrlRecorder[i] != nullptr && getOwner(i) == owner) ++count;
  }
  return count;
}

void TraceDebug::freeOwner(unsigned recorderIndex) {
  // The context and the slot are cleared together with interrupts off.
  board_disable_intrs();
  traceToolPort().freeContext(reinterpret_cast<kword>(ctrlRecorder[recorderIndex]), ctrlRecorderTrcId[recorderIndex]);
  ctrlRecorder[recorderIndex] = nullptr;
  ctrlRecorderTrcId[recorderIndex] = 0;
  board_enable_intrs();
}

// Returns the first slot holding ctrl, or -1; passing nullptr finds the first empty slot. Callers
// keep interrupts off around it because it reads the shared recorder.
int TraceDebug::findController(AllocatorCtrl* ctrl) {
  auto* key = reinterpret_cast<Allocator_ifc*>(ctrl);
  for (unsigned i = 0; i < NRCONTROLLERS; ++i) {
    if (ctrlRecorder[i] == key) return static_cast<int>(i);
  }
  return -1;
}

void TraceDebug::registerController(AllocatorCtrl* ctrl) {
  if (trackControllers == 0) return;
  board_disable_intrs();
  bool known = findController(ctrl) >= 0;
  board_enable_intrs();
  if (known) return;
  // 0xFFFFFFFF stays as the id when the tool gives none, as the idle port does. The tool is called
  // with interrupts on and a skip count of 4, and only afterwards is an empty slot claimed; with
  // all 1000 slots taken, the controller stays unrecorded.
  std::uint32_t id = 0xFFFFFFFFu;
  traceToolPort().allocContext(reinterpret_cast<kword>(ctrl), 4, &id);
  board_disable_intrs();
  int slot = findController(nullptr);
  if (slot >= 0) {
    ctrlRecorder[slot] = reinterpret_cast<Allocator_ifc*>(ctrl);
    ctrlRecorderTrcId[slot] = id;
  }
  board_enable_intrs();
}

void TraceDebug::deregisterController(AllocatorCtrl* ctrl) {
  if (trackControllers == 0) return;
  board_disable_intrs();
  // An unrecorded controller changes nothing; otherwise the slot and its context are released with
  // interrupts off.
  int slot = findController(ctrl);
  if (slot >= 0) {
    ctrlRecorder[slot] = nullptr;
    traceToolPort().freeContext(reinterpret_cast<kword>(ctrl), ctrlRecorderTrcId[slot]);
    ctrlRecorderTrcId[slot] = 0;
  }
  board_enable_intrs();
}

void TraceDebug::generateTrace(BinTraceInfo& info, TraceType type) {
  // Nothing is traced from interrupt context. With callerTrace set, the record prints at once on
  // the caller's stream as event 0xFFFFFFFF; otherwise it goes to the binary trace of that type.
  if (krnl_cpu_is_interrupted()) return;
  if (callerTrace != 0) {
    printTraceEvent(0xFFFFFFFFu, &info, sizeof info);
  } else {
    trc_write_event(binTraceId[type], &info, static_cast<std::uint32_t>(sizeof info));
  }
}

namespace {

struct EventForm {
  const char* call;
  // Which fields follow, in order: 's' size, 'p' pointer, 'o' options, 't' time-out, 'u' update.
  const char* fields;
};

// Indexed by the event id.
constexpr EventForm eventForms[] = {
    {")->malloc(", "spot"},
    {")->free(", "po"},
    {")->sync(", "psuo"},
    {")->getSize(", "pso"},
};

// Only the first field of a call goes without a leading comma; an unknown letter prints nothing.
void printField(Ostream* s, char field, const TraceDebug::BinTraceInfo& info, bool first) {
  const char* sep = first ? "" : ",";
  switch (field) {
    case 's': streamPrintf(s, "%s%u", sep, info.size_m); break;
    case 'p': streamPrintf(s, "%s0x%lx", sep, static_cast<unsigned long>(info.ptr_m)); break;
    case 'o': streamPrintf(s, "%s0x%x", sep, info.options_m); break;
    case 't': streamPrintf(s, "%s%u", sep, info.timeout_m); break;
    case 'u': streamPrintf(s, "%s%u", sep, info.update_m); break;
    default: break;
  }
}

}  // namespace

void TraceDebug::printTraceEvent(std::uint32_t event_id, void* buffer, std::uint32_t length) {
  const auto& info = *static_cast<const BinTraceInfo*>(buffer);
  const StreamPort& port = streamPort();
  Ostream* s = event_id == 0xFFFFFFFFu ? port.callerStream() : port.openDebugStream();
  // Take a malloc record with return 0, controller 0x1234, size 64, pointer 0x5000, options 0 and
  // time-out 100: the line reads 0=(0x1234)->malloc(64,0x5000,0x0,100). An event id past the table
  // prints just 0=(0x1234).
  streamPrintf(s, "%u=(0x%lx", info.retValue_m, static_cast<unsigned long>(info.ctrl_m));
  if (info.event_m < sizeof eventForms / sizeof eventForms[0]) {
    const EventForm& form = eventForms[info.event_m];
    streamPrintf(s, "%s", form.call);
    for (const char* f = form.fields; *f != '\0'; ++f) printField(s, *f, info, f == form.fields);
  }
  streamPrintf(s, ")\n");
  streamIndent(s, 32);
  // The number of return addresses printed is limited by the whole words of the buffer after the
  // call-stack offset, by arraySize_m and by the first zero; a buffer ending before the call stack
  // prints none.
  std::size_t words = length > offsetof(BinTraceInfo, callstack_m)
                          ? (length - offsetof(BinTraceInfo, callstack_m)) / sizeof(kword)
                          : 0;
  for (std::size_t i = 0; i < words && i < BinTraceInfo::arraySize_m && info.callstack_m[i] != 0; ++i) {
    streamPrintf(s, " 0x%lx", static_cast<unsigned long>(info.callstack_m[i]));
  }
  streamIndent(s, -32);
  streamPrintf(s, "\n\n");
  // Only a debug stream opened here is closed.
  if (event_id != 0xFFFFFFFFu) port.closeDebugStream(s);
}

}  // namespace MemMngt
