// Debug console output. This form writes straight to standard output; the
// debug dispatcher replaces it with its own serialised sink.
#ifndef KELDO_PLATFORM_COMMON_DBG_OUTPUT_H
#define KELDO_PLATFORM_COMMON_DBG_OUTPUT_H

int dbg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
