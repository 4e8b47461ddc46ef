/*
 * Forwards XAPI failures to the error service: xapi_reportf formats its text and hands it to
 * xapi_report, which passes it with its length to err_report.
 */
#include "platform/xapi/xapi_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/common/err_service.h"

std::uint32_t xapi_report(const char* file, int line, std::uint32_t code, std::uint32_t cls, const char* name,
                          const char* info) {
  // A null info is passed on as is, with length 0.
  err_report(code, cls, name, file, line, info,
             static_cast<unsigned short>(info != nullptr ? std::strlen(info) : 0));
  return code;
}

std::uint32_t xapi_reportf(const char* file, int line, std::uint32_t code, std::uint32_t cls, const char* name,
                           const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  // Longer text is cut at 2047 characters; vsnprintf always terminates it.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return xapi_report(file, line, code, cls, name, text);
}
