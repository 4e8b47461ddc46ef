/*
 * Builds and compares table layouts: CAttribute holds one field's descriptor, its offset and a
 * terminated copy of its name, and CAttributeList holds up to DM_MAX_NBR_FIELDS_PER_TABLE
 * attribute pointers with the shared "__oi__" at index 0 and "__sc__" appended last. Each filling
 * constructor adds "__oi__", then the caller's fields, then "__sc__", and ends with calcOffset,
 * which places every field through dm_align and sets the record length. Attributes other than
 * index 0 come from the database allocator's attribute pool through CAttribute::operator new and
 * go back there in destroy. Every change of any list bumps one counter shared by all lists, read
 * through changeCount.
 */
#include "datamngt/core/Attribute.h"

#include <cstring>
#include <string>

#include "datamngt/core/Allocator.h"
#include "datamngt/core/ClassDescription.h"
#include "datamngt/core/DmFile.h"
#include "datamngt/core/Record.h"
#include "datamngt/core/TableFileFormat.h"
#include "datamngt/error/Error.h"
#include "memory/memmngt/allocatorctrl.h"
#include "platform/trace/Ostream.h"

namespace {

const char attributeSource[] = "src/DATAMNGT/sources/core/Attribute";

// Indexed by the stored field type; operator<< checks the type against E_DM_LAST_FIELD_TYPE before
// indexing and prints " Unknown" beyond it.
const char* const typeWords[] = {" UCHAR", " CHAR", " SHORT", " USHORT", " UINT",   " INT",
                                 " ULONG", " LONG", " STRING", " TIME", " BINARYSTRING"};

// Size of each type in a layout built from descriptors; strings take the
// descriptor's length.
constexpr std::uint32_t typeSizes[] = {1, 1, 2, 2, 4, 4, 4, 4, 0, 4, 0};

// A zeroed descriptor with the name copied into the 8-byte field, so no initial value is used.
T_FieldDescriptItf descriptor(const char* name, T_DMfieldType type, std::uint32_t length) {
  T_FieldDescriptItf d{};
  dm_copyField(d.FieldName, name, sizeof d.FieldName);
  d.FieldType = type;
  d.FieldLength = length;
  return d;
}

bool isStringType(std::uint32_t type) { return type == E_DM_STRING || type == E_DM_BINARY_STRING; }

// The length of a caller's name field: 9 when the 8 bytes hold no NUL and the
// byte behind them is not 0 either (the name runs on).
std::size_t nameLength(const char* field, char behind) {
  // For example "ABCDEFGH" followed by a 0 byte gives 8, followed by any other byte gives 9; a
  // shorter name gives its own length.
  std::size_t len = strnlen(field, DM_FIELD_NAME_FIELD);
  return len == DM_FIELD_NAME_FIELD && behind != 0 ? DM_FIELD_NAME_FIELD + 1 : len;
}

// At most 8 characters are taken, with "..." added when nameLength reported 9, so a running-on
// name prints as its 8 bytes and "...".
std::string fieldText(const char* field, std::size_t len) {
  return std::string(field, len > DM_FIELD_NAME_FIELD ? DM_FIELD_NAME_FIELD : len) +
         (len > DM_FIELD_NAME_FIELD ? "..." : "");
}

}  // namespace

// The placeholder "null" has length 0, so it takes no room in a layout; its name is taken 4 bytes
// from the freshly copied field.
CAttribute::CAttribute() : fieldDescriptItf_m(descriptor("null", E_DM_UNSIGNED_LONG, 0)), attOffset_m(0) {
  setName(fieldDescriptItf_m.FieldName, 4);
}

// FieldName need not hold a NUL, so the name is copied by its strnlen length, at most 8.
CAttribute::CAttribute(const T_FieldDescriptItf& descript) : fieldDescriptItf_m(descript), attOffset_m(0) {
  setName(descript.FieldName, strnlen(descript.FieldName, DM_FIELD_NAME_FIELD));
}

// len must be at most 8: name_m has 9 bytes and is zeroed first, so its last byte always stays a
// terminator.
void CAttribute::setName(const char* name, std::size_t len) {
  std::memset(name_m, 0, sizeof name_m);
  std::memcpy(name_m, name, len);
}

