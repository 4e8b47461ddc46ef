// Debug console output. The debug dispatcher's formatting engine serves it
// once the dispatcher is linked in (from static construction on: until
// dbg_init gives it a sink, nothing is printed); a program without it writes
// straight to standard output (platform/common/std_out.h, which keeps the
// first failure for the program's end).
#ifndef KELDO_PLATFORM_COMMON_DBG_OUTPUT_H
#define KELDO_PLATFORM_COMMON_DBG_OUTPUT_H

#include <cstdarg>

// The number of characters printed.
int dbg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

typedef int (*dbg_vprintf_type)(const char* format, va_list args);
// Installs the engine behind dbg_printf (null: standard output); returns the one before.
dbg_vprintf_type dbg_set_vprintf(dbg_vprintf_type engine);

#endif
