// The semaphore trace: the P and V operations on one watched semaphore, with
// task, time and call stack, in a ring of 20 records.
#ifndef KELDO_MEMORY_KRNLTRC_SEMTRC_H
#define KELDO_MEMORY_KRNLTRC_SEMTRC_H

#include <cstdint>

#include "exec/kword.h"

constexpr unsigned semTrcStackDepth = 30;
constexpr unsigned semTrcRecords = 20;

struct StackInfo {
  std::uint32_t ulOpType;
  std::uint32_t ulTaskId;
  std::uint32_t ulTimeStampSecs;
  std::uint32_t ulTimeStampUSecs;
  kword ulStack[semTrcStackDepth];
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

// Operation types of a record.
constexpr std::uint32_t SEMTRC_RELEASED = 2;
constexpr std::uint32_t SEMTRC_ACQUIRED_WAIT = 3;
constexpr std::uint32_t SEMTRC_ACQUIRED_NOWAIT = 4;
constexpr std::uint32_t SEMTRC_NO_RECORD = 100;

// Only the four option values are taken; any other leaves the option as it is.
void SemTrc_SetOption(std::uint32_t option);
// XAPI's hooks: a semaphore named "sema" is watched from its creation (0,
// else 3); P and V of the watched semaphore are recorded while started.
std::uint32_t SemTrc_CreateCall(const char* name, std::uint32_t semId);
std::uint32_t SemTrc_PCall(std::uint32_t semId, std::uint32_t flags);
std::uint32_t SemTrc_VCall(std::uint32_t semId, std::uint32_t flags);
std::uint32_t SemTrc_SaveARecord(std::uint32_t skipCount, std::uint32_t opType);
// The slot the record went to.
std::uint32_t SemTrc_InsertARecord(const StackInfo* record);
// Record number (0 the oldest held): its type and the stored record; 0, or
// SEMTRC_NO_RECORD.
std::uint32_t SemTrc_GetARecord(std::uint32_t number, std::uint32_t* type, StackInfo** record);
std::uint32_t SemTrc_GetRecordsNum();
// 2 for id 0 (nothing changes), else 0 with the counters cleared.
std::uint32_t SemTrc_SetSem(std::uint32_t id);
// 1 when already in that state, else 0.
std::uint32_t SemTrc_StartDetect();
std::uint32_t SemTrc_StopDetect();
void SemTrc_CleanConfig();
// The records held before; the ring is empty after.
std::uint32_t SemTrc_CleanRecords();
void SemTrc_ShowConfig();
void SemTrc_ShowAllRecords();
void SemTrc_AllTaskStack();
// Registers the "krnl" hook of the trace, records P and V from then on and
// installs the hooks XAPI calls.
void SemTrc_DebugInit();
void SemTrc_DbgHelp();
std::uint32_t SemTrc_DbgCmd(char* line, int* index, char* cmdWord);

#endif
