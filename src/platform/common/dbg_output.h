// Debug console output. The debug dispatcher's formatting engine serves it
// once the dispatcher is linked in (from static construction on: until
// dbg_init gives it a sink, nothing is printed); a program without it writes
// straight to standard output.
#ifndef KELDO_PLATFORM_COMMON_DBG_OUTPUT_H
#define KELDO_PLATFORM_COMMON_DBG_OUTPUT_H

#include <cstdarg>

// The number of characters printed.
int dbg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

typedef int (*dbg_vprintf_type)(const char* format, va_list args);
// Installs the engine behind dbg_printf (null: standard output); returns the one before.
dbg_vprintf_type dbg_set_vprintf(dbg_vprintf_type engine);

// Standard output once a write to it has failed (a reader that closed its
// pipe): every writer that goes there drops its text from then on, so a
// closed pipe costs one failed write (and one broken-pipe signal), not one
// per line.
bool dbg_stdout_failed();
void dbg_stdout_mark_failed();
// fflush of the C library's standard output, marking it failed when that fails.
void dbg_stdout_flush();

#endif
