// The interceptors around the heap behind the XAPI memory pools.
#include "memory/memmngt/tracedebug.h"
#include "memory/setup/memory_setup.h"
#include "memory/setup/setup_parts.h"
#include "platform/common/err_service.h"
#include "platform/common/host_standins.h"

using namespace MemMngt;

namespace {

// This is passed to err_report as its line argument, next to the init file name.
constexpr int interruptLine = 175;

// Packs one request into a BinTraceInfo: the interface and buffer pointers as kword, and the size
// narrowed to 32 bits, so larger sizes wrap. It is sent as a critical trace.
void trace(TraceDebug::EventId event, Status status, Allocator_ifc* reported, std::size_t size, Options options,
           void* buffer) {
  TraceDebug::BinTraceInfo info;
  info.event_m = event;
  info.retValue_m = status;
  info.ctrl_m = reinterpret_cast<kword>(reported);
  info.size_m = static_cast<std::uint32_t>(size);
  info.options_m = options;
  info.ptr_m = reinterpret_cast<kword>(buffer);
  TraceDebug::generateTrace(info, TraceDebug::TRCType_Critical);
}

}  // namespace

// The heap may not be asked from interrupt context.
int PreInterceptor::malloc(unsigned long& index, Status&, std::size_t&, void*&, Options&) {
  // Only a request routed to the heap slot is checked, and the report is non-recoverable. The
  // function returns 1 on every path.
  if (index == memsetup::heapSlot && krnl_cpu_is_interrupted() != 0) {
    err_report(memsetup::initError, ERR_CLASS_NON_RECOV, memsetup::initUser, memsetup::initFile, interruptLine,
               nullptr, 0);
  }
  return 1;
}

// A request that reaches the heap has overflowed the pools.
int PostInterceptor::malloc(unsigned long& index, Status& status, std::size_t& size, void*& buffer,
                            Options& options) {
  // The trace is made only for the heap slot and only when memmTraceOverflow set
  // generate_overflow_trace; reported_m is the interface given when the interceptor was made.
  if (index == memsetup::heapSlot && generate_overflow_trace != 0) {
    trace(TraceDebug::TRC_MallocEvent, status, reported_m, size, options, buffer);
  }
  return 1;
}

int PostInterceptor::free(unsigned long& index, Status& status, void*& buffer, Options& options) {
  if (index == memsetup::heapSlot && generate_overflow_trace != 0) {
    // A free has no size, so the trace records 0.
    trace(TraceDebug::TRC_FreeEvent, status, reported_m, 0, options, buffer);
  }
  return 1;
}
