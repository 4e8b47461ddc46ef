// Registration of a debug module with the migrator's debug dispatcher. The
// database registers its "dm" command set through it every time a container
// is opened.
#ifndef KELDO_PLATFORM_LOG_MIGRDBGITF_H
#define KELDO_PLATFORM_LOG_MIGRDBGITF_H

#include "platform/common/dbg_link.h"

class MigrDbgItf {
 public:
  // The module name, its help routine and its command routine; all three
  // must be given.
  virtual void dbgLink(const char* cmd, help_proc_type help_proc, cmd_proc_type cmd_proc) = 0;
  virtual ~MigrDbgItf() = default;
};

#endif
