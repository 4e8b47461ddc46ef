#include "memory/krnltrc/semtrc.h"

#include <initializer_list>

#include "platform/common/dbg_link.h"

OverRoundChain StackInforList;
std::uint32_t ulSemId = 0;
std::uint32_t ulOption = 0;
std::uint32_t ulPTotal = 0;
std::uint32_t ulVTotal = 0;
std::uint8_t ucIsStart = 0;

void SemTrc_SetOption(std::uint32_t option) {
  for (std::uint32_t known : {SEMTRC_OPTION_P, SEMTRC_OPTION_V, SEMTRC_OPTION_ALL, SEMTRC_OPTION_NONE}) {
    if (option == known) ulOption = option;
  }
}

void SemTrc_DebugInit() {
  dbg_link("krnl", SemTrc_DbgHelp, SemTrc_DbgCmd);
  SemTrc_SetOption(SEMTRC_OPTION_ALL);
}

// The commands of the trace come with the rest of the tool.
void SemTrc_DbgHelp() {}
std::uint32_t SemTrc_DbgCmd(char*, int*, char*) { return 0; }
