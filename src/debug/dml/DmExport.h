// What the DML and XML exports share: the words of levels and field types,
// the names they can write safely, and a table's records read field by field.
#ifndef KELDO_DEBUG_DML_DMEXPORT_H
#define KELDO_DEBUG_DML_DMEXPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datamngt/error/dm_types.h"

class CAttribute;
class CController;
class CTable;

namespace dmexport {

// "Resetsafe", "disk", "Diskprotected", "Volatile", "Diskrdonly"; null from 5 on.
[[nodiscard]] const char* persistencyWord(std::uint32_t level);
// "UNSIGNED_CHAR" ... "TIME" for types 0 to 9; null for the others.
[[nodiscard]] const char* typeWord(std::uint32_t type);

// A letter followed by letters, digits and '_'; a field name may also be
// such words joined by '.'.
[[nodiscard]] bool plainTableName(const char* name);
[[nodiscard]] bool plainFieldName(const char* name);

// The fields of a table in their order, "__sc__" left out and "__oi__" too
// unless withObjectId.
[[nodiscard]] std::vector<const CAttribute*> recordFields(const CTable& table, bool withObjectId);
// The fields a layout lists: neither "__oi__" nor "__sc__".
[[nodiscard]] inline std::vector<const CAttribute*> visibleFields(const CTable& table) {
  return recordFields(table, false);
}
// A field name as the exports write it: a name holding '.' between double
// quotes, the whole cut to 9 characters.
[[nodiscard]] std::string fieldNameText(const char* name);

// One record's image.
class RecordImage {
 public:
  // False when the record cannot be read.
  [[nodiscard]] bool read(CTable& table, T_RecordId recordId);
  // The field's bytes.
  [[nodiscard]] const char* at(const CAttribute& field) const;
  // A number field as its stored bits, widened to 32 bits.
  [[nodiscard]] std::uint32_t bits(const CAttribute& field) const;
  // The field's text up to its first zero byte or its length.
  [[nodiscard]] std::string text(const CAttribute& field) const;
  [[nodiscard]] std::string bytes(const CAttribute& field) const;

 private:
  std::vector<std::uint32_t> image_m;
};

// A signed number field (SHORT, INT, LONG, TIME) read as signed.
[[nodiscard]] bool isSigned(std::uint32_t type);
[[nodiscard]] std::int32_t signedValue(std::uint32_t type, std::uint32_t bits);
// Two lower-case hexadecimal digits per byte.
[[nodiscard]] std::string hexBytes(const std::string& bytes);

// The table of an id, null when none.
[[nodiscard]] CTable* tableOf(CController& controller, T_TableId tableId);
// The record's table with the record read into image; null when either fails.
[[nodiscard]] CTable* readRecord(CController& controller, T_RecordId recordId, RecordImage& image);
// The table of a name, null when none; calls each record of it in order:
// false from visit stops the walk and makes the answer false.
[[nodiscard]] CTable* tableNamed(CController& controller, const char* name, T_TableId& id);
[[nodiscard]] bool forEachRecord(T_TableId tableId, const std::function<bool(T_RecordId)>& visit);

}  // namespace dmexport

#endif