T_DMfieldType CAttribute::getType() const {
  switch (fieldDescriptItf_m.FieldType) {
    case E_DM_INT: return E_DM_LONG;
    case E_DM_UNSIGNED_INT: return E_DM_UNSIGNED_LONG;
    default: return fieldDescriptItf_m.FieldType;
  }
}

// isString is inline in Attribute.h: every record read tests it per field.

std::uint32_t CAttribute::getInitValue() const {
  // Masks by the field's length: InitValue 0x1234 reads 0x34 for a 1-byte field and 0x1234 for a
  // 2-byte one; the stored value is not changed.
  switch (getLen()) {
    case 1: return fieldDescriptItf_m.InitValue & 0xFF;
    case 2: return fieldDescriptItf_m.InitValue & 0xFFFF;
    default: return fieldDescriptItf_m.InitValue;
  }
}

// One static instance, built on first use, that every list puts at index 0 and that destroy and
// addAttribute never delete.
CAttribute* CAttribute::get_oi_() {
  static CAttribute oi(descriptor("__oi__", E_DM_UNSIGNED_LONG, 4));
  return &oi;
}

// Zeroes all DM_DESCRIPTOR_SIZE bytes, then lays out the name at 4, type at 12, length at 16, the
// flag byte at 20, the initial value at 24 and the 2-byte offset at 28; read(const char*) takes
// the same positions back.
void CAttribute::write(char* image) const {
  std::memset(image, 0, DM_DESCRIPTOR_SIZE);
  std::memcpy(image + 4, fieldDescriptItf_m.FieldName, DM_FIELD_NAME_FIELD);
  std::memcpy(image + 12, &fieldDescriptItf_m.FieldType, 4);
  std::memcpy(image + 16, &fieldDescriptItf_m.FieldLength, 4);
  image[20] = static_cast<char>(fieldDescriptItf_m.InitValueUsed);
  std::memcpy(image + 24, &fieldDescriptItf_m.InitValue, 4);
  std::memcpy(image + 28, &attOffset_m, 2);
}

void CAttribute::read(const char* image) {
  std::memcpy(fieldDescriptItf_m.FieldName, image + 4, DM_FIELD_NAME_FIELD);
  std::memcpy(&fieldDescriptItf_m.FieldType, image + 12, 4);
  std::memcpy(&fieldDescriptItf_m.FieldLength, image + 16, 4);
  fieldDescriptItf_m.InitValueUsed = static_cast<T_bool>(image[20]);
  std::memcpy(&fieldDescriptItf_m.InitValue, image + 24, 4);
  std::memcpy(&attOffset_m, image + 28, 2);
  // The name field may hold 8 characters and no NUL, so name_m is rebuilt from its bounded length.
  setName(fieldDescriptItf_m.FieldName, strnlen(fieldDescriptItf_m.FieldName, DM_FIELD_NAME_FIELD));
}

// Goes through T_DescriptorImage and dm_encodeDescriptor, so the byte order in the file is set
// there and not by the host.
bool CAttribute::write(CDmFile& file) const {
  T_DescriptorImage d{};
  std::memcpy(d.name, fieldDescriptItf_m.FieldName, DM_FIELD_NAME_FIELD);
  d.type = fieldDescriptItf_m.FieldType;
  d.length = fieldDescriptItf_m.FieldLength;
  d.initValueUsed = fieldDescriptItf_m.InitValueUsed;
  d.initValue = fieldDescriptItf_m.InitValue;
  d.offset = attOffset_m;
  unsigned char bytes[DM_DESCRIPTOR_SIZE];
  dm_encodeDescriptor(d, bytes);
  return file.writeNrec(reinterpret_cast<const char*>(bytes), DM_DESCRIPTOR_SIZE);
}

