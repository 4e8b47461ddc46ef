/*
 * Builds a module entry, cutting the name to its first 19 characters.
 */
#include "platform/log/MigrDbgBase.h"

MigrDbgBase::MigrDbgBase(const char* name, help_proc_type helpProc, cmd_proc_type cmdProc)
    : dbgApp_m(std::string(name).substr(0, maxNameLength)), helpProc_m(helpProc), cmdProc_m(cmdProc) {}
