// The schema of one persistent record class, that is of one table: name,
// persistency level, maximum number of objects and up to 90 attribute
// descriptors binding members of the record object to fields of the record.
// The engine computes where each field lies in the record (dbOffset and
// recordSize); registration fixes order, types, lengths and object offsets.
//
// The record image seen from a class: bytes 0 .. 3 the object identity, each
// persistent attribute attrLength bytes at its dbOffset, the sumcheck last;
// host order in memory (the engine converts for the table file).
#ifndef KELDO_DATAMNGT_CORE_CLASSDESCRIPTION_H
#define KELDO_DATAMNGT_CORE_CLASSDESCRIPTION_H

#include <cstdint>

#include "datamngt/error/dm_types.h"
#include "exec/kword.h"

class CAttributeList;
class Ostream;
class d_Object;

// Member types of record classes; each keeps its width on every host.
typedef std::uint8_t d_Octet;
typedef char d_Char;
typedef std::int16_t d_Short;
typedef std::uint16_t d_UShort;
typedef std::uint32_t d_ULong;
typedef std::int32_t d_Long;
// The 4-byte INT kinds of the node are types of their own beside the LONG
// kinds, which have the same width here: distinct types keep their
// registrations apart. No record class uses them.
enum d_UInt : std::uint32_t {};
enum d_Int : std::int32_t {};
typedef std::uint32_t d_ObjectId;

// The longest table name a class may have is one less than FILENAME_SIZE.
constexpr unsigned FILENAME_SIZE = 14;

struct T_AttributeDes {
  char attrName[DM_FIELD_NAME_FIELD];  // at most 8 characters; 8 leave no NUL
  T_DMfieldType attrType;
  std::uint32_t attrLength;
  // Offset of the member from the object base; for an attribute outside any
  // object, the member's address.
  kword offset;
  std::uint32_t dbOffset;  // the field's offset in the record, set by the engine
  bool nonObjScope;
  bool initValueUsed;
  std::uint32_t initValue;
  bool persistent;
};

class d_ClassDescription {
 public:
  // 0 attributes, no object base, E_DM_DISK, maximum 0, record size 0, name "".
  d_ClassDescription();
  // name: at most 13 characters (database assertions); level at most
  // E_DM_DISK_RDONLY (platform assertion).
  d_ClassDescription(const void* object, const char* name, T_DMpersistencyLevel pL, std::uint32_t maxNbrObjects);
  d_ClassDescription(const d_ClassDescription& other) = default;
  d_ClassDescription& operator=(const d_ClassDescription& other) = default;
  // Releases nothing.
  virtual ~d_ClassDescription() = default;

  // The constructor's checks and settings, keeping attributes and record size.
  void regClass(const void* object, const char* name, T_DMpersistencyLevel pL, std::uint32_t maxNbrObjects);

  // One persistent attribute per call, in record order. The initial value is
  // the member's value now, widened with its own signedness.
  void reg(d_Octet& member, const char* name, bool initValueUsed = false);
  void reg(d_Char& member, const char* name, bool initValueUsed = false);
  void reg(d_Short& member, const char* name, bool initValueUsed = false);
  void reg(d_UShort& member, const char* name, bool initValueUsed = false);
  void reg(d_UInt& member, const char* name, bool initValueUsed = false);
  void reg(d_Int& member, const char* name, bool initValueUsed = false);
  void reg(d_ULong& member, const char* name, bool initValueUsed = false);
  void reg(d_Long& member, const char* name, bool initValueUsed = false);
  // Texts and byte strings: size bytes; the initial value is their first
  // min(size, 4) bytes when used, else 0.
  void reg(d_Char* member, const char* name, bool initValueUsed, std::uint32_t size);
  void reg(d_Octet* member, const char* name, bool initValueUsed, std::uint32_t size);
  // All attributes of another description (of an object), names prefixed
  // with prefix and "." and cut to 7 characters.
  void regBase(const d_ClassDescription& base, const char* prefix);
  void reg(const d_Object& object, const char* prefix);

