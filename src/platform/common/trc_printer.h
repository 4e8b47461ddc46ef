// The trace printer: node trace output into "trc.log" when tracing is on.
#ifndef KELDO_PLATFORM_COMMON_TRC_PRINTER_H
#define KELDO_PLATFORM_COMMON_TRC_PRINTER_H

#include <cstdint>

#include <cstdio>

// Keeps the flag; when set, creates (truncates) "trc.log" in the working
// directory: false when it cannot (trc_failure says why).
bool trc_init(bool trcFlag);
// How "trc.log" is opened (to append to the file the log streams write, or
// made anew): a stream, or null with *error set to minus the host's error
// number. The program installs the file layer's (LogStream::traceOpener),
// which never follows a link; without one, trc_init(true) fails (-ENOSYS).
typedef std::FILE* (*TrcOpener)(const char* name, bool append, int* error);
void trc_set_opener(TrcOpener opener);
// 0, or why "trc.log" could not be made or a line of it was lost (the
// first failure, minus the host's error number).
int trc_failure();
// Both write one formatted text (cut at 2048 characters) when tracing is on; return 0.
int trc_printf(std::uint32_t prid, const char* format, ...) __attribute__((format(printf, 2, 3)));
int trc_def_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool trc_is_on();
// When tracing is on, reopens "trc.log" to append to it: for use after another
// writer (the log streams) has removed and re-created the file, so the printer's
// lines land in the visible file, behind what is there.
void trc_reopen();

// Trace channels and events of the node's trace tool: nothing to do on the host.
int trc_register(const char* name, std::uint32_t prio, std::uint32_t* prid);
int trc_allocate_event(...);
int trc_write_event(...);
int trc_redirect(...);
int prt_suspend(std::uint32_t instance);
int prt_resume(std::uint32_t instance);

#endif
