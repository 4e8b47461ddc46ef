/*
 * Builds and uses the schema of one record class, that is one table. Registration calls append
 * attribute descriptors in record order. Each descriptor binds either a member of the record
 * object, by its offset from the object base, or a free variable, by its address, to a record
 * field. Name, count and length limits are checked with database assertions. constructRecord and
 * constructClass copy every persistent member to or from its dbOffset in a record image.
 * printClass and printSchema write values and layout to a trace stream. copy rebuilds a
 * description from a stored table's attribute list, laying out object offsets as a plain aligned
 * structure.
 */
#include "datamngt/core/ClassDescription.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/Object.h"
#include "datamngt/error/Error.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/trace/Ostream.h"

namespace {

// The source name that every database assertion of this file reports, together with the caller's
// line.
const char classSource[] = "src/DATAMNGT/sources/core/d_ClassDescription";
// Length of the dashed rule that printSchema draws above and below the attribute list.
constexpr int schemaRuleLength = 61;

// A failed check of registration: the database assertion; false.
bool holds(bool condition, const char* text, int line) {
  // The failed check's text goes out with the caller's line. The result is then returned, so
  // callers can chain checks with && and stop at the first one that fails.
  if (!condition) CError::Assert(text, classSource, line);
  return condition;
}

// Three checks in order: not null, at most DM_MAX_TABLE_NAME_SIZE, and shorter than FILENAME_SIZE
// (14). The && chain stops at the first failure, so strlen never sees a null name.
bool nameOk(const char* name, int line) {
  return holds(name != nullptr, "name", line) &&
         holds(std::strlen(name) <= DM_MAX_TABLE_NAME_SIZE, "strlen(name)<=DM_MAX_TABLE_NAME_SIZE", line) &&
         holds(std::strlen(name) < FILENAME_SIZE, "strlen(name)< FILENAME_SIZE", line);
}

// Converts a member's value to the 32-bit initial value; a signed member sign-extends, so a
// d_Short of -2 gives 0xFFFFFFFE.
template <typename T>
std::uint32_t widened(const T& member) {
  return static_cast<std::uint32_t>(member);
}

// The first min(size, 4) bytes of a text, in host order.
std::uint32_t textInitValue(const void* member, std::uint32_t size, bool used) {
  // An unused initial value stays 0, so a text registered without one contributes nothing.
  std::uint32_t value = 0;
  // At most 4 bytes are copied, so a short text is never read past its end. A 2-byte text fills
  // only the first two bytes of value.
  if (used) std::memcpy(&value, member, size < 4 ? size : 4);
  return value;
}

// Reads up to 4 bytes of a field into a zero-filled integer in host order. The bytes 0x34 0x12 of
// a 2-byte field give 0x1234 on a little-endian host.
std::uint32_t fieldValue(const char* at, std::uint32_t length) {
  std::uint32_t value = 0;
  std::memcpy(&value, at, length < 4 ? length : 4);
  return value;
}

// The printed form of one attribute's value; the stream is left decimal.
void printValue(Ostream& stream, const T_AttributeDes& a, const char* at) {
  // Read once for all integral cases; the text case below works on the bytes themselves.
  const std::uint32_t v = fieldValue(at, a.attrLength);
  // Indexed by attribute type, so the order of the words must follow the T_DMfieldType values from
  // 0 up to E_DM_TIME.
  static const char* const words[] = {"(uchar):0x", "(char):",   "(shrt):0x", "(ushrt):0x", "(uint):0x",
                                      "(int):0x",   "(ulng):0x", "(lng):0x",  "(strng):0x", "(time):0x"};
  // A type beyond E_DM_TIME would index past the word table, so it is reported and nothing else is
  // printed.
  if (a.attrType > E_DM_TIME) {
    stream << "undefined attribute type";
    return;
  }
  // Each case prints its hex form first and then switches back to dec, which leaves the stream
  // decimal as promised.
  stream << words[a.attrType] << hex;
  switch (a.attrType) {
    case E_DM_UNSIGNED_CHAR: stream << static_cast<unsigned long>(v & 0xFF) << dec << " dec:" << (v & 0xFF); break;
    // A char prints as the character itself and then as a signed number: 'A' gives "A dec: 65",
    // and the byte 0xFF gives -1.
    case E_DM_CHAR: stream << dec << *at << " dec: " << static_cast<int>(static_cast<signed char>(*at)); break;
    case E_DM_SHORT:
      // Masked to 16 bits for the hex form, then sign-extended from 16 bits for the decimal form:
      // 0xFFFE prints as fffe and dec:-2.
      stream << static_cast<unsigned long>(v & 0xFFFF) << dec << " dec:"
             << static_cast<int>(static_cast<std::int16_t>(v));
      break;
    case E_DM_UNSIGNED_SHORT: stream << static_cast<unsigned long>(v & 0xFFFF) << dec << " dec:" << (v & 0xFFFF); break;
    case E_DM_UNSIGNED_INT:
    case E_DM_UNSIGNED_LONG:
      stream << static_cast<unsigned long>(v) << dec << " dec:" << static_cast<unsigned long>(v);
      break;
    case E_DM_STRING:
      // Every byte prints as two zero-padded hex digits, and the fill then goes back to a space.
      // The readable form stops at the first NUL or after attrLength bytes.
      stream << setfill('0');
      for (std::uint32_t i = 0; i < a.attrLength; ++i)
        stream << setw(2) << static_cast<unsigned long>(static_cast<unsigned char>(at[i]));
      stream << setfill(' ') << dec << endl << " char string:" << std::string(at, strnlen(at, a.attrLength)).c_str();
      break;
    // The remaining types, among them int, long and time, print the 32 bits in hex and their
    // decimal value as a signed 32-bit number.
    default:
      stream << static_cast<unsigned long>(v) << dec << " dec:" << static_cast<long>(static_cast<std::int32_t>(v));
      break;
  }
}

// Word for the schema listing. For a string, printSchema appends the length right behind "d_Char*
// len = ".
const char* typeWord(std::uint32_t type) {
  static const char* const words[] = {"d_Octet", "d_Char", "d_Short", "d_UShort", "uint",
                                      "int",     "d_ULong", "d_Long", "d_Char* len = ", "time"};
  return type <= E_DM_TIME ? words[type] : "undefined attribute type";
}

// Where a field of a stored table lies in a plain structure from running on.
std::uint32_t plainOffset(std::uint32_t running, std::uint32_t length) {
  // Rounds running up to the field's own width, as a C structure lays out its members. Running 5
  // gives 6 for a 2-byte field and 8 for a 4-byte field; other lengths are not moved.
  if (length == 2) return (running + 1) / 2 * 2;
  if (length == 4) return (running + 3) / 4 * 4;
  return running;
}

}  // namespace

