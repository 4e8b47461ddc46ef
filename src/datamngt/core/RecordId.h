// Record and table ids in the two packings a container may use.
//
// Table id (16 bits): legacy: location in bits 10-12 (0 old, 1 dm, 2 dmprot,
// 3 dmrdonly, 4 reset-safe), number in bits 0-9; extended: bit 10 alone marks
// dm (number in bits 0-9), else bits 8-9 give the location (0 old, 1 dmprot,
// 2 dmrdonly, 3 reset-safe) and bits 0-7 the number.
//
// Record id (32 bits), bit 31 the crash bit in both:
//   legacy   = ((index >> 16) & 3) << 29 | (table & 0x1FFF) << 16 | (index & 0xFFFF)
//   extended = (table & 0x7FF) << 20 | (index & 0xFFFFF)
// Any format other than legacy packs like the extended one.
#ifndef KELDO_DATAMNGT_CORE_RECORDID_H
#define KELDO_DATAMNGT_CORE_RECORDID_H

#include <cstdint>

#include "datamngt/error/dm_types.h"

constexpr T_RecordId DM_CRASH_BIT = 0x80000000;

// The table type: the same code in both formats (1024 dm, 2048 dmprot, 3072
// dmrdonly, 4096 reset-safe, 0 old); 0 in any format but legacy and extended.
constexpr std::uint32_t DM_TYPE_OLD = 0;
constexpr std::uint32_t DM_TYPE_DM = 1024;
constexpr std::uint32_t DM_TYPE_DMPROT = 2048;
constexpr std::uint32_t DM_TYPE_DMRDONLY = 3072;
constexpr std::uint32_t DM_TYPE_RESET_SAFE = 4096;

[[nodiscard]] inline bool dm_isLegacy(T_DMtableIdFormat format) { return format == E_DM_LEGACY_TABLE_ID_FORMAT; }

[[nodiscard]] inline T_RecordId dm_packRecordIdx(T_DMtableIdFormat format, std::uint32_t index) {
  if (!dm_isLegacy(format)) return index & 0xFFFFF;
  return ((index >> 16) & 3) << 29 | (index & 0xFFFF);
}
[[nodiscard]] inline T_RecordId dm_addTableId(T_DMtableIdFormat format, T_RecordId id, T_TableId table) {
  return id | static_cast<T_RecordId>(table) << (dm_isLegacy(format) ? 16 : 20);
}
[[nodiscard]] inline T_RecordId dm_makeRecordId(T_DMtableIdFormat format, T_TableId table, std::uint32_t index) {
  return dm_addTableId(format, dm_packRecordIdx(format, index), table);
}
[[nodiscard]] inline std::uint32_t dm_recordIdx(T_DMtableIdFormat format, T_RecordId id) {
  if (!dm_isLegacy(format)) return id & 0xFFFFF;
  return ((id >> 29) & 3) << 16 | (id & 0xFFFF);
}
[[nodiscard]] inline T_TableId dm_tableId(T_DMtableIdFormat format, T_RecordId id) {
  return static_cast<T_TableId>(dm_isLegacy(format) ? (id >> 16) & 0x1FFF : (id >> 20) & 0x7FF);
}
[[nodiscard]] inline bool dm_isCrashBitSet(T_RecordId id) { return (id & DM_CRASH_BIT) != 0; }

[[nodiscard]] std::uint32_t dm_tableType(T_DMtableIdFormat format, T_TableId table);
[[nodiscard]] std::uint32_t dm_tableLoc(T_DMtableIdFormat format, T_TableId table);

// Conversion from the legacy to the extended packing. A legacy location of
// 5 to 7, or a number of 256 or more outside dm, has no extended form.
[[nodiscard]] bool dmi_isConvertibleTableId(T_TableId legacyId);
[[nodiscard]] T_TableId dmi_convertTableHeaderOlderThan50To50ReleaseOnwards(T_TableId legacyId);
[[nodiscard]] T_RecordId dmi_convertRecordIdOlderThan50To50ReleaseOnwards(T_RecordId legacyId);

#endif
