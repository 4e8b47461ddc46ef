/*
 * Table and record ids are decoded here for either format, and legacy ids are rewritten into the
 * extended packing. The table number keeps its low bits, and the legacy three-bit location passes
 * through locationTranslation into bits 8-10. A record id's index and table parts are moved to
 * their extended places.
 */
#include "datamngt/core/RecordId.h"

namespace {

// Extended location of each legacy location 0 .. 4, placed at table-id bit 8.
constexpr std::uint32_t locationTranslation[] = {0, 4, 1, 2, 3};
constexpr std::uint32_t legacyLocations = 5;
constexpr std::uint32_t legacyDmLocation = 1;
constexpr std::uint32_t extendedNonDmNumbers = 256;

std::uint32_t legacyLocation(std::uint32_t legacyTableBits) { return (legacyTableBits >> 10) & 7; }

}  // namespace

std::uint32_t dm_tableType(T_DMtableIdFormat format, T_TableId table) {
  if (format == E_DM_LEGACY_TABLE_ID_FORMAT) return table & 0x1C00u;
  if (format != E_DM_EXTENDED_TABLE_ID_FORMAT) return 0;
  if (table & 0x400u) return DM_TYPE_DM;
  static const std::uint32_t types[] = {DM_TYPE_OLD, DM_TYPE_DMPROT, DM_TYPE_DMRDONLY, DM_TYPE_RESET_SAFE};
  // Bits 8-9 pick the type. Extended 0x105 (location 1, number 5) gives DM_TYPE_DMPROT, the same
  // code that legacy 0x0805 yields through its mask.
  return types[(table >> 8) & 3];
}

std::uint32_t dm_tableLoc(T_DMtableIdFormat format, T_TableId table) {
  if (format == E_DM_LEGACY_TABLE_ID_FORMAT) return table & 0x1C00u;
  if (format != E_DM_EXTENDED_TABLE_ID_FORMAT) return 0;
  // Unlike dm_tableType, the extended result is the raw location bits, not the code shared by both
  // formats.
  return (table & 0x400u) ? 0x400u : (table & 0x300u);
}

bool dmi_isConvertibleTableId(T_TableId legacyId) {
  const std::uint32_t location = legacyLocation(legacyId);
  if (location >= legacyLocations) return false;
  return location == legacyDmLocation || (legacyId & 0x3FFu) < extendedNonDmNumbers;
}

T_TableId dmi_convertTableHeaderOlderThan50To50ReleaseOnwards(T_TableId legacyId) {
  const std::uint32_t location = legacyLocation(legacyId);
  const std::uint32_t translated = location < legacyLocations ? locationTranslation[location] : 0;
  return static_cast<T_TableId>((legacyId & 0x3FFu) | translated << 8);
}

T_RecordId dmi_convertRecordIdOlderThan50To50ReleaseOnwards(T_RecordId legacyId) {
  const std::uint32_t location = legacyLocation(legacyId >> 16);
  const std::uint32_t translated = location < legacyLocations ? locationTranslation[location] : 0;
  // Legacy 0x28052345 (index 0x12345, table 0x0805, location 2 translated to 1) becomes
  // 0x10512345. The index's high bits move from 29-30 to 16-17, the number to 20-29, and the
  // translated location to bit 28 and up.
  return (legacyId & (DM_CRASH_BIT | 0xFFFFu)) | ((legacyId >> 29) & 3) << 16 | ((legacyId >> 16) & 0x3FFu) << 20 |
         translated << 28;
}
