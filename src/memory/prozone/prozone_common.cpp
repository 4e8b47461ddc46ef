// The common area: 63 flag words and their CRC, reached by flag number
// through ca_map; the zone's error reports and the reports of the last start.
#include <cstdio>
#include <cstring>

#include "memory/prozone/prozone.h"
#include "memory/prozone/prozone_state.h"
#include "platform/common/crc.h"
#include "platform/common/err_service.h"
#include "platform/cpu/cpu_port.h"

namespace prozone {

namespace {

// The last common word holds the CRC of all the words before it.
constexpr std::uint32_t crcWord = PROZONE_COMMON_WORDS - 1;
// Flag 297 is outside ca_map; findFlag maps it to the whole of word 62.
constexpr std::uint32_t wholeWordFlag = 297;  // the class layer's table, not in ca_map
constexpr std::uint32_t wholeWordFlagWord = 62;
constexpr std::uint32_t all = 0xFFFFFFFF;

// Each row gives a word index, a bit offset, a flag number and a mask; several flags share a word,
// for example 264 is all of word 7 and 265 to 268 are its four bytes, so reading 267 gives (word7
// & 0xFF0000) >> 16.
const T_common_area_map ca_map[] = {
    {0, 0, 257, all},        {1, 0, 258, all},        {2, 0, 259, all},       {3, 0, 260, all},
    {4, 0, 261, all},        {5, 0, 262, all},        {6, 0, 263, all},       {7, 0, 264, all},
    {7, 0, 265, 0xFF},       {7, 8, 266, 0xFF00},     {7, 16, 267, 0xFF0000}, {7, 24, 268, 0xFF000000},
    {8, 0, 269, all},        {9, 0, 270, 0xFF},       {9, 8, 271, 0xFF00},    {10, 0, 272, all},
    {11, 0, 273, all},       {12, 0, 274, all},       {13, 0, 275, all},      {13, 0, 276, 0xFF},
    {13, 8, 277, 0xFF00},    {14, 0, 278, all},       {15, 0, 279, all},
};
static_assert(sizeof ca_map / sizeof ca_map[0] == 23, "23 flags in the table");

// The CRC covers every word except the CRC word itself.
std::uint32_t commonCrc(const T_common_area_record* record) {
  return crc32(record->common_area_record, crcWord * wordSize);
}

// This is a linear search; an unknown flag gives null, which accessFlag turns into
// PROZONE_ACCESS_FAILED.
const T_common_area_map* findFlag(std::uint32_t flag) {
  static const T_common_area_map wholeWord = {wholeWordFlagWord, 0, wholeWordFlag, all};
  if (flag == wholeWordFlag) return &wholeWord;
  for (const T_common_area_map& row : ca_map) {
    if (row.flag == flag) return &row;
  }
  return nullptr;
}

// A flag's value, 0 when it cannot be read.
std::uint32_t readFlag(std::uint32_t flag) {
  std::uint32_t value = 0;
  // A failed CRC check or an unknown flag also reads as 0, so a caller cannot tell an unset flag
  // from an unreadable one.
  return prozone_com_area(flag, PROZONE_READ, &value) == 0 ? value : 0;
}

void writeFlag(std::uint32_t flag, std::uint32_t value) { prozone_com_area(flag, PROZONE_WRITE, &value); }

void report(std::uint32_t errorType, const char* text) {
  prozone_report_error(errorType, sourceFile, text, static_cast<std::uint32_t>(std::strlen(text) + 1));
}

// The id comes from flag 278 and goes into a 5-byte buffer (4 characters and a terminator), and
// snprintf cuts the text at 128 bytes.
void reportResizeError() {
  constexpr std::size_t textLimit = 128;
  char id[5];
  prozone_id_to_str(readFlag(278), id);
  char text[textLimit];
  std::snprintf(text, sizeof text, "Prozone resize error in the previous build and the prozone id = %s%s", id,
                state.resetMode == 2 ? " and prozone was destroyed" : "");
  report(PROZONE_RESIZE_REPORT, text);
  // Flags 277 and 278 are cleared after the report, so the same resize error is reported only
  // once.
  writeFlag(277, 0);
  writeFlag(278, 0);
}

void reportInitialisation(std::uint32_t what) {
  static const char* const texts[] = {"Common area prozone was initialised", "Master Pointers were initialised",
                                      "Master Pointers and common area were initialised"};
  // Values 1 to 3 pick a text; any other nonzero value reports "Unknown error"; flag 276 is
  // cleared afterwards either way.
  report(PROZONE_INIT_REPORT, what >= 1 && what <= 3 ? texts[what - 1] : "Unknown error");
  writeFlag(276, 0);
}

}  // namespace

std::uint32_t check_crcs() {
  // Both checks always run, and the result is the OR of their failure bits, so one call can report
  // both faults.
  std::uint32_t result = 0;
  if (commonArea()->common_area_record[crcWord] != commonCrc(commonArea())) result |= PROZONE_COMMON_CRC_WRONG;
  // The table's last entry holds, in its address field, the CRC of all the entries before it.
  T_master_pointer& crcEntry = state.table[state.nrOfEntries - 1];
  if (crcEntry.address != crc32(state.table, (state.nrOfEntries - 1) * sizeof(T_master_pointer))) {
    result |= PROZONE_TABLE_CRC_WRONG;
  }
  return result;
}

std::uint32_t checkOrReport(int line, const char* caller) {
  std::uint32_t result = check_crcs();
  // Any failure is reported as non-recoverable, with the caller's name and line, and the bits are
  // returned as well.
  if (result != 0) err_report(result, ERR_CLASS_NON_RECOV, user, sourceFile, line, caller, 0);
  return result;
}

void clearCommonArea() {
  // Every word but the CRC is zeroed, then the CRC is recomputed, so the cleared area passes
  // check_crcs.
  std::memset(commonArea(), 0, crcWord * wordSize);
  commonArea()->common_area_record[crcWord] = commonCrc(commonArea());
}

std::uint32_t accessFlag(std::uint32_t flag, std::uint32_t access, std::uint32_t* content) {
  const T_common_area_map* row = findFlag(flag);
  // Only PROZONE_READ and PROZONE_WRITE are accepted; anything else, or an unknown flag, gives
  // PROZONE_ACCESS_FAILED and leaves content untouched.
  if (row == nullptr || (access != PROZONE_WRITE && access != PROZONE_READ)) return PROZONE_ACCESS_FAILED;
  std::uint32_t& word = commonArea()->common_area_record[row->id];
  if (access == PROZONE_READ) {
    *content = (word & row->mask) >> row->offset;
    return 0;
  }
  // The value stays inside its field: the bits of the neighbouring flags are kept.
  prozone_write_common_area(row->id, (word & ~row->mask) | ((*content << row->offset) & row->mask));
  return 0;
}

}  // namespace prozone