d_ClassDescription::d_ClassDescription()
    : nbrAttr_m(0), objectP_m(nullptr), persistencyLevel_m(E_DM_DISK), maxNbrObjects_m(0), recordSize_m(0) {
  // Zeroing gives every unused descriptor slot and the name padding defined bytes, and copies of
  // the object carry those bytes along.
  std::memset(attrDescription_m, 0, sizeof attrDescription_m);
  std::memset(name_m, 0, sizeof name_m);
}

d_ClassDescription::d_ClassDescription(const void* object, const char* name, T_DMpersistencyLevel pL,
                                       std::uint32_t maxNbrObjects)
    : d_ClassDescription() {
  // Delegating first gives every member a defined value before regClass may refuse the name.
  regClass(object, name, pL, maxNbrObjects);
}

void d_ClassDescription::regClass(const void* object, const char* name, T_DMpersistencyLevel pL,
                                  std::uint32_t maxNbrObjects) {
  // A name that fails the checks leaves the previous name in place; the object base, level and
  // maximum are set regardless.
  if (nameOk(name, __LINE__)) {
    // Clearing first leaves no bytes of an earlier, longer name behind the new one.
    std::memset(name_m, 0, sizeof name_m);
    dm_copyText(name_m, name, DM_MAX_TABLE_NAME_SIZE);
  }
  // The base from which add measures member offsets, so it has to be set before any member is
  // registered.
  objectP_m = static_cast<const char*>(object);
  UDRO_PRECONDITION(pL<=E_DM_DISK_RDONLY);
  persistencyLevel_m = pL;
  maxNbrObjects_m = maxNbrObjects;
}

