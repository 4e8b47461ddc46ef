// The kernel trace tool's owner and context calls as the memory manager's
// strategies and controller tracking use them. The tool sits above the
// memory manager and installs its calls when it starts; until then they
// behave as the tool before its initialisation: no context id is given (the
// caller's id stays as it was), nothing is freed, the owner index is 0 and
// nothing is charged. User ids are one pointer wide: they are the addresses
// of chunk heads and controllers.
#ifndef KELDO_MEMORY_MEMMNGT_TRACE_TOOL_PORT_H
#define KELDO_MEMORY_MEMMNGT_TRACE_TOOL_PORT_H

#include <cstdint>

#include "exec/kword.h"

namespace MemMngt {

struct TraceToolPort {
  void (*allocContext)(kword userId, std::uint32_t skipCount, std::uint32_t* id);
  void (*freeContext)(kword userId, std::uint32_t id);
  std::uint32_t (*getOwner)(std::uint32_t skipCount, std::int32_t count, std::uint32_t chunkSize);
  void (*updateCounter)(std::uint32_t index, std::int32_t resourceCount, std::uint32_t chunkSize);
};

const TraceToolPort& traceToolPort();
// Installs port (null: the defaults); returns the one before.
TraceToolPort setTraceToolPort(const TraceToolPort* port);

}  // namespace MemMngt

#endif
