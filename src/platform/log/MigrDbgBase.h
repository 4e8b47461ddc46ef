// One debug module known to the dispatcher: its name and its two routines.
#ifndef KELDO_PLATFORM_LOG_MIGRDBGBASE_H
#define KELDO_PLATFORM_LOG_MIGRDBGBASE_H

#include <string>

#include "platform/common/dbg_link.h"

class MigrDbgBase {
 public:
  // Module names keep at most this many characters.
  static constexpr std::size_t maxNameLength = 19;

  MigrDbgBase(const char* name, help_proc_type helpProc, cmd_proc_type cmdProc);

  const std::string& getAppName() const { return dbgApp_m; }
  void execHelp() const { helpProc_m(); }
  // The routine's result means nothing to the dispatcher.
  void execDbgRoutine(char* line, int* index, char* word) const { cmdProc_m(line, index, word); }

 private:
  std::string dbgApp_m;
  help_proc_type helpProc_m;
  cmd_proc_type cmdProc_m;
};

#endif
