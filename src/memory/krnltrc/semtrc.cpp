/*
 * Records the P and V operations on one watched semaphore in a ring of records, each with time,
 * task and call stack. SemTrc_DebugInit installs XAPI's hooks. Creating a semaphore named "sema"
 * makes it the watched one and starts the trace. Each P or V hook goes through watched(), which
 * needs the started state, the watched id and the option bit, before SemTrc_SaveARecord fills a
 * record and SemTrc_InsertARecord puts it in the ring. The globals below are shared with the
 * "semtrc" debug commands, which set the semaphore and option, start and stop, show or clear the
 * records, and issue P and V by hand.
 */
#include "memory/krnltrc/semtrc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "memory/krnltrc/krnl_words.h"
#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"
#include "platform/common/host_standins.h"
#include "platform/kernel/kernel_api.h"
#include "platform/xapi/xapi_sem.h"
#include "platform/xapi/xapi_time.h"

using namespace krnltrc;

// Zero-initialized as a global, so ulHead starts at 0 and the first record goes to slot 1;
// SemTrc_GetARecord relies on that layout.
OverRoundChain StackInforList;
std::uint32_t ulSemId = 0;
std::uint32_t ulOption = 0;
std::uint32_t ulPTotal = 0;
std::uint32_t ulVTotal = 0;
// The initial 0 counts as neither state. watched() and SemTrc_ShowConfig test for started exactly,
// so nothing is recorded before a start.
std::uint8_t ucIsStart = 0;

namespace {

// Both are non-zero, so the zeroed initial value is neither state, and both StartDetect and
// StopDetect change it from 0.
constexpr std::uint8_t started = 0xA5;
constexpr std::uint8_t stopped = 0x5A;
// The hooks leave out their own frame and XAPI's.
constexpr std::uint32_t hookSkip = 2;
constexpr char unrecognized[] = "Unrecognized command!\r\n";
constexpr char invalidParam[] = "invalid param\n\r";

const T_xsm_trace_hooks xapiHooks = {SemTrc_CreateCall, SemTrc_PCall, SemTrc_VCall};

// Example: with ulOption at SEMTRC_OPTION_P (0x1), a V on the watched id tests 0x1 & 0x100 = 0 and
// is not recorded. SEMTRC_OPTION_NONE (0xFFFFFEFE) clears both bits, so it stops all recording
// while the trace stays started.
bool watched(std::uint32_t semId, std::uint32_t optionBit) {
  return ucIsStart == started && semId == ulSemId && (ulOption & optionBit) != 0;
}

const char* typeText(std::uint32_t type) {
  switch (type) {
    case SEMTRC_RELEASED: return "Semaphore released \r\n";
    case SEMTRC_ACQUIRED_WAIT: return "Semaphore acquired (wait)\r\n";
    case SEMTRC_ACQUIRED_NOWAIT: return "Semaphore acquired (no wait)\r\n";
    default: return "Operation Type Unknown!\r\n";
  }
}

}  // namespace

void SemTrc_SetOption(std::uint32_t option) {
  // The value must equal one of the four constants exactly; a combination such as 0x3 is dropped.
  for (std::uint32_t known : {SEMTRC_OPTION_P, SEMTRC_OPTION_V, SEMTRC_OPTION_ALL, SEMTRC_OPTION_NONE}) {
    if (option == known) ulOption = option;
  }
}

std::uint32_t SemTrc_CreateCall(const char* name, std::uint32_t semId) {
  // Any other name leaves the trace as it is. A match replaces the watched semaphore, clears the P
  // and V totals, resets the option to all and starts the trace. An already started trace stays
  // started, and StartDetect's 1 is ignored.
  if (name == nullptr || std::strcmp(name, "sema") != 0) return 3;
  SemTrc_SetSem(semId);
  SemTrc_SetOption(SEMTRC_OPTION_ALL);
  SemTrc_StartDetect();
  return 0;
}

std::uint32_t SemTrc_PCall(std::uint32_t semId, std::uint32_t flags) {
  if (!watched(semId, SEMTRC_OPTION_P)) return 0;
  // Flags 0 give the waiting type and any other value the no-wait type; operate below calls xsm_p
  // with flags 0 for sem_pw and 1 for sem_pn.
  SemTrc_SaveARecord(hookSkip, flags == 0 ? SEMTRC_ACQUIRED_WAIT : SEMTRC_ACQUIRED_NOWAIT);
  ++ulPTotal;
  return 0;
}

