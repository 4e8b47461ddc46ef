// The debug hook "cmd" over the parameter store. It answers through the
// calling task's default stream (trace id 0), so its lines reach the trace
// printer.
#ifndef KELDO_PLATFORM_TRACE_CMD_ARGS_DEBUG_H
#define KELDO_PLATFORM_TRACE_CMD_ARGS_DEBUG_H

#include <cstdint>

// Registers dbgCmdArgHelp and dbgCmdArgCmd as "cmd". Not called at start-up.
void cmdArgsRegisterToDebug();
void dbgCmdArgHelp();
// 1 when handled; 0 for another word, a missing argument or a bad view number.
std::uint32_t dbgCmdArgCmd(char* line, int* index, char* cmdWord);

#endif
