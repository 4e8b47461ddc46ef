/*
 * Implements a record object that keeps its field values in its own value area and registers them
 * from a FixtureLayout. The constructor sets every field's default, and set and get move raw bytes
 * at the layout's offsets. FixtureExtent takes its class description from a temporary record and
 * checks the offsets against the record's size. add first makes an object slot and then saves the
 * record into it.
 */
#include "tools/fixturekit/FixtureRecord.h"

#include <cstring>

namespace {

// One reg of the member type the field's type names, so registration works
// out the initial value as it does for a real class.
void regField(d_ClassDescription& cd, unsigned char* at, const FixtureField& f) {
  const char* name = f.name.c_str();
  const bool init = f.initValueUsed;
  switch (f.type) {
    case E_DM_UNSIGNED_LONG: cd.reg(*reinterpret_cast<d_ULong*>(at), name, init); break;
    case E_DM_LONG: cd.reg(*reinterpret_cast<d_Long*>(at), name, init); break;
    case E_DM_UNSIGNED_SHORT: cd.reg(*reinterpret_cast<d_UShort*>(at), name, init); break;
    case E_DM_SHORT: cd.reg(*reinterpret_cast<d_Short*>(at), name, init); break;
    case E_DM_UNSIGNED_CHAR: cd.reg(*reinterpret_cast<d_Octet*>(at), name, init); break;
    case E_DM_CHAR: cd.reg(*reinterpret_cast<d_Char*>(at), name, init); break;
    // Any other type is a text here and is registered as a char array of the field's length.
    default: cd.reg(reinterpret_cast<d_Char*>(at), name, init, f.length); break;
  }
}

}  // namespace

FixtureRecord::FixtureRecord(const FixtureLayout& layout) : layout_m(&layout), area_m() {
  // Every field starts from the layout's default bytes.
  for (const FixtureField& f : layout.fields) set(f, f.initial);
}

d_ClassDescription FixtureRecord::getClassDescription(const void* object) const {
  // Registers the members of the object passed in, which need not be this one.
  auto* self = static_cast<FixtureRecord*>(const_cast<void*>(object));
  d_ClassDescription cd(object, layout_m->table.c_str(), layout_m->level, layout_m->maxObjects);
  for (const FixtureField& f : layout_m->fields) regField(cd, self->area_m + f.at, f);
  return cd;
}

void FixtureRecord::set(const FixtureField& field, const std::vector<unsigned char>& bytes) {
  const std::size_t n = bytes.size() < field.length ? bytes.size() : field.length;
  // Zeroes the whole slot, a text's terminator byte included, before copying at most length bytes.
  std::memset(area_m + field.at, 0, field.type == E_DM_STRING ? field.length + 1 : field.length);
  if (n != 0) std::memcpy(area_m + field.at, bytes.data(), n);
}

std::vector<unsigned char> FixtureRecord::get(const FixtureField& field) const {
  // Returns length bytes only, never the terminator.
  return std::vector<unsigned char>(area_m + field.at, area_m + field.at + field.length);
}

FixtureExtent::FixtureExtent(const d_Database* base, const FixtureLayout& layout) : d_ExtentBase(base), rec_m() {
  FixtureRecord temporary(layout);
  // The temporary record only supplies a description; its offsets are checked against
  // sizeof(FixtureRecord).
  cd_m = temporary.getClassDescription(&temporary);
  cd_m.checkOffsets(static_cast<std::uint16_t>(sizeof(FixtureRecord)),
                    base != nullptr && base->getAccessStatus() == d_Database::readOnly);
}

bool FixtureExtent::add(FixtureRecord& record) {
  // Saves only once newObject has succeeded.
  return d_ExtentBase::newObject(&record) && saveObject(&record, reinterpret_cast<const char*>(&record));
}
