/*
 * Wraps the C library's exit, abort and atexit; registration succeeds when atexit returns zero.
 */
#include "platform/common/proc_end.h"

#include <cstdlib>

void proc_exit(int status) { std::exit(status); }

void proc_abort() { std::abort(); }

bool proc_at_exit(void (*handler)()) { return std::atexit(handler) == 0; }
