// The database trace stream: the engine's trace-tool stream for the memory
// trace, or the trace file's stream while file tracing is on.
#ifndef KELDO_DATAMNGT_ERROR_DMTRACE_H
#define KELDO_DATAMNGT_ERROR_DMTRACE_H

#include "platform/trace/Ostream.h"

extern Ostream dm_trcStream_g;
// The stream in use; never null.
extern Ostream* dm_trc_g;

#endif