bool CAttribute::read(const unsigned char bytes[DM_DESCRIPTOR_SIZE], const char* path) {
  const char* field = reinterpret_cast<const char*>(bytes + 4);
  // The byte at 12, the first byte of the type field, tells nameLength whether an 8-byte name runs
  // on.
  const std::size_t len = nameLength(field, static_cast<char>(bytes[12]));
  // A name filling all 8 bytes is notified and still read; only one that runs on ends with false,
  // leaving this attribute unchanged.
  if (len >= DM_FIELD_NAME_FIELD) {
    const std::string text = "Fieldname " + fieldText(field, len) + " too long in " + path + DM_ENDL;
    CError::notifyError(DM_ERR_FIELD_NAME_TOO_LONG, text.c_str(), attributeSource,
                        len > DM_FIELD_NAME_FIELD ? 176 : 188);
    if (len > DM_FIELD_NAME_FIELD) return false;
  }
  T_DescriptorImage d{};
  dm_decodeDescriptor(bytes, d);
  // The name is taken from the raw bytes while the other fields come decoded; setName then keeps
  // len characters of it.
  std::memcpy(fieldDescriptItf_m.FieldName, bytes + 4, DM_FIELD_NAME_FIELD);
  fieldDescriptItf_m.FieldType = static_cast<T_DMfieldType>(d.type);
  fieldDescriptItf_m.FieldLength = d.length;
  fieldDescriptItf_m.InitValueUsed = d.initValueUsed;
  fieldDescriptItf_m.InitValue = d.initValue;
  attOffset_m = d.offset;
  setName(d.name, len);
  return true;
}

// Being noexcept, a null return makes the new expression yield null without running the
// constructor, which addNew and addAttribute allow for; the failure is recorded first.
void* CAttribute::operator new(std::size_t size) noexcept {
  void* block = nullptr;
  MemMngt::AllocatorCtrl* pool = CAllocator::getInstance()->getAttributePool();
  if (pool == nullptr || pool->malloc(size, block, 0, 0, nullptr) != MemMngt::Status_OK) {
    CError::NRecError(DM_ERR_RESOURCE, "Attribute pool exhausted", attributeSource, __LINE__);
    return nullptr;
  }
  return block;
}

void CAttribute::operator delete(void* block) noexcept {
  // The block goes back to the attribute pool it came from; null is ignored.
  if (block != nullptr) CAllocator::getInstance()->getAttributePool()->free(block, 0, nullptr);
}

Ostream& operator<<(Ostream& stream, const CAttribute& a) {
  // The stored type is printed, not getType, so an INT field shows as INT.
  const std::uint32_t type = a.getStoredType();
  stream << " name :" << a.getName() << " ,type :" << (type <= E_DM_LAST_FIELD_TYPE ? typeWords[type] : " Unknown")
         << " ,len " << static_cast<unsigned long>(a.getLen());
  if (a.initValueUsed()) stream << " ,InitVal(" << static_cast<unsigned long>(a.getInitValue()) << ")";
  return stream << " ,off " << static_cast<unsigned long>(a.getOffset()) << endl;
}

std::uint32_t dm_align(std::uint32_t offset, std::uint32_t size) {
  // Worked cases: offset 5 with size 4 gives 8, 5 with size 2 gives 6, 5 with size 1 stays 5, 6
  // with size 4 gives 8 and 6 with size 2 stays 6; an offset on a 4-byte boundary is returned at
  // once.
  if (offset % 4 == 0) return offset;
  if (4 - offset % 4 < size) return (offset + 3) / 4 * 4;
  if (offset % 2 == 1 && 1 < size) return offset + 1;
  return offset;
}

// Even an empty list counts as a change of the shared counter.
CAttributeList::CAttributeList() : recLen_m(0), nbrOfAttr_m(0), attrArray_m{} { changed(); }

CAttributeList::CAttributeList(const T_FieldDescriptItf* fldDescript, const char* traceInfo) : CAttributeList() {
  addAttribute(CAttribute::get_oi_());
  // The array ends at its first entry with an empty name, so it must carry one.
  for (const T_FieldDescriptItf* d = fldDescript; d->FieldName[0] != '\0'; ++d) {
    const std::size_t len = strnlen(d->FieldName, DM_FIELD_NAME_FIELD);
    const std::string name(d->FieldName, len);
    // A name of exactly 8 characters is notified here; name holds all 8 of them.
    if (len == DM_FIELD_NAME_FIELD) {
      CError::notifyError(DM_ERR_FIELD_NAME_TOO_LONG,
                          ("Fieldname " + name + " too long in " + traceInfo + DM_ENDL).c_str(), attributeSource,
                          386);
    }
    // The first field of a name wins; a repeat is recorded and skipped, so it takes no slot.
    if (getAttribute(name.c_str()) != nullptr) {
      CError::NRecError(DM_ERR_FIELD_NAME_DEFINED,
                        ("Fieldname " + name + " already defined in " + traceInfo + DM_ENDL).c_str(),
                        attributeSource, 392);
      continue;
    }
    T_FieldDescriptItf field = *d;
    // Non-string lengths come from the type, so a caller's length for them is ignored; a type past
    // E_DM_LAST_FIELD_TYPE gets 4.
    if (!isStringType(field.FieldType)) field.FieldLength = field.FieldType <= E_DM_LAST_FIELD_TYPE ? typeSizes[field.FieldType] : 4;
    addNew(field);
  }
  addSumcheck();
  // Declaration order: the fields stay in the order the caller listed them.
  calcOffset(false);
}

