#include "platform/trace/trace_files.h"

#include "platform/fsapi/fs_output.h"
#include "platform/fsapi/fsapi.h"

namespace {

constexpr int seekEnd = 2;

}  // namespace

bool fs_exists(const char* name) {
  t_stat st{};
  return FSstat(name, &st) > 0;
}

int fs_open_at_end(const char* name, unsigned mode, bool noFollow) {
  int fd = fsOpenOutput(name, noFollow ? fsOutNoFollow : fsOutAppend, mode);
  if (fd >= 0) FSlseek(fd, 0, seekEnd);
  return fd;
}