  // As reg, then the attribute is neither written nor read.
  void regNonPers(d_Octet& member, const char* name, bool initValueUsed = false);
  void regNonPers(d_Char& member, const char* name, bool initValueUsed = false);
  void regNonPers(d_Short& member, const char* name, bool initValueUsed = false);
  void regNonPers(d_UShort& member, const char* name, bool initValueUsed = false);
  void regNonPers(d_UInt& member, const char* name, bool initValueUsed = false);
  void regNonPers(d_Int& member, const char* name, bool initValueUsed = false);
  void regNonPers(d_ULong& member, const char* name, bool initValueUsed = false);
  void regNonPers(d_Long& member, const char* name, bool initValueUsed = false);
  void regNonPers(d_Char* member, const char* name, bool initValueUsed, std::uint32_t size);
  void regNonPers(d_Octet* member, const char* name, bool initValueUsed, std::uint32_t size);

  // A variable outside any object, found by its address.
  void regNonObj(d_ULong& variable, const char* name);
  void regNonObj(d_Long& variable, const char* name);
  void regNonObj(d_UShort& variable, const char* name);
  void regNonObj(d_Short& variable, const char* name);
  void regNonObj(d_Char& variable, const char* name);
  void regNonObj(d_Octet& variable, const char* name);
  void regNonObj(d_Char* variable, const char* name, std::uint32_t size);

  [[nodiscard]] std::uint16_t getNbrAttributes() const { return nbrAttr_m; }
  // No bounds test.
  [[nodiscard]] const T_AttributeDes& getAttributeDescription(std::uint16_t idx) const {
    return attrDescription_m[idx];
  }
  [[nodiscard]] std::uint32_t getRecordSize() const { return recordSize_m; }
  [[nodiscard]] const char* getName() const { return name_m; }
  [[nodiscard]] T_DMpersistencyLevel getPersistencyLevel() const { return persistencyLevel_m; }
  [[nodiscard]] std::uint32_t getMaxNbrObjects() const { return maxNbrObjects_m; }

  // Every attribute inside an object of objSize bytes; names of at most 7
  // characters unless the database is read-only.
  void checkOffsets(std::uint16_t objSize, bool readOnly) const;
  // The object's identity in bytes 0 .. 3, each persistent member at its
  // record offset; bytes no attribute covers keep what the buffer held.
  void constructRecord(char* record, const d_Object* object, const char* data) const;
  // Each persistent member from its record offset; the identity is not touched.
  void constructClass(char* data, const char* record) const;
  void printClass(const void* object, Ostream& stream) const;
  void printSchema(Ostream& stream) const;
  // A description of a stored table: its fields but identity and sumcheck,
  // object offsets laid out as a plain structure from 4.
  void copy(const char* name, const CAttributeList& list);

  std::uint16_t nbrAttr_m;
  const char* objectP_m;
  T_AttributeDes attrDescription_m[DM_MAX_NBR_FIELDS_PER_TABLE];
  char name_m[DM_MAX_TABLE_NAME_SIZE + 1];
  T_DMpersistencyLevel persistencyLevel_m;
  std::uint32_t maxNbrObjects_m;
  std::uint32_t recordSize_m;

 private:
  // The registration steps every reg shares; the new descriptor, or null
  // after a refused limit (an assertion reports it: a reg that changes
  // nothing of the entry has nothing more to do).
  T_AttributeDes* add(const void* member, const char* name, T_DMfieldType type, std::uint32_t length,
                      bool initValueUsed, std::uint32_t initValue);
  T_AttributeDes* addText(const void* member, const char* name, T_DMfieldType type, bool initValueUsed,
                          std::uint32_t size);
  void addNonObj(const void* variable, const char* name, T_DMfieldType type, std::uint32_t length);
  [[nodiscard]] const char* memberAddress(const T_AttributeDes& a, const char* data) const;
};

#endif