std::uint32_t SemTrc_VCall(std::uint32_t semId, std::uint32_t flags) {
  if (!watched(semId, SEMTRC_OPTION_V)) return 0;
  // The V record keeps the hook's flags as its type; typeText shows 2 as released and any other
  // value as unknown.
  SemTrc_SaveARecord(hookSkip, flags);
  ++ulVTotal;
  return 0;
}

// The host's capture fills nothing: the record's stack stays zero.
std::uint32_t SemTrc_SaveARecord(std::uint32_t skipCount, std::uint32_t opType) {
  // Zeroed first, so any field the calls below leave unset reads 0 in the dump rather than stack
  // contents.
  StackInfo record = {};
  xtm_getnetworktime(&record.ulTimeStampSecs, &record.ulTimeStampUSecs);
  t_ident_fast(&record.ulTaskId);
  krnl_cpu_get_callstack(record.ulStack, skipCount, semTrcStackDepth);
  record.ulOpType = opType;
  SemTrc_InsertARecord(&record);
  return 0;
}

std::uint32_t SemTrc_InsertARecord(const StackInfo* record) {
  // Advances before writing, so ulHead names the newest record. Trace: from the zeroed ring,
  // records 1 to 19 go to slots 1 to 19, the 20th goes to slot 0, and the 21st overwrites slot 1,
  // which held the oldest.
  const std::uint32_t slot = (StackInforList.ulHead + 1) % semTrcRecords;
  StackInforList.DetectArray[slot] = *record;
  StackInforList.ulHead = slot;
  // The count stops at semTrcRecords; after that each insert replaces the oldest record.
  if (StackInforList.ulTotalPointNumber < semTrcRecords) ++StackInforList.ulTotalPointNumber;
  return slot;
}

std::uint32_t SemTrc_GetARecord(std::uint32_t number, std::uint32_t* type, StackInfo** record) {
  const std::uint32_t held = StackInforList.ulTotalPointNumber;
  // Besides bad arguments, this refuses a count above the ring size and a partly filled ring whose
  // head differs from the count. Insertion from the zeroed ring keeps the head equal to the count
  // until the ring fills.
  if (type == nullptr || record == nullptr || held == 0 || number >= held || held > semTrcRecords ||
      (held < semTrcRecords && StackInforList.ulHead != held)) {
    return SEMTRC_NO_RECORD;
  }
  // Full ring: the oldest record is in the slot after the head, so number 0 maps to head + 1 and
  // number 19 to the head itself; head 0 gives slots 1..19 then 0. Partly filled: slot 0 is still
  // unused, so number n is in slot n + 1.
  const std::uint32_t slot = held == semTrcRecords ? (number + StackInforList.ulHead + 1) % semTrcRecords : number + 1;
  *record = &StackInforList.DetectArray[slot];
  *type = (*record)->ulOpType;
  return 0;
}

std::uint32_t SemTrc_GetRecordsNum() { return StackInforList.ulTotalPointNumber; }

std::uint32_t SemTrc_SetSem(std::uint32_t id) {
  if (id == 0) return 2;
  ulPTotal = 0;
  ulVTotal = 0;
  ulSemId = id;
  return 0;
}

std::uint32_t SemTrc_StartDetect() {
  if (ucIsStart == started) return 1;
  ucIsStart = started;
  return 0;
}

std::uint32_t SemTrc_StopDetect() {
  if (ucIsStart == stopped) return 1;
  ucIsStart = stopped;
  return 0;
}

// The option is kept; only the state, the watched id and the totals are cleared.
void SemTrc_CleanConfig() {
  ucIsStart = stopped;
  ulSemId = 0;
  ulPTotal = 0;
  ulVTotal = 0;
}

std::uint32_t SemTrc_CleanRecords() {
  const std::uint32_t held = StackInforList.ulTotalPointNumber;
  // Zeroing the whole ring also sets ulHead back to 0, which SemTrc_GetARecord needs for the next
  // partly filled ring.
  std::memset(&StackInforList, 0, sizeof StackInforList);
  return held;
}

void SemTrc_ShowConfig() {
  if (ucIsStart != started) {
    dbg_printf("Semaphore trace module is off! \r\n");
    return;
  }
  dbg_printf("Semaphore trace module is on! \r\n");
  dbg_printf("Semaphore with id 0x%x is being tracked \r\n", ulSemId);
  dbg_printf("Times of Operation V from start %d \r\n", static_cast<int>(ulVTotal));
  dbg_printf("Times of Operation P from start %d \r\n", static_cast<int>(ulPTotal));
}

