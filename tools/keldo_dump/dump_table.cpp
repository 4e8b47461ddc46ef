/*
 * Turns one big-endian table file into text: a 48-byte header, then 32-byte field descriptors up
 * to the offset "first", then fixed-length record slots to the end of the file. readLayout checks
 * the header and hands the descriptors to readFields, which keeps only the visible fields.
 * kd_dumpTable then walks the slots, skips free ones, and appends a "table" line, a "fields" line
 * and one "rec" line per used slot. On any failure the reason goes into error and nothing is
 * appended to text.
 */
#include "keldo_dump/dump_table.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The table-file layout, big-endian throughout.
constexpr std::size_t headerSize = 48;
constexpr std::size_t descriptorSize = 32;
constexpr std::uint32_t magicNumber = 0xBEAFBEAF;
constexpr std::uint32_t freeSlotId = 0xFFFFFFFF;
constexpr std::size_t nameAt = 16, nameSize = 16;
constexpr std::size_t firstAt = 4, magicAt = 8, recordLenAt = 32, maxAt = 36;
constexpr std::size_t fieldNameAt = 4, fieldNameSize = 8, typeAt = 12, lengthAt = 16, offsetAt = 28;
// "__oi__" and "__sc__" plus up to 88 fields.
constexpr std::size_t minDescriptors = 2, maxDescriptors = 90;
// A record holds at least its identity word and its sum.
constexpr std::uint32_t minRecordLen = 8;

enum ValueKind { unsignedValue, signedValue, textValue, binaryValue };

struct FieldType {
  const char* tag;
  std::uint32_t width;  // 0: any length from 1, printed after the tag
  ValueKind kind;
};

// Indexed by the type number of a descriptor.
const FieldType fieldTypes[] = {{"UC", 1, unsignedValue}, {"CH", 1, signedValue},   {"SH", 2, signedValue},
                                {"US", 2, unsignedValue}, {"UI", 4, unsignedValue}, {"I", 4, signedValue},
                                {"UL", 4, unsignedValue}, {"L", 4, signedValue},    {"S", 0, textValue},
                                {"T", 4, unsignedValue},  {"B", 0, binaryValue}};
constexpr std::uint32_t fieldTypeCount = sizeof fieldTypes / sizeof fieldTypes[0];

struct Field {
  std::string name;
  std::uint32_t type;
  std::uint32_t length;
  std::uint32_t offset;
};

struct Bytes {
  const unsigned char* data;
  std::size_t size;
};

struct Layout {
  std::string name;
  std::uint32_t first, recordLen, max;
  std::vector<Field> fields;  // "__oi__" and "__sc__" left out
};

// Reads width bytes, most significant first; bytes 01 02 give 258.
std::uint32_t be(const unsigned char* at, std::uint32_t width) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < width; ++i) value = value << 8 | at[i];
  return value;
}

// strnlen stops at a NUL or at size, so a name that fills all its bytes needs no terminator.
std::string cText(const unsigned char* at, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(at);
  return std::string(text, strnlen(text, size));
}

std::string number(std::uint32_t value) { return std::to_string(value); }

bool fail(std::string& error, const std::string& reason) {
  error = reason;
  return false;
}

// The offset test subtracts only after offset is known to be within recordLen, so it cannot wrap.
// For example, with recordLen 8, offset 6 and length 4, 4 > 2 gives "offset 6".
std::string fieldProblem(const Field& f, std::uint32_t recordLen) {
  if (f.type >= fieldTypeCount) return "type " + number(f.type);
  const std::uint32_t width = fieldTypes[f.type].width;
  if (width != 0 ? f.length != width : f.length == 0) return "length " + number(f.length);
  if (f.offset > recordLen || f.length > recordLen - f.offset) return "offset " + number(f.offset);
  return "";
}

// The descriptors between first and last must be sound; the two hidden ones
// are only recognised by name.
bool readFields(Bytes file, Layout& layout, std::string& error) {
  // count is at least 2, because readLayout enforces that, so descriptor 0 and the last one are
  // always different slots.
  const std::size_t count = (layout.first - headerSize) / descriptorSize;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* d = file.data + headerSize + i * descriptorSize;
    // The offset is read from two bytes, unlike type and length, which take four.
    const Field f{cText(d + fieldNameAt, fieldNameSize), be(d + typeAt, 4), be(d + lengthAt, 4), be(d + offsetAt, 2)};
    const char* hidden = i == 0 ? "__oi__" : i + 1 == count ? "__sc__" : nullptr;
    if (hidden != nullptr && f.name != hidden) return fail(error, "descriptor " + number(i) + " is not " + hidden);
    const std::string problem = fieldProblem(f, layout.recordLen);
    if (!problem.empty()) return fail(error, "descriptor " + number(i) + " (" + f.name + "): bad " + problem);
    // The hidden fields are checked like any other but are never printed.
    if (hidden == nullptr) layout.fields.push_back(f);
  }
  return true;
}

