/*
 * Reports failed assertions: two reporters pass the text to the error service, and the
 * precondition check writes to standard error and aborts.
 */
#include "platform/nodecls/udro_assert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/err_service.h"
#include "platform/common/std_out.h"

namespace {

constexpr unsigned eprintfSize = 800;

int formatInto(char* text, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, size, format, args);
  va_end(args);
  return n;
}

}  // namespace

void UdroAssert(const char* exp, const char* file, int line) {
  err_printf(0x10007, ERR_CLASS_NON_RECOV, "ASRT", file, line, "Assertion failed: (%s)\n", exp);
}

void __eprintf(const char* format, const char* file, unsigned int line, const char* expression) {
  char text[eprintfSize];
  // vsnprintf cuts the text to 799 characters, so strlen below stays within eprintfSize and fits
  // the unsigned short length.
  formatInto(text, sizeof text, format, file, line, expression);
  err_report(0x10006, ERR_CLASS_NON_RECOV, "asrt", file, static_cast<int>(line), text,
             static_cast<unsigned short>(std::strlen(text)));
}

void udro_precondition_failed(const char* exp, const char* file, int line) {
  // Goes straight to standard error: the caller's state is not trusted for a report through the
  // error service.
  std_err_printf("Assertion failed: (%s), file %s, line %d\n", exp, file, line);
  std::abort();
}