T_AttributeDes* d_ClassDescription::add(const void* member, const char* name, T_DMfieldType type,
                                        std::uint32_t length, bool initValueUsed, std::uint32_t initValue) {
  // The name may be one character longer here than DM_MAX_FIELD_NAME_SIZE. checkOffsets later
  // asserts the stricter limit unless the database is read-only.
  if (!holds(name != nullptr, "name", __LINE__) ||
      !holds(std::strlen(name) <= DM_MAX_FIELD_NAME_SIZE + 1, "strlen(name)<=(DM_MAX_FIELD_NAME_SIZE+1)", __LINE__) ||
      !holds(nbrAttr_m < DM_MAX_NBR_FIELDS_PER_TABLE, "nbrAttr_m<DM_MAX_NBR_FIELDS_PER_TABLE", __LINE__))
    return nullptr;
  // Only the text kinds are bounded here; the scalar overloads pass fixed widths of 1, 2 or 4.
  if ((type == E_DM_STRING || type == E_DM_BINARY_STRING) &&
      !holds(length <= DM_MAX_MAX_RECORD_LEN, "len<=DM_MAX_MAX_RECORD_LEN", __LINE__))
    return nullptr;
  const std::intptr_t off = static_cast<const char*>(member) - objectP_m;
  // A member at the object base or before it gives an offset of 0 or less and is refused.
  if (!holds(off > 0, "off>0", __LINE__)) return nullptr;
  // The slot is claimed only after every check has passed, so a refused call leaves nbrAttr_m
  // unchanged; regNotPersistent relies on that.
  T_AttributeDes& a = attrDescription_m[nbrAttr_m++];
  // Value-initialising resets dbOffset to 0 until the engine lays out the record.
  a = T_AttributeDes{};
  dm_copyField(a.attrName, name, sizeof a.attrName);
  a.attrType = type;
  a.attrLength = length;
  a.offset = static_cast<kword>(off);
  a.nonObjScope = false;
  a.initValueUsed = initValueUsed;
  a.initValue = initValue;
  // Every registration starts out persistent; regNonPers clears the flag afterwards.
  a.persistent = true;
  return &a;
}

T_AttributeDes* d_ClassDescription::addText(const void* member, const char* name, T_DMfieldType type,
                                            bool initValueUsed, std::uint32_t size) {
  // A length over DM_MAX_MAX_RECORD_LEN skips reading the member at all, and add then refuses the
  // attribute.
  const std::uint32_t initValue = size <= DM_MAX_MAX_RECORD_LEN ? textInitValue(member, size, initValueUsed) : 0;
  return add(member, name, type, size, initValueUsed, initValue);
}

void d_ClassDescription::reg(d_Octet& m, const char* name, bool used) {
  // Each scalar overload passes its fixed width and the member's current value as the initial
  // value.
  add(&m, name, E_DM_UNSIGNED_CHAR, 1, used, widened(m));
}
void d_ClassDescription::reg(d_Char& m, const char* name, bool used) {
  // The cast to signed char first makes a d_Char sign-extend whatever char's own signedness is:
  // the byte 0xFF gives 0xFFFFFFFF.
  add(&m, name, E_DM_CHAR, 1, used, widened(static_cast<signed char>(m)));
}
void d_ClassDescription::reg(d_Short& m, const char* name, bool used) {
  add(&m, name, E_DM_SHORT, 2, used, widened(m));
}
void d_ClassDescription::reg(d_UShort& m, const char* name, bool used) {
  add(&m, name, E_DM_UNSIGNED_SHORT, 2, used, widened(m));
}
void d_ClassDescription::reg(d_UInt& m, const char* name, bool used) {
  add(&m, name, E_DM_UNSIGNED_INT, 4, used, widened(m));
}
void d_ClassDescription::reg(d_Int& m, const char* name, bool used) { add(&m, name, E_DM_INT, 4, used, widened(m)); }
void d_ClassDescription::reg(d_ULong& m, const char* name, bool used) {
  add(&m, name, E_DM_UNSIGNED_LONG, 4, used, widened(m));
}
void d_ClassDescription::reg(d_Long& m, const char* name, bool used) { add(&m, name, E_DM_LONG, 4, used, widened(m)); }
void d_ClassDescription::reg(d_Char* m, const char* name, bool used, std::uint32_t size) {
  // Texts and byte strings differ only in type; both take their initial value from their first
  // bytes through addText.
  addText(m, name, E_DM_STRING, used, size);
}
void d_ClassDescription::reg(d_Octet* m, const char* name, bool used, std::uint32_t size) {
  addText(m, name, E_DM_BINARY_STRING, used, size);
}

