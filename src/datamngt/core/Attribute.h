// A table's layout: its fields with name, type, length, initial value and
// offset in the record, the hidden object-id field "__oi__" first and the
// hidden sumcheck field "__sc__" last. A field is stored in the table file as
// a 32-byte descriptor (TableFileFormat.h).
#ifndef KELDO_DATAMNGT_CORE_ATTRIBUTE_H
#define KELDO_DATAMNGT_CORE_ATTRIBUTE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "datamngt/core/TableFileFormat.h"
#include "datamngt/error/dm_types.h"

class CDmFile;
class CRecord;
class Ostream;
class d_ClassDescription;

// A field as callers describe it; an array of them ends with an empty name.
struct T_FieldDescriptItf {
  char FieldName[DM_FIELD_NAME_FIELD];  // NUL-padded; 8 characters leave no NUL
  T_DMfieldType FieldType;
  std::uint32_t FieldLength;
  T_bool InitValueUsed;
  std::uint32_t InitValue;
};

class CAttribute {
 public:
  CAttribute();
  explicit CAttribute(const T_FieldDescriptItf& descript);

  // A terminated copy: a name of 8 characters stays whole.
  [[nodiscard]] const char* getName() const { return name_m; }
  [[nodiscard]] std::uint32_t getLen() const { return fieldDescriptItf_m.FieldLength; }
  void setLen(std::uint32_t len) { fieldDescriptItf_m.FieldLength = len; }
  [[nodiscard]] std::uint16_t getOffset() const { return attOffset_m; }
  void setOffset(std::uint16_t offset) { attOffset_m = offset; }
  [[nodiscard]] bool initValueUsed() const { return fieldDescriptItf_m.InitValueUsed != 0; }
  [[nodiscard]] T_FieldDescriptItf getFieldDescriptItf() const { return fieldDescriptItf_m; }
  void setInitValue(std::uint32_t value) { fieldDescriptItf_m.InitValue = value; }
  // The stored type, except that the 4-byte INT and UNSIGNED_INT report as
  // LONG and UNSIGNED_LONG.
  [[nodiscard]] T_DMfieldType getType() const;
  [[nodiscard]] T_DMfieldType getStoredType() const { return fieldDescriptItf_m.FieldType; }
  [[nodiscard]] bool isString() const {
    return fieldDescriptItf_m.FieldType == E_DM_STRING || fieldDescriptItf_m.FieldType == E_DM_BINARY_STRING;
  }
  // Cut to the field's width.
  [[nodiscard]] std::uint32_t getInitValue() const;

  // The shared "__oi__" of every layout.
  [[nodiscard]] static CAttribute* get_oi_();

  // The 32-byte descriptor, big-endian; a short write ends the run.
  [[nodiscard]] bool write(CDmFile& file) const;
  // The descriptor from its bytes in the file at path; false with a
  // notification when its name is too long.
  [[nodiscard]] bool read(const unsigned char bytes[DM_DESCRIPTOR_SIZE], const char* path);
  // The same 32 bytes in host order (reset-safe tables).
  void write(char* image) const;
  void read(const char* image);

  // From the database allocator's attribute pool; null when it is exhausted.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  friend Ostream& operator<<(Ostream& stream, const CAttribute& attribute);

 private:
  void setName(const char* name, std::size_t len);

  T_FieldDescriptItf fieldDescriptItf_m;
  std::uint16_t attOffset_m;
  char name_m[DM_FIELD_NAME_FIELD + 1];
};

class CAttributeList {
 public:
  CAttributeList();
  // Declaration order; names longer than 8 or met twice end the run.
  CAttributeList(const T_FieldDescriptItf* fldDescript, const char* traceInfo);
  // Grouped by length: 1, 2, 4, then the others; persistent attributes only.
  explicit CAttributeList(const d_ClassDescription& cd);
  CAttributeList(const CAttributeList& other);
  CAttributeList& operator=(const CAttributeList& other);
  virtual ~CAttributeList();

  void copy(const CAttributeList& other);
  void destroy();
  void addAttribute(CAttribute* attribute);
  [[nodiscard]] CAttribute* getAttribute(const char* name) const;
  [[nodiscard]] CAttribute* getAttribute(unsigned long idx) const {
    return idx < nbrOfAttr_m ? attrArray_m[idx] : nullptr;
  }
  [[nodiscard]] std::uint32_t getRecLen() const;
  void setRecLen(std::uint32_t len) {
    recLen_m = len;
    changed();
  }
  [[nodiscard]] std::uint32_t getNbrOfAttr() const { return nbrOfAttr_m; }
  void getInitRecord(CRecord& initRecord) const;
  // The visible fields, then an entry with an empty name.
  void getAttributeDescription(T_FieldDescriptItf* fldDescript) const;
  void setDbOffset(d_ClassDescription& cd) const;
  bool operator!=(const CAttributeList& other) const;
  void calcOffset(bool grouped);
  // Moves on at every change of any list (a list made, filled, laid out or
  // emptied): what was worked out from a list holds while it stays.
  [[nodiscard]] static std::uint64_t changeCount() { return changes_m; }

  friend Ostream& operator<<(Ostream& stream, const CAttributeList& list);

 private:
  void addNew(const T_FieldDescriptItf& descript, std::uint16_t offset = 0);
  void addSumcheck();
  void place(CAttribute* attribute, std::uint32_t& running);
  static void changed() { ++changes_m; }
  void append(CAttribute* attribute) {
    attrArray_m[nbrOfAttr_m++] = attribute;
    changed();
  }

  std::uint32_t recLen_m;
  std::uint32_t nbrOfAttr_m;
  CAttribute* attrArray_m[DM_MAX_NBR_FIELDS_PER_TABLE];
  static std::uint64_t changes_m;
};

// Where a field of size bytes goes from offset: 2-byte fields on even
// offsets, 4-byte and longer ones on 4-byte boundaries.
[[nodiscard]] std::uint32_t dm_align(std::uint32_t offset, std::uint32_t size);
// The record length of the layout a field list (ending with an empty name)
// gets: "__oi__", the fields in their order, "__sc__".
[[nodiscard]] std::uint32_t dm_layoutRecordLength(const T_FieldDescriptItf* fields);

#endif