bool readLayout(Bytes file, Layout& layout, std::string& error) {
  const unsigned char* bytes = file.data;
  if (file.size < headerSize)
    return fail(error, "file too short for its header (" + std::to_string(file.size) + " bytes)");
  if (be(bytes + magicAt, 4) != magicNumber) return fail(error, "bad magic number");
  layout.name = cText(bytes + nameAt, nameSize);
  layout.first = be(bytes + firstAt, 4);
  layout.recordLen = be(bytes + recordLenAt, 4);
  layout.max = be(bytes + maxAt, 4);
  // A first below the header gives zero descriptors, so the count test fails whatever the wrapped
  // remainder is.
  const std::size_t descriptors = layout.first < headerSize ? 0 : (layout.first - headerSize) / descriptorSize;
  if ((layout.first - headerSize) % descriptorSize != 0 || descriptors < minDescriptors || descriptors > maxDescriptors)
    return fail(error, "inconsistent header: first=" + number(layout.first));
  // This check comes before readFields, so every descriptor it reads lies inside the file.
  if (file.size < layout.first)
    return fail(error, "file too short for its descriptors (first=" + number(layout.first) + ", " +
                           std::to_string(file.size) + " bytes)");
  if (layout.recordLen < minRecordLen) return fail(error, "inconsistent header: reclen=" + number(layout.recordLen));
  return readFields(file, layout, error);
}

std::string hexByte(unsigned char c) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", c);
  return text;
}

std::string binaryText(const unsigned char* bytes, std::size_t length) {
  std::string text = "0x";
  for (std::size_t i = 0; i < length; ++i) text += hexByte(bytes[i]);
  return text;
}

std::string valueText(const Field& f, const unsigned char* slot) {
  const unsigned char* at = slot + f.offset;
  switch (fieldTypes[f.type].kind) {
    case unsignedValue:
      return number(be(at, f.length));
    case signedValue: {
      const std::uint32_t value = be(at, f.length);
      // A signed field's length has been checked to equal its type's width (1, 2 or 4), so the
      // shift is in range. For width 1 and byte FF: FF xor 80 is 7F, and 127 − 128 gives −1.
      const std::uint32_t sign = std::uint32_t(1) << (8 * f.length - 1);
      return std::to_string(static_cast<std::int64_t>(value ^ sign) - static_cast<std::int64_t>(sign));
    }
    case textValue:
      // Text stops at the first NUL inside the field and is then quoted.
      return kd_quoteText(at, strnlen(reinterpret_cast<const char*>(at), f.length));
    case binaryValue:
      // A binary field falls through to the hex dump below, for example "0x01ff".
      break;
  }
  return binaryText(at, f.length);
}

std::string typeText(const Field& f) {
  const FieldType& type = fieldTypes[f.type];
  // Only the variable-length types carry their length, so a 20-byte "S" field prints as "S20".
  return type.width == 0 ? type.tag + number(f.length) : type.tag;
}

}  // namespace

std::string kd_quoteText(const unsigned char* bytes, std::size_t length) {
  std::string text = "\"";
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = bytes[i];
    // A quote or a backslash gets a backslash in front of it. Any other byte outside printable
    // ASCII becomes \x and two hex digits, so a line feed prints as \x0a.
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7E) {
      text += "\\x" + hexByte(c);
    } else {
      text += static_cast<char>(c);
    }
  }
  return text + "\"";
}

bool kd_dumpTable(const unsigned char* bytes, std::size_t size, std::string& text, std::string& error) {
  const Bytes file{bytes, size};
  Layout layout;
  if (!readLayout(file, layout, error)) return false;
  // A trailing piece shorter than a slot is no slot.
  const std::size_t slots = (file.size - layout.first) / layout.recordLen;
  std::string fields = "fields", records;
  for (const Field& f : layout.fields) fields += " " + f.name + ":" + typeText(f);
  std::size_t used = 0;
  // The record number is the slot's position, free slots included, so the numbers can skip.
  for (std::size_t n = 0; n < slots; ++n) {
    const unsigned char* slot = bytes + layout.first + n * layout.recordLen;
    if (be(slot, 4) == freeSlotId) continue;
    ++used;
    records += "rec " + std::to_string(n);
    for (const Field& f : layout.fields) records += " " + f.name + "=" + valueText(f, slot);
    records += "\n";
  }
  // The header line is written last because it needs the count of used slots. The counted records
  // are placed after the fields line.
  text += "table " + layout.name + " max=" + number(layout.max) + " reclen=" + number(layout.recordLen) +
          " first=" + number(layout.first) + " records=" + std::to_string(used) + "\n" + fields + "\n" + records;
  return true;
}