CAttributeList::CAttributeList(const d_ClassDescription& cd) : CAttributeList() {
  addAttribute(CAttribute::get_oi_());
  // At most DM_MAX_NBR_FIELDS_PER_TABLE entries of the description are looked at, and those not
  // marked persistent are left out.
  for (unsigned i = 0; i < cd.nbrAttr_m && i < DM_MAX_NBR_FIELDS_PER_TABLE; ++i) {
    const T_AttributeDes& a = cd.attrDescription_m[i];
    if (!a.persistent) continue;
    const std::string name(a.attrName, strnlen(a.attrName, DM_FIELD_NAME_FIELD));
    if (getAttribute(name.c_str()) != nullptr) {
      CError::NRecError(DM_ERR_FIELD_NAME_DEFINED,
                        ("Attribute name " + name + " already defined in " + cd.name_m + DM_ENDL).c_str(),
                        attributeSource, 435);
      continue;
    }
    T_FieldDescriptItf field = descriptor("", a.attrType, a.attrLength);
    // The whole 8-byte name field is copied over the empty name descriptor gave, so a name with no
    // NUL keeps all 8 characters.
    std::memcpy(field.FieldName, a.attrName, DM_FIELD_NAME_FIELD);
    field.InitValueUsed = a.initValueUsed ? 1 : 0;
    field.InitValue = a.initValue;
    addNew(field);
  }
  addSumcheck();
  calcOffset(true);
}

// Starts empty through the default constructor, so copy has a list to append to.
CAttributeList::CAttributeList(const CAttributeList& other) : CAttributeList() { copy(other); }

CAttributeList& CAttributeList::operator=(const CAttributeList& other) {
  if (this != &other) {
    // The old attributes go back to the pool before the new ones are taken.
    destroy();
    copy(other);
  }
  return *this;
}

CAttributeList::~CAttributeList() { destroy(); }

void CAttributeList::copy(const CAttributeList& other) {
  // A source beyond the limits is asserted and leaves this list as it was.
  if (other.nbrOfAttr_m > DM_MAX_NBR_FIELDS_PER_TABLE) {
    CError::Assert("other.nbrOfAttr_m <= 90", attributeSource, __LINE__);
    return;
  }
  if (other.recLen_m > CRecord::getMaxRecordLen()) {
    CError::Assert("other.recLen_m <= CRecord::getMaxRecordLen()", attributeSource, __LINE__);
    return;
  }
  // Index 0 becomes the shared "__oi__" and not a copy; the others are new attributes carrying the
  // source's offsets, and the record length is taken over, not worked out again.
  for (std::uint32_t i = 0; i < other.nbrOfAttr_m; ++i) {
    if (i == 0) {
      addAttribute(CAttribute::get_oi_());
    } else {
      addNew(other.attrArray_m[i]->getFieldDescriptItf(), other.attrArray_m[i]->getOffset());
    }
  }
  setRecLen(other.recLen_m);
}

void CAttributeList::destroy() {
  // Starts at 1, since index 0 is the shared "__oi__".
  for (std::uint32_t i = 1; i < nbrOfAttr_m; ++i) delete attrArray_m[i];
  nbrOfAttr_m = 0;
  setRecLen(0);
}

void CAttributeList::addAttribute(CAttribute* attribute) {
  if (attribute == nullptr) return;
  // When the list is full a new attribute is given back at once, and "__oi__" is kept.
  if (nbrOfAttr_m >= DM_MAX_NBR_FIELDS_PER_TABLE) {
    CError::Assert("nbrOfAttr_m<90", attributeSource, __LINE__);
    if (attribute != CAttribute::get_oi_()) delete attribute;
    return;
  }
  append(attribute);
}

