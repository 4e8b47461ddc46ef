// The semaphore trace: the P and V operations on one watched semaphore, with
// task, time and call stack, in a ring of 20 records.
#ifndef KELDO_MEMORY_KRNLTRC_SEMTRC_H
#define KELDO_MEMORY_KRNLTRC_SEMTRC_H

#include <cstdint>

constexpr unsigned semTrcStackDepth = 30;
constexpr unsigned semTrcRecords = 20;

struct StackInfo {
  std::uint32_t ulOpType;
  std::uint32_t ulTaskId;
  std::uint32_t ulTimeStampSecs;
  std::uint32_t ulTimeStampUSecs;
  std::uint32_t ulStack[semTrcStackDepth];
};

struct OverRoundChain {
  std::uint32_t ulHead;              // slot of the newest record
  std::uint32_t ulTotalPointNumber;  // records held, at most 20
  StackInfo DetectArray[semTrcRecords];
};

// Options: bit 0 records P operations, bit 8 V operations.
constexpr std::uint32_t SEMTRC_OPTION_P = 0x1;
constexpr std::uint32_t SEMTRC_OPTION_V = 0x100;
constexpr std::uint32_t SEMTRC_OPTION_ALL = 0x101;
constexpr std::uint32_t SEMTRC_OPTION_NONE = 0xFFFFFEFE;

extern OverRoundChain StackInforList;
extern std::uint32_t ulSemId;
extern std::uint32_t ulOption;
extern std::uint32_t ulPTotal;
extern std::uint32_t ulVTotal;
extern std::uint8_t ucIsStart;  // 0xA5 started, 0x5A stopped, 0 not yet either

// Only the four option values are taken; any other leaves the option as it is.
void SemTrc_SetOption(std::uint32_t option);
// Registers the "krnl" hook of the trace and records P and V from then on.
void SemTrc_DebugInit();
void SemTrc_DbgHelp();
std::uint32_t SemTrc_DbgCmd(char* line, int* index, char* cmdWord);

#endif
