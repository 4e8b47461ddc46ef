// The node's error-report entry points. The log layer's error recorder serves
// them once it is linked in (from static construction on): ERROR RECORDs in
// the log, the clean-up and exit 3 for the classes that end the run. A program
// without it gets a plain handler: one line on standard error, and the end of
// the run for every class but 0 (notify only) and 1 (recoverable).
#ifndef KELDO_PLATFORM_COMMON_ERR_SERVICE_H
#define KELDO_PLATFORM_COMMON_ERR_SERVICE_H

#include <cstdint>

// Classes 0 and 1 return to the caller; every other class ends the run.
constexpr std::uint32_t ERR_CLASS_NOTIFY_ONLY = 0;
constexpr std::uint32_t ERR_CLASS_RECOV = 1;
constexpr std::uint32_t ERR_CLASS_NON_RECOV = 2;
// Exit status of a run ended by a report.
constexpr int ERR_EXIT_STATUS = 3;

// Receives every report, with err_printf's text already formatted. Returns what
// err_report and err_printf return (0 for the returning classes).
typedef std::uint32_t (*err_handler_type)(std::uint32_t errortype, std::uint32_t errorclass, const char* name,
                                          const char* file, int line, const char* errorinfo);

// Installs the handler the entry points call (null: the plain one); returns the one before.
// The error recorder installs itself this way; tests install captures.
err_handler_type err_set_handler(err_handler_type handler);

// errorinfo is NUL-terminated or null; errorinfolength is not used.
std::uint32_t err_report(std::uint32_t errortype, std::uint32_t errorclass, const char* name, const char* file,
                         int line, const char* errorinfo, unsigned short errorinfolength);
// The format is filled into 2048 characters at most (a longer text is cut) and
// the result handed on as the info text, never as a format.
std::uint32_t err_printf(std::uint32_t errortype, std::uint32_t errorclass, const char* name, const char* file,
                         int line, const char* format, ...) __attribute__((format(printf, 6, 7)));

#endif