void SemTrc_ShowAllRecords() {
  const std::uint32_t held = StackInforList.ulTotalPointNumber;
  if (held > semTrcRecords) {
    dbg_printf("Invalid record number!\r\n");
    return;
  }
  if (held == 0) {
    dbg_printf("No valid record in list!\r\n");
    return;
  }
  dbg_printf("We have %d valid records:\r\n", static_cast<int>(held));
  // Counts down from held - 1 to 0, so the newest record is printed first; the post-decrement ends
  // the unsigned loop after n = 0.
  for (std::uint32_t n = held; n-- > 0;) {
    std::uint32_t type = 0;
    StackInfo* record = nullptr;
    if (SemTrc_GetARecord(n, &type, &record) != 0) continue;
    dbg_printf("Record %d, ", static_cast<int>(n));
    dbg_printf("%s", typeText(type));
    dbg_printf("Caller Task ID : %x\r\n", record->ulTaskId);
    dbg_printf("Call Time : %d Secs %d uSecs\r\n", static_cast<int>(record->ulTimeStampSecs),
               static_cast<int>(record->ulTimeStampUSecs));
    dbg_printf("Call stack :\r\n");
    // Every word of the stack is printed, zeros included, since a record stores no depth of its
    // own.
    for (std::uint32_t k = 0; k < semTrcStackDepth; ++k) {
      dbg_printf("  ip[%02u]      : 0x%08lx\r\n", k, static_cast<unsigned long>(record->ulStack[k]));
    }
  }
}

void SemTrc_AllTaskStack() { dbg_printf("Show task stacks waiting! \r\n"); }

void SemTrc_DebugInit() {
  dbg_link("krnl", SemTrc_DbgHelp, SemTrc_DbgCmd);
  SemTrc_SetOption(SEMTRC_OPTION_ALL);
  xsm_set_trace_hooks(&xapiHooks);
}

// ---- the commands ----

namespace {

// The first four characters as a semaphore's name, else the word as a
// hexadecimal id; false when it is neither.
bool semaphoreOf(const char* word, std::uint32_t& id) {
  // name is zero-filled and one longer than the four characters copied, so a longer word is cut to
  // its first four and still terminated.
  char name[5] = {};
  std::memcpy(name, word, std::min<std::size_t>(std::strlen(word), 4));
  // A name is tried before a number: for "abcd12", a semaphore named "abcd" wins, and only without
  // it is the word read as hex 0xABCD12.
  if (xsm_ident(name, 0, &id) == 0) return true;
  unsigned long number = 0;
  // Values that do not fit in 32 bits are refused rather than truncated.
  if (!wholeNumber(word, 16, number) || number > 0xFFFFFFFFul) return false;
  id = static_cast<std::uint32_t>(number);
  return true;
}

std::uint32_t semId(char* line, int* index) {
  char word[wordBuffer];
  const WordRead read = nextWord(line, index, word);
  // A missing word is reported but returns 1, while an unusable word returns 0; SemTrc_DbgCmd
  // passes the value back unchanged.
  if (read == wordMissing) {
    dbg_printf("ERROR: Please use sempahore name or ID\n\r");
    return 1;
  }
  std::uint32_t id = 0;
  if (read == wordTooLong || !semaphoreOf(word, id)) {
    dbg_printf("ERROR: Invalid sempahore name or ID entered!\n\r");
    return 0;
  }
  // SemTrc_SetSem refuses id 0, so "sem_id 0" ends here with the watched semaphore and totals
  // unchanged.
  if (SemTrc_SetSem(id) != 0) {
    dbg_printf(" Invalid semaphore id\r\n ");
    return 0;
  }
  return 1;
}

std::uint32_t option(char* line, int* index) {
  char word[wordBuffer];
  nextWord(line, index, word);
  // "show" and "all" are tested first. After them, any word beginning with p or v selects that
  // option; "pp", for example, selects P.
  if (startsWith(word, "show", 4)) dbg_printf("Option: 0x%x\r\n", ulOption);
  else if (startsWith(word, "all", 3)) SemTrc_SetOption(SEMTRC_OPTION_ALL);
  else if (word[0] == 'p') SemTrc_SetOption(SEMTRC_OPTION_P);
  else if (word[0] == 'v') SemTrc_SetOption(SEMTRC_OPTION_V);
  else if (startsWith(word, "reset", 5)) SemTrc_SetOption(SEMTRC_OPTION_NONE);
  else {
    dbg_printf(unrecognized);
    return 0;
  }
  return 1;
}

enum Operation { takeWaiting, takeNoWait, give };

std::uint32_t operate(char* line, int* index, Operation what) {
  unsigned long id = 0;
  // The id is read as hexadecimal and must fit in 32 bits; unlike sem_id, no semaphore name is
  // accepted here.
  if (!nextNumber(line, index, 16, id) || id > 0xFFFFFFFFul) {
    dbg_printf(invalidParam);
    return 0;
  }
  const auto sem = static_cast<std::uint32_t>(id);
  std::uint32_t result = 0;
  switch (what) {
    case takeWaiting:
      dbg_printf("xsm_p ( 0x%08x, SM_WAIT, %d)\n\r", sem, 0);
      result = xsm_p(sem, 0, 0);
      break;
    case takeNoWait:
      dbg_printf("xsm_p ( 0x%08x, SM_NOWAIT, 0)\n\r", sem);
      result = xsm_p(sem, 1, 0);
      break;
    case give:
      dbg_printf("xsm_v ( 0x%08x )\n\r", sem);
      result = xsm_v(sem);
      break;
  }
  // The XAPI result is only printed; the command still counts as handled.
  dbg_printf("result = %d\n\r", static_cast<int>(result));
  return 1;
}

}  // namespace