namespace {

// reg of any kind, then the new attribute made not persistent.
template <typename T>
void regNotPersistent(d_ClassDescription& cd, T& member, const char* name, bool used) {
  // Comparing the count before and after tells an accepted registration from a refused one. A
  // refused call therefore never clears persistent on an earlier attribute.
  const std::uint16_t before = cd.nbrAttr_m;
  cd.reg(member, name, used);
  if (cd.nbrAttr_m > before) cd.attrDescription_m[cd.nbrAttr_m - 1].persistent = false;
}

template <typename T>
void regNotPersistent(d_ClassDescription& cd, T* member, const char* name, bool used, std::uint32_t size) {
  const std::uint16_t before = cd.nbrAttr_m;
  cd.reg(member, name, used, size);
  if (cd.nbrAttr_m > before) cd.attrDescription_m[cd.nbrAttr_m - 1].persistent = false;
}

}  // namespace

// Each overload forwards to the template that matches its argument form.
void d_ClassDescription::regNonPers(d_Octet& m, const char* n, bool u) { regNotPersistent(*this, m, n, u); }
void d_ClassDescription::regNonPers(d_Char& m, const char* n, bool u) { regNotPersistent(*this, m, n, u); }
void d_ClassDescription::regNonPers(d_Short& m, const char* n, bool u) { regNotPersistent(*this, m, n, u); }
void d_ClassDescription::regNonPers(d_UShort& m, const char* n, bool u) { regNotPersistent(*this, m, n, u); }
void d_ClassDescription::regNonPers(d_UInt& m, const char* n, bool u) { regNotPersistent(*this, m, n, u); }
void d_ClassDescription::regNonPers(d_Int& m, const char* n, bool u) { regNotPersistent(*this, m, n, u); }
void d_ClassDescription::regNonPers(d_ULong& m, const char* n, bool u) { regNotPersistent(*this, m, n, u); }
void d_ClassDescription::regNonPers(d_Long& m, const char* n, bool u) { regNotPersistent(*this, m, n, u); }
void d_ClassDescription::regNonPers(d_Char* m, const char* n, bool u, std::uint32_t size) {
  regNotPersistent(*this, m, n, u, size);
}
void d_ClassDescription::regNonPers(d_Octet* m, const char* n, bool u, std::uint32_t size) {
  regNotPersistent(*this, m, n, u, size);
}

void d_ClassDescription::addNonObj(const void* variable, const char* name, T_DMfieldType type, std::uint32_t length) {
  // The name limit here is DM_MAX_FIELD_NAME_SIZE itself, one less than add allows. There is no
  // length or offset test.
  if (!holds(name != nullptr, "name", __LINE__) ||
      !holds(std::strlen(name) <= DM_MAX_FIELD_NAME_SIZE, "strlen(name)<=DM_MAX_FIELD_NAME_SIZE", __LINE__) ||
      !holds(nbrAttr_m < DM_MAX_NBR_FIELDS_PER_TABLE, "nbrAttr_m<DM_MAX_NBR_FIELDS_PER_TABLE", __LINE__))
    return;
  T_AttributeDes& a = attrDescription_m[nbrAttr_m++];
  a = T_AttributeDes{};
  dm_copyField(a.attrName, name, sizeof a.attrName);
  a.attrType = type;
  a.attrLength = length;
  // The variable's address is stored as the offset, and nonObjScope makes memberAddress use it as
  // it is. The initial value stays unused and 0.
  a.offset = reinterpret_cast<kword>(variable);
  a.nonObjScope = true;
  a.persistent = true;
}

