// The kernel trace tool's owner and context calls as the memory manager's
// strategies and controller tracking use them. The tool sits above the
// memory manager and installs its calls when it starts; until then they
// behave as the tool before its initialisation: no context id is given (the
// caller's id stays as it was), nothing is freed, the owner index is 0 and
// nothing is charged, no context is found and every call stack's owner is
// 0. User ids are one pointer wide: they are the addresses
// of chunk heads and controllers.
#ifndef KELDO_MEMORY_MEMMNGT_TRACE_TOOL_PORT_H
#define KELDO_MEMORY_MEMMNGT_TRACE_TOOL_PORT_H

#include <cstdint>

#include "exec/kword.h"

// A context of the trace tool: the task, then the call stack, which ends at
// its first zero word; callstack_m is the start of a tail of as many return
// addresses as the tool's configured depth.
struct TraceContext {
  std::uint32_t taskId_m;
  kword callstack_m[1];
};

namespace MemMngt {

struct TraceToolPort {
  void (*allocContext)(kword userId, std::uint32_t skipCount, std::uint32_t* id);
  void (*freeContext)(kword userId, std::uint32_t id);
  std::uint32_t (*getOwner)(std::uint32_t skipCount, std::int32_t count, std::uint32_t chunkSize);
  void (*updateCounter)(std::uint32_t index, std::int32_t resourceCount, std::uint32_t chunkSize);
  // The context of id with its user id and depth; null and 0 when there is none.
  void (*queryContext)(std::uint32_t id, TraceContext** context, kword* userId, std::uint32_t* maxDepth);
  // The owner-table index of a captured call stack of size words.
  std::uint32_t (*findOwner)(const kword* callstack, std::uint32_t size);
};

const TraceToolPort& traceToolPort();
// Installs port (null: the defaults); returns the one before.
TraceToolPort setTraceToolPort(const TraceToolPort* port);

}  // namespace MemMngt

#endif
