/*
 * Helpers shared by the DML and XML exports. Level and type numbers become words by indexing fixed
 * arrays, and names are checked against a letter-then-letters/digits/'_' rule. A table's fields
 * are listed in layout order, with "__sc__" always dropped and "__oi__" dropped unless asked for.
 * RecordImage reads one record through dm_get_record into a zeroed buffer of 32-bit words, and its
 * accessors then pull each field out at the field's offset. Records are walked with
 * dm_get_first_record and dm_get_next_record until C_FREE_RECORD, and a level's word is the entry
 * at its index.
 */
#include "debug/dml/DmExport.h"

#include <cctype>
#include <cstring>

#include "datamngt/api/DmFlat.h"
#include "datamngt/core/Attribute.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/Table.h"

namespace dmexport {

namespace {

const char* const persistencyWords[] = {"Resetsafe", "disk", "Diskprotected", "Volatile", "Diskrdonly"};

// Empty text or a first character that is not a letter fails; "a_1" passes, "1a" does not. The
// check u > 126 also refuses bytes that isalnum could accept in a non-C locale.
bool plainWord(const std::string& word) {
  if (word.empty() || !std::isalpha(static_cast<unsigned char>(word[0]))) return false;
  for (char c : word) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u > 126 || (!std::isalnum(u) && c != '_')) return false;
  }
  return true;
}

}  // namespace

// Five entries, so level 5 and above give null.
const char* persistencyWord(std::uint32_t level) {
  return level < sizeof persistencyWords / sizeof persistencyWords[0] ? persistencyWords[level] : nullptr;
}

const char* typeWord(std::uint32_t type) {
  static const char* const words[] = {"UNSIGNED_CHAR", "CHAR",          "SHORT", "UNSIGNED_SHORT", "UNSIGNED_INT",
                                      "INT",           "UNSIGNED_LONG", "LONG",  "STRING",         "TIME"};
  // Ten words for types 0 to 9, so type 10 gives null.
  return type < sizeof words / sizeof words[0] ? words[type] : nullptr;
}

bool plainTableName(const char* name) { return plainWord(name); }

// Splits at each '.' and checks every piece with plainWord, so an empty piece fails: "a.b" passes,
// while "a..b", ".a" and "a." do not.
bool plainFieldName(const char* name) {
  const std::string text = name;
  std::size_t from = 0;
  for (;;) {
    const std::size_t dot = text.find('.', from);
    if (!plainWord(text.substr(from, dot == std::string::npos ? std::string::npos : dot - from))) return false;
    if (dot == std::string::npos) return true;
    from = dot + 1;
  }
}

// The fields are walked in layout order.
std::vector<const CAttribute*> recordFields(const CTable& table, bool withObjectId) {
  std::vector<const CAttribute*> fields;
  const CAttributeList& list = table.getAttrList();
  for (std::uint32_t i = 0; i < list.getNbrOfAttr(); ++i) {
    const CAttribute* a = list.getAttribute(static_cast<unsigned long>(i));
    const bool objectId = std::strcmp(a->getName(), "__oi__") == 0;
    if (std::strcmp(a->getName(), "__sc__") != 0 && (withObjectId || !objectId)) fields.push_back(a);
  }
  return fields;
}

// Quoting comes before the cut: "a.b" gives "\"a.b\"" (5 characters), and "abcdefghijk" gives
// "abcdefghi".
std::string fieldNameText(const char* name) {
  const std::string text = std::strchr(name, '.') != nullptr ? "\"" + std::string(name) + "\"" : std::string(name);
  return text.substr(0, 9);
}

bool RecordImage::read(CTable& table, T_RecordId recordId) {
  // The size is in 32-bit words, zero-filled: ceil(len/4) + 1. A record length of 10 gives 3 + 1 =
  // 4 words (16 bytes). Each read replaces the buffer, so a pointer from at() lasts only until the
  // next read.
  image_m.assign((table.getRecordLen() + 3) / 4 + 1, 0);
  return dm_get_record(recordId, image_m.data()) == DM_OK;
}

const char* RecordImage::at(const CAttribute& field) const {
  return reinterpret_cast<const char*>(image_m.data()) + field.getOffset();
}

// CHAR types take 1 byte and SHORT types take 2, both zero-extended. Every other type, STRING and
// TIME included, takes 4 bytes. memcpy avoids any alignment demand at the offset; the sign is
// applied later by signedValue.
std::uint32_t RecordImage::bits(const CAttribute& field) const {
  switch (field.getType()) {
    case E_DM_UNSIGNED_CHAR:
    case E_DM_CHAR: return static_cast<std::uint8_t>(*at(field));
    case E_DM_SHORT:
    case E_DM_UNSIGNED_SHORT: {
      std::uint16_t v;
      std::memcpy(&v, at(field), sizeof v);
      return v;
    }
    default: {
      std::uint32_t v;
      std::memcpy(&v, at(field), sizeof v);
      return v;
    }
  }
}

// Stops at the first zero byte or at the field length, whichever comes first, so a full field with
// no terminator stays bounded. bytes() keeps every byte, zeros included.
std::string RecordImage::text(const CAttribute& field) const {
  return std::string(at(field), strnlen(at(field), field.getLen()));
}

std::string RecordImage::bytes(const CAttribute& field) const { return std::string(at(field), field.getLen()); }

bool isSigned(std::uint32_t type) {
  return type == E_DM_SHORT || type == E_DM_INT || type == E_DM_LONG || type == E_DM_TIME;
}

// SHORT sign-extends from 16 bits (0xFFFF gives -1); the other types reinterpret all 32 bits
// (0xFFFFFFFF gives -1).
std::int32_t signedValue(std::uint32_t type, std::uint32_t bits) {
  if (type == E_DM_SHORT) return static_cast<std::int16_t>(bits);
  return static_cast<std::int32_t>(bits);
}

// High nibble first: byte 0x3A gives "3a", and empty input gives "".
std::string hexBytes(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    text += digits[u >> 4];
    text += digits[u & 0xF];
  }
  return text;
}

CTable* tableOf(CController& controller, T_TableId tableId) {
  // C_FREE_TABLE gives null without touching the container; any other id is looked up by index.
  return tableId != C_FREE_TABLE ? controller.getTableContainer()[tableId] : nullptr;
}

CTable* readRecord(CController& controller, T_RecordId recordId, RecordImage& image) {
  // The table comes from the id dm_getTableId derives from the record id, and the record is read
  // only once that table is found.
  CTable* table = tableOf(controller, static_cast<T_TableId>(dm_getTableId(recordId)));
  return table != nullptr && image.read(*table, recordId) ? table : nullptr;
}

CTable* tableNamed(CController& controller, const char* name, T_TableId& id) {
  // A name longer than DM_MAX_TABLE_NAME_SIZE is refused before dm_table_ident is asked.
  if (std::strlen(name) > DM_MAX_TABLE_NAME_SIZE || dm_table_ident(name, &id) != DM_OK) return nullptr;
  return controller.getTableContainer()[id];
}

// The answer is false as soon as a fetch fails or visit returns false. It is true when the walk
// reaches C_FREE_RECORD, including a first fetch that succeeds but yields C_FREE_RECORD, where
// visit is never called.
bool forEachRecord(T_TableId tableId, const std::function<bool(T_RecordId)>& visit) {
  T_RecordId record = C_FREE_RECORD;
  if (dm_get_first_record(tableId, &record) != DM_OK) return false;
  while (record != C_FREE_RECORD) {
    if (!visit(record)) return false;
    if (dm_get_next_record(record, &record) != DM_OK) return false;
  }
  return true;
}

}  // namespace dmexport