// Fixed widths: 4 for the long kinds, 2 for the short kinds, 1 for the char kinds.
void d_ClassDescription::regNonObj(d_ULong& v, const char* name) { addNonObj(&v, name, E_DM_UNSIGNED_LONG, 4); }
void d_ClassDescription::regNonObj(d_Long& v, const char* name) { addNonObj(&v, name, E_DM_LONG, 4); }
void d_ClassDescription::regNonObj(d_UShort& v, const char* name) { addNonObj(&v, name, E_DM_UNSIGNED_SHORT, 2); }
void d_ClassDescription::regNonObj(d_Short& v, const char* name) { addNonObj(&v, name, E_DM_SHORT, 2); }
void d_ClassDescription::regNonObj(d_Char& v, const char* name) { addNonObj(&v, name, E_DM_CHAR, 1); }
void d_ClassDescription::regNonObj(d_Octet& v, const char* name) { addNonObj(&v, name, E_DM_UNSIGNED_CHAR, 1); }
void d_ClassDescription::regNonObj(d_Char* v, const char* name, std::uint32_t size) {
  addNonObj(v, name, E_DM_STRING, size);
}

void d_ClassDescription::regBase(const d_ClassDescription& base, const char* prefix) {
  // A base that would not fit as a whole is refused as a whole, so no partial copy happens.
  if (!holds(nbrAttr_m + base.nbrAttr_m <= DM_MAX_NBR_FIELDS_PER_TABLE,
             "(nbrAttr_m+cd.nbrAttr_m)<=DM_MAX_NBR_FIELDS_PER_TABLE", __LINE__))
    return;
  // The other description's members lie relative to its own object.
  const std::intptr_t shift = base.objectP_m != nullptr && objectP_m != nullptr ? base.objectP_m - objectP_m : 0;
  for (std::uint16_t i = 0; i < base.nbrAttr_m; ++i) {
    T_AttributeDes& a = attrDescription_m[nbrAttr_m++];
    a = base.attrDescription_m[i];
    // Object offsets move by the distance between the two bases. If the base object lies 16 bytes
    // into this object, offset 4 becomes 20. Variables keep their addresses, and with either base
    // null the shift is 0.
    if (!a.nonObjScope) a.offset = static_cast<kword>(static_cast<std::intptr_t>(a.offset) + shift);
    if (prefix != nullptr) {
      // The new name is prefix, then ".", then at most 8 characters of the old name, cut to
      // DM_MAX_FIELD_NAME_SIZE. Prefix "adr" and the name "street" give "adr.street" before the
      // cut.
      const std::string name = std::string(prefix) + "." + std::string(a.attrName, strnlen(a.attrName, 8));
      dm_copyField(a.attrName, name.substr(0, DM_MAX_FIELD_NAME_SIZE).c_str(), sizeof a.attrName);
    }
  }
}

void d_ClassDescription::reg(const d_Object& object, const char* prefix) {
  // The object supplies its own description, and its own address is passed to getClassDescription.
  regBase(object.getClassDescription(&object), prefix);
}

void d_ClassDescription::checkOffsets(std::uint16_t objSize, bool readOnly) const {
  for (std::uint16_t i = 0; i < nbrAttr_m; ++i) {
    const T_AttributeDes& a = attrDescription_m[i];
    // The name length test is skipped for a read-only database; the first failing check ends the
    // whole walk.
    if (!readOnly && !holds(strnlen(a.attrName, sizeof a.attrName) <= DM_MAX_FIELD_NAME_SIZE,
                            "strlen(attrDescription_m[i].attrName)<=DM_MAX_FIELD_NAME_SIZE", __LINE__))
      return;
    // Variables outside objects have no object bounds to test.
    if (a.nonObjScope) continue;
    // The member's last byte must lie inside the object. Offset 4 with length 4 gives maxOff 7,
    // which needs objSize of at least 8.
    const std::intptr_t maxOff = static_cast<std::intptr_t>(a.offset) + static_cast<std::intptr_t>(a.attrLength) - 1;
    if (!holds(maxOff > 0, "maxOff>0", __LINE__) || !holds(maxOff < objSize, "maxOff<objSize", __LINE__)) return;
  }
}

const char* d_ClassDescription::memberAddress(const T_AttributeDes& a, const char* data) const {
  // The object offset is taken from data; a variable's stored address is used unchanged.
  return a.nonObjScope ? reinterpret_cast<const char*>(a.offset) : data + a.offset;
}

