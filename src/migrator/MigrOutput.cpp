#include "migrator/MigrOutput.h"

#include "platform/common/dbg_output.h"
#include "platform/common/trc_printer.h"
#include "platform/fsapi/fsapi.h"
#include "platform/trace/dbg_dispatch.h"

Ostream::State defState;

namespace {

constexpr int stdoutDescriptor = 1;
constexpr unsigned debugHookSlots = 10;

}  // namespace

int print_std_out(char* buffer, int length) {
  if (dbg_stdout_failed()) return 0;
  if (FSwrite(stdoutDescriptor, buffer, length) < 0) dbg_stdout_mark_failed();
  return 0;
}

void OstreamInit() {
  Ostream::initManager();
  Ostream fresh;
  fresh.saveState(defState);
}

void MigrStartDebugOutput(bool trace) {
  trc_init(trace);
  OstreamInit();
  dbg_init(debugHookSlots, print_std_out);
}
