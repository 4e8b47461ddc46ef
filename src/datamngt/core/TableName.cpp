/*
 * Checks table names and table layouts before creation and gives result codes instead of failing.
 * dm_checkCreateTable runs the name, level, maximum and field checks in that order and returns the
 * first failure. dm_resetSafeShortage sizes a reset-safe table's image and asks the memory pool
 * whether a buffer that large is free.
 */
#include "datamngt/core/TableName.h"

#include <cctype>
#include <cstring>
#include <string>

#include "datamngt/core/Record.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/RsTable.h"
#include "datamngt/core/Table.h"
#include "datamngt/core/TableFileFormat.h"
#include "datamngt/memory/RsMemoryPool.h"

namespace {

// The dm, dmprot and dmrdonly locations' index tables.
const char* const indexTableNames[] = {"idxTable_dm", "idxTable_dpr", "idxTable_dro"};
const char* const mappingTableNames[] = {"MappingTable", "MappingFields"};
// Every layout holds them already.
const char* const systemFieldNames[] = {"__oi__", "__sc__"};

constexpr T_DMresult DM_ERR_TABLE_NAME_TOO_LONG = 0x35001;
constexpr T_DMresult DM_ERR_RECORD_TOO_LONG = 0x3500A;
constexpr T_DMresult DM_ERR_FIELD_DESCRIPTION = 0x3500D;

// The visible fields a layout holds beside "__oi__" and "__sc__".
constexpr unsigned maxFields = DM_MAX_NBR_FIELDS_PER_TABLE - 2;

template <std::size_t N>
bool among(const char* name, const char* const (&names)[N]) {
  for (const char* n : names) {
    if (std::strcmp(name, n) == 0) return true;
  }
  return false;
}

// Volatile is refused, as is every level after E_DM_RAM_DISK in the enumeration.
bool creatable(T_DMpersistencyLevel level) { return level != E_DM_VOLATILE && level <= E_DM_RAM_DISK; }

bool needsMaximum(T_DMpersistencyLevel level) {
  return level == E_DM_RESET_SAFE || level == E_DM_MEM_DISK || level == E_DM_MEM_DISK_PROT ||
         level == E_DM_MEM_DISK_RDONLY;
}

T_DMresult checkFields(const T_FieldDescriptItf* fields) {
  unsigned count = 0;
  // The walk stops at the first empty name. Each field is compared only with earlier ones, so a
  // name given twice fails at its second occurrence.
  for (const T_FieldDescriptItf* f = fields; f->FieldName[0] != '\0'; ++f) {
    // The count is checked before anything else about the field, so one field too many fails here
    // even if it is otherwise valid.
    if (++count > maxFields) return DM_ERR_FIELD_DESCRIPTION;
    const T_DMresult length = dm_checkFieldLength(f->FieldType, f->FieldLength);
    if (length != DM_OK) return length;
    // A field name need not be terminated within its field, so it is cut at DM_FIELD_NAME_FIELD
    // characters before the system-name comparison.
    const std::string name(f->FieldName, strnlen(f->FieldName, DM_FIELD_NAME_FIELD));
    if (among(name.c_str(), systemFieldNames)) return DM_ERR_FIELD_NAME_DEFINED;
    for (const T_FieldDescriptItf* g = fields; g != f; ++g) {
      // strncmp over DM_FIELD_NAME_FIELD characters counts names that agree that far as the same
      // name.
      if (std::strncmp(f->FieldName, g->FieldName, DM_FIELD_NAME_FIELD) == 0) return DM_ERR_FIELD_NAME_DEFINED;
    }
  }
  // The record length is checked only after every field has passed.
  return dm_layoutRecordLength(fields) > CRecord::getMaxRecordLen() ? DM_ERR_RECORD_TOO_LONG : DM_OK;
}

}  // namespace

bool dm_tableNameUnsafe(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c > 126 || c == '/' || c == '\\') return true;
  }
  // ".." is refused anywhere in the name, not only as a whole path part.
  return std::strstr(name, "..") != nullptr;
}

bool dm_storedTableNameValid(const char* field) {
  // strnlen bounds the read to the 16-byte field. The copy into a std::string gives the unsafe
  // check a terminated name even when the field has none.
  const std::size_t len = strnlen(field, DM_NAME_FIELD_SIZE);
  if (len == 0 || len > DM_MAX_TABLE_NAME_SIZE) return false;
  return !dm_tableNameUnsafe(std::string(field, len).c_str());
}

bool dm_tableNameReserved(const char* name, bool internal) {
  // internal relaxes only the index-table names; the mapping names are refused either way.
  return among(name, mappingTableNames) || (!internal && among(name, indexTableNames));
}

T_DMresult dm_checkCreateName(const char* name) {
  if (std::strlen(name) >= FILENAME_SIZE) return DM_ERR_TABLE_NAME_TOO_LONG;
  // An empty name fails here, because its first byte is NUL and NUL is not a letter.
  const bool letterFirst = std::isalpha(static_cast<unsigned char>(name[0])) != 0;
  if (!letterFirst || dm_tableNameUnsafe(name) || dm_tableNameReserved(name, false)) return DM_ERR_INVALID_TABLE_NAME;
  return DM_OK;
}

T_DMresult dm_checkFieldLength(T_DMfieldType type, std::int64_t length) {
  // Types other than text take their own width, so their length is not looked at.
  if (type != E_DM_STRING && type != E_DM_BINARY_STRING) return DM_OK;
  if (length < 1) return DM_ERR_FIELD_DESCRIPTION;
  return length > DM_MAX_MAX_RECORD_LEN ? DM_ERR_RECORD_TOO_LONG : DM_OK;
}

T_DMresult dm_checkCreateTable(const char* name, std::uint32_t maxNbrRecords, const T_FieldDescriptItf* fields,
                               T_DMpersistencyLevel level) {
  const T_DMresult named = dm_checkCreateName(name);
  if (named != DM_OK) return named;
  // The level is checked before the maximum. A level that needs a maximum and has 0 gets the level
  // error, not the maximum error.
  if (!creatable(level) || (needsMaximum(level) && maxNbrRecords == 0)) return DM_ERR_PERSISTENCY_LEVEL;
  if (maxNbrRecords > CTable::getMaxNbrRecordsConfig()) return DM_ERR_MAX_RECORDS;
  return checkFields(fields);
}

std::uint32_t dm_resetSafeShortage(const CRsMemoryPool& pool, std::uint32_t maxNbrRecords,
                                   const T_FieldDescriptItf* fields, const CTable* held) {
  void* returning = nullptr;
  // Only a reset-safe held table has a buffer to give back; hasRoom counts that buffer as free.
  if (held != nullptr && held->getPersistencyLevel() == E_DM_RESET_SAFE)
    static_cast<const CRsTable*>(held)->getTblMem(&returning);
  std::uint32_t count = 0;
  for (const T_FieldDescriptItf* f = fields; f->FieldName[0] != '\0'; ++f) ++count;
  const std::uint32_t systemFields = sizeof systemFieldNames / sizeof systemFieldNames[0];
  // The image covers the visible fields plus the two system fields.
  const std::uint32_t size = CRsTable::imageSize(count + systemFields, dm_layoutRecordLength(fields), maxNbrRecords);
  return pool.hasRoom(size, returning) ? 0 : size;
}
