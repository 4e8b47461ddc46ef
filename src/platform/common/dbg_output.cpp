/*
 * Forwards dbg_printf's arguments to one installable vprintf-style engine, standard output unless
 * replaced. Installing null restores standard output, and the previous engine is returned.
 */
#include "platform/common/dbg_output.h"

#include "platform/common/std_out.h"

namespace {

dbg_vprintf_type engine_m = std_out_vprintf;

}  // namespace

dbg_vprintf_type dbg_set_vprintf(dbg_vprintf_type engine) {
  dbg_vprintf_type before = engine_m;
  engine_m = engine != nullptr ? engine : std_out_vprintf;
  return before;
}

int dbg_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = engine_m(format, args);
  va_end(args);
  return n;
}
