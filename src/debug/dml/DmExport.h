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
const char* persistencyWord(std::uint32_t level);
// "UNSIGNED_CHAR" ... "TIME" for types 0 to 9; null for the others.
const char* typeWord(std::uint32_t type);

// A letter followed by letters, digits and '_'; a field name may also be
// such words joined by '.'.
bool plainTableName(const char* name);
bool plainFieldName(const char* name);

// The fields of a table in their order, "__sc__" left out and "__oi__" too
// unless withObjectId.
std::vector<const CAttribute*> recordFields(const CTable& table, bool withObjectId);
// The fields a layout lists: neither "__oi__" nor "__sc__".
inline std::vector<const CAttribute*> visibleFields(const CTable& table) { return recordFields(table, false); }
// A field name as the exports write it: a name holding '.' between double
// quotes, the whole cut to 9 characters.
std::string fieldNameText(const char* name);

// One record's image.
class RecordImage {
 public:
  // False when the record cannot be read.
  bool read(CTable& table, T_RecordId recordId);
  // The field's bytes.
  const char* at(const CAttribute& field) const;
  // A number field as its stored bits, widened to 32 bits.
  std::uint32_t bits(const CAttribute& field) const;
  // The field's text up to its first zero byte or its length.
  std::string text(const CAttribute& field) const;
  std::string bytes(const CAttribute& field) const;

 private:
  std::vector<std::uint32_t> image_m;
};

// A signed number field (SHORT, INT, LONG, TIME) read as signed.
bool isSigned(std::uint32_t type);
std::int32_t signedValue(std::uint32_t type, std::uint32_t bits);
// Two lower-case hexadecimal digits per byte.
std::string hexBytes(const std::string& bytes);

// The table of an id, null when none.
CTable* tableOf(CController& controller, T_TableId tableId);
// The record's table with the record read into image; null when either fails.
CTable* readRecord(CController& controller, T_RecordId recordId, RecordImage& image);
// The table of a name, null when none; calls each record of it in order:
// false from visit stops the walk and makes the answer false.
CTable* tableNamed(CController& controller, const char* name, T_TableId& id);
bool forEachRecord(T_TableId tableId, const std::function<bool(T_RecordId)>& visit);

}  // namespace dmexport

#endif