void CAttributeList::addNew(const T_FieldDescriptItf& descript, std::uint16_t offset) {
  // A failed pool allocation gives null, which addAttribute ignores, so that field is left out of
  // the list.
  CAttribute* attribute = new CAttribute(descript);
  if (attribute != nullptr) attribute->setOffset(offset);
  addAttribute(attribute);
}

void CAttributeList::addSumcheck() { addNew(descriptor("__sc__", E_DM_UNSIGNED_LONG, 4)); }

CAttribute* CAttributeList::getAttribute(const char* name) const {
  if (name == nullptr) {
    CError::Assert("name", attributeSource, __LINE__);
    return nullptr;
  }
  if (name[0] == '\0') {
    CError::Assert("strlen(name)", attributeSource, __LINE__);
    return nullptr;
  }
  // Linear search by exact name, "__oi__" and "__sc__" included; the first match wins.
  for (std::uint32_t i = 0; i < nbrOfAttr_m; ++i) {
    if (std::strcmp(attrArray_m[i]->getName(), name) == 0) return attrArray_m[i];
  }
  return nullptr;
}

std::uint32_t CAttributeList::getRecLen() const {
  // Zero means no layout has set the length yet; the assert fires but the zero is still returned.
  if (recLen_m == 0) CError::Assert("recLen_m!=0", attributeSource, __LINE__);
  return recLen_m;
}

std::uint32_t dm_layoutRecordLength(const T_FieldDescriptItf* fields) {
  // Works like calcOffset(false) without a list: CHAR then LONG gives 4 for "__oi__", CHAR at 4 up
  // to 5, LONG aligned to 8 up to 12, "__sc__" at 12, so 16.
  std::uint32_t running = sizeof(std::uint32_t);
  for (const T_FieldDescriptItf* f = fields; f->FieldName[0] != '\0'; ++f) {
    const std::uint32_t size = isStringType(f->FieldType)          ? f->FieldLength
                               : f->FieldType <= E_DM_LAST_FIELD_TYPE ? typeSizes[f->FieldType]
                                                                      : 4;
    running = dm_align(running, size) + size;
  }
  return dm_align(running, sizeof(std::uint32_t)) + sizeof(std::uint32_t);
}

void CAttributeList::place(CAttribute* attribute, std::uint32_t& running) {
  // Aligns, records the offset, then moves running past the field, so calls in sequence pack
  // fields one after another.
  running = dm_align(running, attribute->getLen());
  attribute->setOffset(static_cast<std::uint16_t>(running));
  running += attribute->getLen();
}

void CAttributeList::calcOffset(bool grouped) {
  if (nbrOfAttr_m == 0) {
    CError::Assert("nbrOfAttr_m!=0", attributeSource, __LINE__);
    return;
  }
  // "__oi__" always sits at 0 and the first placed field starts after its length.
  attrArray_m[0]->setOffset(0);
  std::uint32_t running = attrArray_m[0]->getLen();
  const std::uint32_t last = nbrOfAttr_m - 1;
  if (!grouped) {
    for (std::uint32_t i = 1; i <= last; ++i) place(attrArray_m[i], running);
  } else {
    // Lengths 1, 2 and 4 each form a group; every other length (0, 3 and
    // those above 4) joins the last group, so no field stays at offset 0.
    static const std::uint32_t groups[] = {1, 2, 4, 0};
    for (std::uint32_t group : groups) {
      // The loop stops before last, so "__sc__" is never grouped and comes after every field:
      // "__oi__" of 4, then lengths 2, 1, 4, 6 go 1 at 4, 2 at 6, 4 at 8, 6 at 12, "__sc__" at 20,
      // record length 24.
      for (std::uint32_t i = 1; i < last; ++i) {
        const std::uint32_t len = attrArray_m[i]->getLen();
        const bool inGroup = group != 0 ? len == group : (len != 1 && len != 2 && len != 4);
        if (inGroup) place(attrArray_m[i], running);
      }
    }
    if (last > 0) place(attrArray_m[last], running);
  }
  setRecLen(running);
  // Only asserted: the over-long length is kept.
  if (recLen_m > CRecord::getMaxRecordLen())
    CError::Assert("recLen_m <= CRecord::getMaxRecordLen()", attributeSource, 767);
}

