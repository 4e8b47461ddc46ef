/*
 * Turns field types and record classes into FixtureLayout values and places their fields. Type
 * words map through one table of scalar types, plus S<n> for texts. fixtureAddField is the single
 * point where fields enter a layout: it checks the name, gives the field an aligned offset in the
 * value area, and refuses it when the engine's record length or the area would overflow.
 * fixtureLayoutOfClass builds a layout from a class's own description, taking defaults from a
 * newly made object.
 */
#include "tools/fixturekit/FixtureLayout.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/ClassDescription.h"
#include "datamngt/core/Object.h"
#include "rules/common/RecordKit.h"

namespace {

struct ScalarType {
  const char* word;
  T_DMfieldType type;
  std::uint32_t width;
  bool isSigned;
};

// The only scalar types the fixture writes, each with its type word, byte width and signedness.
const ScalarType scalarTypes[] = {
    {"UL", E_DM_UNSIGNED_LONG, 4, false}, {"L", E_DM_LONG, 4, true},   {"US", E_DM_UNSIGNED_SHORT, 2, false},
    {"SH", E_DM_SHORT, 2, true},          {"UC", E_DM_UNSIGNED_CHAR, 1, false}, {"CH", E_DM_CHAR, 1, true},
};

const ScalarType* scalarOf(T_DMfieldType type) {
  for (const ScalarType& s : scalarTypes)
    if (s.type == type) return &s;
  return nullptr;
}

// The record length the engine gives a table of these field lengths: the
// identity first, then the fields grouped by length (1, 2, 4, the others),
// each placed by the engine's own alignment rule, the sum last.
std::uint32_t engineRecordLength(const std::vector<FixtureField>& fields) {
  // Starts after the 4-byte identity.
  std::uint32_t running = 4;
  static const std::uint32_t groups[] = {1, 2, 4, 0};
  for (std::uint32_t group : groups) {
    for (const FixtureField& f : fields) {
      // Group 0 collects every length other than 1, 2 or 4, mostly texts.
      const bool inGroup = group != 0 ? f.length == group : (f.length != 1 && f.length != 2 && f.length != 4);
      if (inGroup) running = dm_align(running, f.length) + f.length;
    }
  }
  // Ends with the 4-byte sum, placed after aligning to 4.
  return dm_align(running, 4) + 4;
}

bool validFieldName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

}  // namespace

const FixtureField* FixtureLayout::field(const std::string& name) const {
  for (const FixtureField& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

std::uint32_t FixtureLayout::recordLength() const { return engineRecordLength(fields); }

bool fixtureParseType(const std::string& word, FixtureType& type) {
  for (const ScalarType& s : scalarTypes) {
    if (word == s.word) {
      type = FixtureType{s.type, s.width};
      return true;
    }
  }
  // An S word has at most four digits, which keeps n well within 32 bits.
  if (word.size() < 2 || word[0] != 'S' || word.size() > 5) return false;
  std::uint32_t n = 0;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
    n = n * 10 + static_cast<std::uint32_t>(word[i] - '0');
  }
  // Leading zeros such as S036 are refused, and so is any length above 504, the record limit minus
  // identity and sum.
  if (n == 0 || word[1] == '0' || n > fixtureMaxRecordLength - fixtureRecordOverhead) return false;
  type = FixtureType{E_DM_STRING, n};
  return true;
}

std::string fixtureTypeWord(T_DMfieldType type, std::uint32_t length) {
  if (type == E_DM_STRING) return "S" + std::to_string(length);
  const ScalarType* s = scalarOf(type);
  // A scalar type at a length other than its width, such as E_DM_LONG at 2 bytes, gives the empty
  // word.
  return s != nullptr && s->width == length ? s->word : "";
}

bool fixtureTypeSigned(T_DMfieldType type) {
  const ScalarType* s = scalarOf(type);
  return s != nullptr && s->isSigned;
}

bool fixtureAddField(FixtureLayout& layout, const std::string& name, const FixtureType& type, bool initValueUsed,
                     const std::vector<unsigned char>& initial, std::string& error) {
  if (!validFieldName(name)) {
    error = "bad field name \"" + name + "\"";
    return false;
  }
  if (name.size() > fixtureMaxFieldName) {
    error = "field name longer than 7 characters: " + name;
    return false;
  }
  if (layout.field(name) != nullptr) {
    error = "field " + name + " given twice in " + layout.table;
    return false;
  }
  if (layout.fields.size() >= DM_MAX_NBR_FIELDS_PER_TABLE) {
    error = "more than 90 fields in " + layout.table;
    return false;
  }
  // Scalars on their own width keep every member access aligned; a text
  // takes its terminator byte too.
  const std::size_t align = type.type == E_DM_STRING ? 1 : type.length;
  // Rounds areaUsed up to the alignment: with 5 bytes used, a US field (align 2) goes at 6.
  const std::size_t at = (layout.areaUsed + align - 1) / align * align;
  const std::size_t size = type.type == E_DM_STRING ? type.length + 1 : type.length;
  FixtureField f{name, type.type, type.length, initValueUsed, initial, at};
  // Pads or cuts the default to exactly length bytes.
  f.initial.resize(type.length, 0);
  layout.fields.push_back(f);
  // recordLength reads the field list, so the field is pushed first and taken back out if the
  // record or the area grows too large.
  if (layout.recordLength() > fixtureMaxRecordLength || at + size > fixtureAreaSize) {
    layout.fields.pop_back();
    error = "record of " + layout.table + " longer than 512 bytes";
    return false;
  }
  layout.areaUsed = at + size;
  return true;
}

bool fixtureAddField(FixtureLayout& layout, const std::string& name, const FixtureType& type, std::string& error) {
  return fixtureAddField(layout, name, type, false, std::vector<unsigned char>(), error);
}

bool fixtureLayoutOfClass(const KitClass& kitClass, FixtureLayout& layout, std::string& error) {
  // The made object exists only to be described and to supply default bytes; unique_ptr deletes it
  // when the function returns.
  const std::unique_ptr<d_Object> object(kitClass.make());
  const d_ClassDescription cd = object->getClassDescription(object.get());
  layout = FixtureLayout();
  layout.table = cd.getName();
  layout.level = cd.getPersistencyLevel();
  layout.maxObjects = cd.getMaxNbrObjects();
  const unsigned char* base = reinterpret_cast<const unsigned char*>(object.get());
  for (std::uint16_t i = 0; i < cd.getNbrAttributes(); ++i) {
    const T_AttributeDes& a = cd.getAttributeDescription(i);
    // attrName may fill its array with no terminator, so strnlen bounds the copy.
    const std::string name(a.attrName, strnlen(a.attrName, sizeof a.attrName));
    FixtureType type{a.attrType, a.attrLength};
    // Refuses non-persistent or non-object-scope attributes, and types with no type word.
    if (fixtureTypeWord(a.attrType, a.attrLength).empty() || !a.persistent || a.nonObjScope) {
      error = std::string(kitClass.className) + " has field " + name + " the fixture cannot write";
      return false;
    }
    // Defaults are the new object's member bytes at each attribute's offset.
    const std::vector<unsigned char> initial(base + a.offset, base + a.offset + a.attrLength);
    if (!fixtureAddField(layout, name, type, a.initValueUsed, initial, error)) return false;
  }
  return true;
}
