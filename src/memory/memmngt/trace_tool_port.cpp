/*
 * Keeps the installed trace-tool calls in one table that starts as idle calls. These do nothing,
 * leave the caller's id unchanged, and report no context and owner 0. setTraceToolPort copies the
 * given table in, so the caller's table need not stay alive.
 */
#include "memory/memmngt/trace_tool_port.h"

namespace MemMngt {

namespace {

void noContext(kword, std::uint32_t, std::uint32_t*) {}
void noFree(kword, std::uint32_t) {}
std::uint32_t noOwner(std::uint32_t, std::int32_t, std::uint32_t) { return 0; }
void noCharge(std::uint32_t, std::int32_t, std::uint32_t) {}
void noQuery(std::uint32_t, TraceContext** context, kword* userId, std::uint32_t* maxDepth) {
  *context = nullptr;
  *userId = 0;
  *maxDepth = 0;
}
std::uint32_t noStackOwner(const kword*, std::uint32_t) { return 0; }

constexpr TraceToolPort idle = {noContext, noFree, noOwner, noCharge, noQuery, noStackOwner};
TraceToolPort port_g = idle;

}  // namespace

const TraceToolPort& traceToolPort() { return port_g; }

TraceToolPort setTraceToolPort(const TraceToolPort* port) {
  const TraceToolPort before = port_g;
  port_g = port != nullptr ? *port : idle;
  return before;
}

}  // namespace MemMngt