void CAttributeList::getInitRecord(CRecord& initRecord) const {
  char* record = initRecord.getBufferPtr();
  for (std::uint32_t i = 0; i < nbrOfAttr_m; ++i) {
    const CAttribute* a = attrArray_m[i];
    // Only fields using an initial value are written, and one that would pass the record's length
    // is skipped.
    if (!a->initValueUsed()) continue;
    const std::uint32_t value = a->getFieldDescriptItf().InitValue;
    const std::uint16_t value16 = static_cast<std::uint16_t>(value);
    const std::uint8_t value8 = static_cast<std::uint8_t>(value);
    std::uint32_t at = a->getOffset();
    std::uint32_t left = a->getLen();
    if (at + left > initRecord.getLength()) continue;
    // The 32-bit value is repeated for each 4 bytes, then its low 16 or 8 bits fill a remainder of
    // 2 or 1: a 6-byte field gets the value at +0 and its low half at +4.
    for (; left >= 4; left -= 4, at += 4) std::memcpy(record + at, &value, 4);
    if (left == 2) std::memcpy(record + at, &value16, 2);
    if (left == 1) std::memcpy(record + at, &value8, 1);
  }
}

void CAttributeList::getAttributeDescription(T_FieldDescriptItf* fldDescript) const {
  std::uint32_t n = 0;
  // "__oi__" and "__sc__" are skipped, so the caller's array needs nbrOfAttr_m - 1 entries, the
  // last zeroed as the end mark.
  for (std::uint32_t i = 1; i + 1 < nbrOfAttr_m; ++i) fldDescript[n++] = attrArray_m[i]->getFieldDescriptItf();
  fldDescript[n] = T_FieldDescriptItf{};
}

void CAttributeList::setDbOffset(d_ClassDescription& cd) const {
  for (unsigned i = 0; i < cd.nbrAttr_m && i < DM_MAX_NBR_FIELDS_PER_TABLE; ++i) {
    T_AttributeDes& a = cd.attrDescription_m[i];
    if (!a.persistent) continue;
    const std::string name(a.attrName, strnlen(a.attrName, DM_FIELD_NAME_FIELD));
    if (name.empty()) continue;
    // Attributes whose names this list lacks keep their dbOffset.
    if (const CAttribute* stored = getAttribute(name.c_str())) a.dbOffset = stored->getOffset();
  }
}

bool CAttributeList::operator!=(const CAttributeList& other) const {
  // Lists of different counts differ; otherwise each visible field is looked up by name in the
  // other list, so order and offsets are not compared.
  if (nbrOfAttr_m != other.nbrOfAttr_m) return true;
  for (std::uint32_t i = 1; i + 1 < nbrOfAttr_m; ++i) {
    const CAttribute* mine = attrArray_m[i];
    const CAttribute* theirs = nullptr;
    for (std::uint32_t j = 1; j < other.nbrOfAttr_m && theirs == nullptr; ++j) {
      if (std::strcmp(other.attrArray_m[j]->getName(), mine->getName()) == 0) theirs = other.attrArray_m[j];
    }
    if (theirs == nullptr) return true;
    // Types match when equal after getType, when both are strings, or when a CHAR meets a 1-byte
    // string; strings must then match in length, non-strings in whether and which initial value
    // they use.
    const bool typesMatch = mine->getType() == theirs->getType() || (mine->isString() && theirs->isString()) ||
                            (mine->getType() == E_DM_CHAR && theirs->isString() && theirs->getLen() == 1);
    if (!typesMatch) return true;
    if (theirs->isString()) {
      if (mine->getLen() != theirs->getLen()) return true;
    } else if (!mine->isString()) {
      if (mine->initValueUsed() != theirs->initValueUsed()) return true;
      if (theirs->initValueUsed() && mine->getInitValue() != theirs->getInitValue()) return true;
    }
  }
  return false;
}

Ostream& operator<<(Ostream& stream, const CAttributeList& list) {
  for (std::uint32_t i = 0; i < list.nbrOfAttr_m; ++i) stream << *list.attrArray_m[i];
  return stream;
}

// Shared by all lists and never reset.
std::uint64_t CAttributeList::changes_m = 0;