void SemTrc_DbgHelp() {
  static const char* const lines[] = {
      "semtrc sem_id <semname/semid>  Semaphore to track - enter name or ID",
      "semtrc show                    Show information recorded",
      "semtrc start                   Start tracking",
      "semtrc stop                    Stop tracking",
      "semtrc reset                   Clean up records",
      "semtrc option show             Show option",
      "semtrc option all              Record all operations(default option)",
      "semtrc option p                Record operation of p type only (acquire)",
      "semtrc option v                Record operation of v type only (release)",
      "semtrc task_info               Show call stacks of all tasks",
      "semtrc sem_pw <semid>          Aquire a semaphore in mode wait forever",
      "semtrc sem_pn <semid>          Aquire a semaphore in mode no wait",
      "semtrc sem_v <semid>           Release a semaphore",
  };
  dbg_printf("\r\n-------------------------Semaphore trace-----------------------------\r\n");
  for (const char* text : lines) dbg_printf("%s\r\n", text);
  dbg_printf("%s\r\n", std::string(66, '-').c_str());
}

std::uint32_t SemTrc_DbgCmd(char* line, int* index, char* cmdWord) {
  // Words other than semtrc return 0 untouched.
  if (!startsWith(cmdWord, "semtrc", 6)) return 0;
  char word[wordBuffer];
  // A word too long for the buffer is treated as unrecognized.
  if (nextWord(line, index, word) == wordTooLong) {
    dbg_printf(unrecognized);
    return 0;
  }
  if (startsWith(word, "sem_id", 6)) return semId(line, index);
  if (startsWith(word, "show", 4)) {
    SemTrc_ShowConfig();
    SemTrc_ShowAllRecords();
  } else if (startsWith(word, "start", 5)) {
    if (SemTrc_StartDetect() != 0) dbg_printf("Semaphore tracking is already started!\r\n");
  } else if (startsWith(word, "stop", 4)) {
    if (SemTrc_StopDetect() != 0) dbg_printf("Semaphore tracking is already stopped!\r\n");
  } else if (startsWith(word, "reset", 4)) {
    SemTrc_CleanConfig();
    // The configuration is cleared first, so tracing is stopped before the records are zeroed and
    // the number dropped is printed.
    dbg_printf("%u items cleared!\r\n", SemTrc_CleanRecords());
  } else if (startsWith(word, "option", 6)) {
    return option(line, index);
  } else if (startsWith(word, "task_info", 9)) {
    SemTrc_AllTaskStack();
  } else if (startsWith(word, "sem_pw", 6)) {
    return operate(line, index, takeWaiting);
  } else if (startsWith(word, "sem_pn", 6)) {
    return operate(line, index, takeNoWait);
  } else if (startsWith(word, "sem_v", 5)) {
    return operate(line, index, give);
  } else {
    dbg_printf(unrecognized);
    return 0;
  }
  return 1;
}
