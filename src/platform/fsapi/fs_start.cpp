/*
 * Starts the host back-end alone, or it then the executive's glue, reset before init.
 */
#include "platform/fsapi/fs_start.h"

#include "platform/fshost/fs_host.h"
#include "platform/fsapi/fs_psos.h"

void fsStartHost() { FSinit(); }

void fsStartNode(unsigned ticks2sec) {
  FSinit();
  fs_reset();
  fs_init(ticks2sec);
}
