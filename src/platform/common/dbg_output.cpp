#include "platform/common/dbg_output.h"

#include <cstdarg>
#include <cstdio>

int dbg_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
  return n;
}
