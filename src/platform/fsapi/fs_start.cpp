#include "platform/fsapi/fs_start.h"

#include "platform/fshost/fs_host.h"
#include "platform/fsapi/fs_psos.h"

void fsStartHost() { FSinit(); }

int fsStartNode(unsigned ticks2sec) {
  FSinit();
  fs_reset();
  return fs_init(ticks2sec);
}
