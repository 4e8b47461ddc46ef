#include "platform/common/dbg_output.h"

#include <cstdio>

namespace {

bool stdoutFailed_m = false;

int plainVprintf(const char* format, va_list args) {
  if (stdoutFailed_m) return 0;
  int n = std::vprintf(format, args);
  dbg_stdout_flush();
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

bool dbg_stdout_failed() { return stdoutFailed_m; }

void dbg_stdout_mark_failed() { stdoutFailed_m = true; }

void dbg_stdout_flush() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) stdoutFailed_m = true;
}
