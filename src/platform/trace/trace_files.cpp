#include "platform/trace/trace_files.h"

#include "platform/fsapi/fs_output.h"
#include "platform/fsapi/fsapi.h"

bool fs_exists(const char* name) {
  t_stat st{};
  return FSstat(name, &st) > 0;
}

int fs_open_at_end(const char* name, unsigned mode, bool noFollow) {
  return fsOpenOutput(name, noFollow ? fsOutNoFollow : fsOutAppend, mode);
}
