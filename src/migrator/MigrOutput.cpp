#include "migrator/MigrOutput.h"

#include "platform/fsapi/fsapi.h"

Ostream::State defState;

namespace {

constexpr int stdoutDescriptor = 1;

}  // namespace

int print_std_out(char* buffer, int length) {
  FSwrite(stdoutDescriptor, buffer, length);
  return 0;
}

void OstreamInit() {
  Ostream::initManager();
  Ostream fresh;
  fresh.saveState(defState);
}