using namespace prozone;

std::uint32_t prozone_com_area(std::uint32_t flag, std::uint32_t access, std::uint32_t* content) {
  // Both CRCs are checked before every flag access, and a failure returns its nonzero bits without
  // touching the flag.
  if (std::uint32_t rc = checkOrReport(__LINE__, "prozone_com_area")) return rc;
  return accessFlag(flag, access, content);
}

void prozone_write_common_area(std::uint32_t word, std::uint32_t value) {
  commonArea()->common_area_record[word] = value;
  // Each write recomputes the CRC at once, so the next check of the common area passes.
  commonArea()->common_area_record[crcWord] = commonCrc(commonArea());
}

int prozone_check_crc_common_area(const T_common_area_record* record) {
  return record->common_area_record[crcWord] == commonCrc(record) ? 1 : 0;
}

void install_prozone_error_handler(T_prozone_error_handler handler) { state.errorHandler = handler; }

int is_prozone_err_handler_installed() { return state.errorHandler != nullptr ? 1 : 0; }

void prozone_report_error(std::uint32_t errorType, const char* fileName, const char* info, std::uint32_t length) {
  // With no handler installed, the report is dropped without a trace.
  if (state.errorHandler != nullptr) state.errorHandler(errorType, fileName, info, length);
}

void prozone_error_rec_print() {
  // Resize errors are printed first, then the initialisation report, then the note on the
  // resizable table.
  if (readFlag(277) != 0) reportResizeError();
  if (std::uint32_t what = readFlag(276)) reportInitialisation(what);
  // This flag is never cleared here, so the note is printed on each call once the table has been
  // initialised.
  if (state.resizableTableInit) report(PROZONE_INIT_REPORT, "Resizable Prozone Master Ptr table was initialised");
}

void reportResizableMasterPtrTableInit() { state.resizableTableInit = true; }

void set_board_reset_mode(std::uint32_t mode) { state.resetMode = mode; }

std::uint32_t get_board_reset_mode() { return state.resetMode; }

std::uint32_t prozone_register_dmSync_callback(T_init_dmSyncCallback dmSyncCallbackP_i) {
  // A null callback fails the assertion report and returns PROZONE_ACCESS_FAILED, leaving the
  // stored callback as it was.
  if (dmSyncCallbackP_i == nullptr) {
    err_printf(0x10007, ERR_CLASS_NON_RECOV, "ASRT", sourceFile, __LINE__, "Assertion failed: (%s)\n",
               "dmSyncCallbackP_i != 0");
    return PROZONE_ACCESS_FAILED;
  }
  // The pointer is stored with interrupts disabled, and the saved interrupt level is restored
  // afterwards.
  std::uint32_t level = _CPU_ISR_Disable();
  state.dmSync = dmSyncCallbackP_i;
  _CPU_ISR_Enable(level);
  return 0;
}
