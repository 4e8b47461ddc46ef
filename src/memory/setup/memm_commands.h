// The memory manager's "memm" debug command set. The memory set-up installs
// its procedures in the memory manager's debug centre, whose init registers
// them under "memm".
#ifndef KELDO_MEMORY_SETUP_MEMM_COMMANDS_H
#define KELDO_MEMORY_SETUP_MEMM_COMMANDS_H

#include <cstdint>

namespace MemMngt {

// Prints the commands on the caller's current stream.
void memmHelp();
// 1 when cmd is a "memm" command (handled), else 0; the arguments are the
// words of str from *idx on.
std::uint32_t memmDispatch(char* str, int* idx, char* cmd);
void installMemmCommands();

}  // namespace MemMngt

#endif
