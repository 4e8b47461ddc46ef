// How XAPI hands a failure to the error service: the result code as error
// number, a class, a short reporter name and the reporting source.
#ifndef KELDO_PLATFORM_XAPI_XAPI_REPORT_H
#define KELDO_PLATFORM_XAPI_XAPI_REPORT_H

#include <cstdint>

enum : std::uint32_t { XAPI_NOTIFY = 0, XAPI_RECOV = 1, XAPI_NON_RECOV = 2 };

// info may be null. Returns code, so a failing call can end in one line.
std::uint32_t xapi_report(const char* file, int line, std::uint32_t code, std::uint32_t cls, const char* name,
                          const char* info);
std::uint32_t xapi_reportf(const char* file, int line, std::uint32_t code, std::uint32_t cls, const char* name,
                           const char* format, ...) __attribute__((format(printf, 6, 7)));

#endif