void d_ClassDescription::constructRecord(char* record, const d_Object* object, const char* data) const {
  const d_ObjectId identity = object->getObjectId();
  // The identity goes into bytes 0 .. 3 before any field is written.
  std::memcpy(record, &identity, sizeof identity);
  for (std::uint16_t i = 0; i < nbrAttr_m; ++i) {
    const T_AttributeDes& a = attrDescription_m[i];
    if (!a.persistent) continue;
    // This platform precondition needs the engine to have set dbOffset and recordSize_m before any
    // record is built.
    UDRO_PRECONDITION((attrDescription_m[i].dbOffset+attrDescription_m[i].attrLength)<=recordSize_m);
    std::memcpy(record + a.dbOffset, memberAddress(a, data), a.attrLength);
  }
}

void d_ClassDescription::constructClass(char* data, const char* record) const {
  for (std::uint16_t i = 0; i < nbrAttr_m; ++i) {
    const T_AttributeDes& a = attrDescription_m[i];
    // Writes go through memberAddress, so a variable attribute updates the variable itself. The
    // const_cast only removes the const of memberAddress's result.
    if (a.persistent) std::memcpy(const_cast<char*>(memberAddress(a, data)), record + a.dbOffset, a.attrLength);
  }
}

void d_ClassDescription::printClass(const void* object, Ostream& stream) const {
  const char* data = static_cast<const char*>(object);
  for (std::uint16_t i = 0; i < nbrAttr_m; ++i) {
    const T_AttributeDes& a = attrDescription_m[i];
    // Limited to the array size, because an 8-character name has no NUL.
    stream << std::string(a.attrName, strnlen(a.attrName, sizeof a.attrName)).c_str() << " : ";
    printValue(stream, a, memberAddress(a, data));
    stream << endl;
  }
}

void d_ClassDescription::printSchema(Ostream& stream) const {
  const std::string rule(schemaRuleLength, '-');
  stream << name_m << endl;
  stream << "record size = " << static_cast<unsigned long>(recordSize_m)
         << ", max number of records = " << static_cast<unsigned long>(maxNbrObjects_m) << endl;
  stream << rule.c_str() << endl;
  for (std::uint16_t i = 0; i < nbrAttr_m; ++i) {
    const T_AttributeDes& a = attrDescription_m[i];
    stream << std::string(a.attrName, strnlen(a.attrName, sizeof a.attrName)).c_str() << " : " << typeWord(a.attrType);
    // Only E_DM_STRING shows its length, right after the "d_Char* len = " word.
    if (a.attrType == E_DM_STRING) stream << static_cast<unsigned long>(a.attrLength);
    if (a.initValueUsed)
      stream << ", init value = " << static_cast<unsigned long>(a.initValue) << " (0x" << hex
             << static_cast<unsigned long>(a.initValue) << dec << ")";
    // The object offset is shown, not the record offset dbOffset.
    stream << ", offset = " << static_cast<unsigned long>(a.offset) << endl;
  }
  stream << rule.c_str() << endl;
}

void d_ClassDescription::copy(const char* name, const CAttributeList& list) {
  std::memset(name_m, 0, sizeof name_m);
  dm_copyText(name_m, name, DM_MAX_TABLE_NAME_SIZE);
  // All earlier attributes are replaced by the stored table's fields.
  nbrAttr_m = 0;
  // Object offsets start at 4, behind the 4-byte identity.
  std::uint32_t running = 4;
  // The first and the last stored attributes are skipped, and at most DM_MAX_NBR_FIELDS_PER_TABLE
  // fields are taken.
  for (std::uint32_t i = 1; i + 1 < list.getNbrOfAttr() && nbrAttr_m < DM_MAX_NBR_FIELDS_PER_TABLE; ++i) {
    const CAttribute* stored = list.getAttribute(i);
    T_AttributeDes& a = attrDescription_m[nbrAttr_m++];
    a = T_AttributeDes{};
    dm_copyField(a.attrName, std::string(stored->getName()).substr(0, DM_MAX_FIELD_NAME_SIZE).c_str(),
                 sizeof a.attrName);
    a.attrType = stored->getType();
    a.attrLength = stored->getLen();
    // After a 1-byte field at 4, running is 5; a 2-byte field then goes to 6, and running becomes
    // 8.
    running = plainOffset(running, a.attrLength);
    a.offset = running;
    running += a.attrLength;
    a.initValueUsed = stored->initValueUsed();
    a.initValue = stored->getInitValue();
    a.persistent = true;
  }
}
