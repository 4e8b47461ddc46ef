#include "platform/common/dbg_output.h"

#include <cstdio>

namespace {

int plainVprintf(const char* format, va_list args) {
  int n = std::vprintf(format, args);
  std::fflush(stdout);
  return n;
}

dbg_vprintf_type engine_m = plainVprintf;

}  // namespace

dbg_vprintf_type dbg_set_vprintf(dbg_vprintf_type engine) {
  dbg_vprintf_type before = engine_m;
  engine_m = engine != nullptr ? engine : plainVprintf;
  return before;
}

int dbg_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = engine_m(format, args);
  va_end(args);
  return n;
}
