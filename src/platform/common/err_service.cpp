/*
 * Routes every error report through one replaceable handler pointer. The default handler formats
 * one line on the stack and writes it with the signal-safe writer. It exits with ERR_EXIT_STATUS
 * for any class above ERR_CLASS_RECOV. err_set_handler swaps in another handler, and err_printf
 * formats its text before making the same call.
 */
#include "platform/common/err_service.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/common/std_out.h"

namespace {

constexpr int errTextSize = 2048;  // longest info text err_printf formats

// Formatted on the stack and written signal-safe: a report may come from a
// fault handler that interrupted stdio.
std::uint32_t errPlainHandler(std::uint32_t errortype, std::uint32_t errorclass, const char* name,
                              const char* /*file*/, int /*line*/, const char* errorinfo) {
  // 128 bytes beyond the longest err_printf text leave room for the numbers and labels around it.
  char text[errTextSize + 128];
  int n = std::snprintf(text, sizeof text, "error type %lu (0x%lx), class %lu, user %s, info %s\n",
                        static_cast<unsigned long>(errortype), static_cast<unsigned long>(errortype),
                        static_cast<unsigned long>(errorclass), name ? name : "", errorinfo ? errorinfo : "");
  // snprintf returns the length it wanted rather than what it wrote, so the length of a cut line
  // is clamped to the buffer.
  if (n > static_cast<int>(sizeof text) - 1) n = sizeof text - 1;
  if (n > 0) std_err_write_signal_safe(text, static_cast<std::size_t>(n));
  if (errorclass > ERR_CLASS_RECOV) std::exit(ERR_EXIT_STATUS);
  return 0;
}

err_handler_type errHandler_m = errPlainHandler;

}  // namespace

err_handler_type err_set_handler(err_handler_type handler) {
  err_handler_type before = errHandler_m;
  // A null handler puts the default back rather than storing null.
  errHandler_m = handler ? handler : errPlainHandler;
  return before;
}

std::uint32_t err_report(std::uint32_t errortype, std::uint32_t errorclass, const char* name, const char* file,
                         int line, const char* errorinfo, unsigned short /*errorinfolength*/) {
  return errHandler_m(errortype, errorclass, name, file, line, errorinfo);
}

std::uint32_t err_printf(std::uint32_t errortype, std::uint32_t errorclass, const char* name, const char* file,
                         int line, const char* format, ...) {
  char text[errTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return errHandler_m(errortype, errorclass, name, file, line, text);
}
