// The flat layer's process state and the helpers its two halves (the
// master-pointer table and the common area) share. Internal to the zone.
#ifndef KELDO_MEMORY_PROZONE_PROZONE_STATE_H
#define KELDO_MEMORY_PROZONE_PROZONE_STATE_H

#include <cstdint>

#include "memory/prozone/prozone.h"

namespace prozone {

constexpr char sourceFile[] = "src/BSP_PROZONE/prozone";
constexpr char user[] = "PROZ";
constexpr std::uint32_t wordSize = sizeof(std::uint32_t);

struct State {
  unsigned char* base;
  T_master_pointer* table;
  std::uint32_t nrOfEntries;
  std::uint32_t commonSize;
  std::uint32_t commonTop;     // offsets from base
  std::uint32_t commonBottom;
  std::uint32_t resetMode;
  T_prozone_error_handler errorHandler;
  T_init_dmSyncCallback dmSync;
  bool resizableTableInit;
  T_prozone_file_reader fileReader;
};

extern State state;

// Zone sizes are whole words.
inline std::uint32_t roundUpToWord(std::uint32_t size) { return (size + wordSize - 1) / wordSize * wordSize; }

inline void* pointerAt(std::uint32_t offset) { return state.base + offset; }
inline std::uint32_t offsetOf(const void* p) {
  return static_cast<std::uint32_t>(static_cast<const unsigned char*>(p) - state.base);
}
inline T_common_area_record* commonArea() {
  return static_cast<T_common_area_record*>(pointerAt(state.commonBottom));
}

// The table's and the common area's own CRC words against their contents:
// PROZONE_COMMON_CRC_WRONG | PROZONE_TABLE_CRC_WRONG, 0 when both match.
std::uint32_t check_crcs();
// check_crcs; a wrong CRC is a non-recoverable error of the caller at line
// (the node would reset the board). The check's result.
std::uint32_t checkOrReport(int line, const char* caller);

// The table as a new zone has it: "PTOP", "PBOT", "PCOM", "PFRE", then zeros, the CRC last.
void initTable();
// Words 0 to 62 zero, word 63 their CRC.
void clearCommonArea();
// Flag access without the CRC check; 0 or PROZONE_ACCESS_FAILED.
std::uint32_t accessFlag(std::uint32_t flag, std::uint32_t access, std::uint32_t* content);

}  // namespace prozone

#endif
