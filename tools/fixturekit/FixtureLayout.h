// A table layout as data: what the fixture needs to write a table the way a
// record class would, without the class's type. A layout is the table name,
// its persistency level and maximum, and its fields in record order, each
// with its registered name, type, length, init flag and default bytes.
//
// A layout also places its fields in a record object's value area (see
// FixtureRecord.h): scalars on their own alignment, texts with one byte more
// than their registered length, so a stored text always reads terminated.
#ifndef KELDO_TOOLS_FIXTUREKIT_FIXTURELAYOUT_H
#define KELDO_TOOLS_FIXTUREKIT_FIXTURELAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "datamngt/error/dm_types.h"

struct KitClass;

// The value area a record object carries; a layout whose fields would not
// fit is refused (the record limit below keeps every layout well inside).
constexpr std::size_t fixtureAreaSize = 1024;
// A record holds its identity (4 bytes), the fields and its sum (4 bytes) in
// at most the migration engine's record length.
constexpr std::uint32_t fixtureMaxRecordLength = 512;
constexpr std::uint32_t fixtureRecordOverhead = 8;
// Table maximum of an ad-hoc table: the record indexes a 16-bit table id
// format keeps whole.
constexpr std::uint32_t fixtureMaxObjects = 65536;
// Names as the database keeps them.
constexpr std::size_t fixtureMaxTableName = 13;
constexpr std::size_t fixtureMaxFieldName = 7;

struct FixtureField {
  std::string name;
  T_DMfieldType type;
  std::uint32_t length;  // the type's width, or n for a text of n bytes
  bool initValueUsed;
  std::vector<unsigned char> initial;  // length bytes, host order
  std::size_t at;                      // offset in the value area
};

struct FixtureLayout {
  std::string table;
  T_DMpersistencyLevel level = E_DM_DISK;
  std::uint32_t maxObjects = 0;
  std::vector<FixtureField> fields;
  std::size_t areaUsed = 0;  // bytes of the value area the fields take

  // The field of that name, or null.
  const FixtureField* field(const std::string& name) const;
  // Identity, fields and sum.
  std::uint32_t recordLength() const;
};

// A field type the fixture writes: UL, L, US, SH, UC, CH, or S<n>.
struct FixtureType {
  T_DMfieldType type;
  std::uint32_t length;
};

// Parses a type word; false when it is none of the above (or S0, or a text
// longer than a record can hold).
bool fixtureParseType(const std::string& word, FixtureType& type);
// The type word of a field ("UL", "S36"); empty for a type the fixture
// cannot write.
std::string fixtureTypeWord(T_DMfieldType type, std::uint32_t length);
// Whether values of the type are signed.
bool fixtureTypeSigned(T_DMfieldType type);

// Appends a field, its default all zero bytes. False with the reason in
// error: a name empty, longer than 7 characters or already in the layout,
// too many fields, or a record longer than the limit.
bool fixtureAddField(FixtureLayout& layout, const std::string& name, const FixtureType& type, std::string& error);
// Appends a field with its registered init flag and default bytes.
bool fixtureAddField(FixtureLayout& layout, const std::string& name, const FixtureType& type, bool initValueUsed,
                     const std::vector<unsigned char>& initial, std::string& error);

// The layout of a record class, read from its own class description over a
// freshly made object: attribute names, types, lengths, init flags and the
// object's member bytes as defaults. False with the reason in error when the
// class has a field the fixture cannot write.
bool fixtureLayoutOfClass(const KitClass& kitClass, FixtureLayout& layout, std::string& error);

#endif
