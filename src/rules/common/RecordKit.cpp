/*
 * Implements the kit's text setters on top of one bounded copy that zero-fills the rest of a
 * member, plus a name-matched field copy between two records.
 */
#include "rules/common/RecordKit.h"

#include <cstring>

namespace {

// Copies at most count bytes of text up to its first zero, then zeros the
// rest of the member and its extra byte.
void copyBounded(d_Char* member, std::uint32_t length, const char* text, std::uint32_t count) {
  // strnlen stops at count, so an unterminated source is read no further than that; a null text
  // counts as empty.
  std::size_t used = text == nullptr ? 0 : strnlen(text, count);
  std::memcpy(member, text == nullptr ? "" : text, used);
  // Requires used to be at most length + 1, which holds because every caller passes a count of at
  // most length.
  std::memset(member + used, 0, length + 1 - used);
}

}  // namespace

void kitSetText(d_Char* member, std::uint32_t length, const char* text) {
  // One byte is held back for a terminator: with length 8, a longer text keeps 7 characters, and
  // bytes 7 and 8 become zero.
  copyBounded(member, length, text, length == 0 ? 0 : length - 1);
}

void kitSetTextFull(d_Char* member, std::uint32_t length, const char* text) {
  copyBounded(member, length, text, length);
}

void kitSetTextExact(d_Char* member, std::uint32_t length, const char* bytes) {
  std::memcpy(member, bytes, length);
  member[length] = 0;
}

void kitSetTextCount(d_Char* member, std::uint32_t length, const char* text, std::size_t count) {
  copyBounded(member, length, text, static_cast<std::uint32_t>(count < length ? count : length));
}

void kitCopyText(d_Char* to, std::uint32_t toLength, const d_Char* from, std::uint32_t fromLength) {
  std::size_t used = strnlen(from, fromLength);
  // With a 10-byte source holding "ABC" and a 2-byte destination, used is 3, the copy takes 2
  // bytes and the extra byte is zeroed.
  copyBounded(to, toLength, from, static_cast<std::uint32_t>(used < toLength ? used : toLength));
}

namespace {

bool isBytesField(const KitClass* kc, const char* name) {
  if (kc == nullptr) return false;
  // Names are compared over the full width of a registered attribute name; a null class makes
  // every string field a text.
  for (std::size_t i = 0; i < kc->nbrFields; ++i)
    if (std::strncmp(kc->fields[i].field, name, sizeof(T_AttributeDes::attrName)) == 0) return kc->fields[i].bytes;
  return false;
}

const T_AttributeDes* attributeNamed(const d_ClassDescription& cd, const char* name) {
  for (std::uint16_t i = 0; i < cd.getNbrAttributes(); ++i) {
    const T_AttributeDes& a = cd.getAttributeDescription(i);
    if (std::strncmp(a.attrName, name, sizeof a.attrName) == 0) return &a;
  }
  return nullptr;
}

}  // namespace

std::size_t kitCopySameNamedFields(const d_Object& from, d_Object& to, const KitClass* toClass) {
  const d_ClassDescription fromCd = from.getClassDescription(&from);
  const d_ClassDescription toCd = to.getClassDescription(&to);
  const char* fromBase = reinterpret_cast<const char*>(&from);
  char* toBase = reinterpret_cast<char*>(&to);
  std::size_t copied = 0;
  for (std::uint16_t i = 0; i < toCd.getNbrAttributes(); ++i) {
    const T_AttributeDes& t = toCd.getAttributeDescription(i);
    const T_AttributeDes* f = attributeNamed(fromCd, t.attrName);
    // Fields that only to has, and any field out of object scope on either side, are skipped and
    // not counted.
    if (f == nullptr || f->nonObjScope || t.nonObjScope) continue;
    d_Char* target = toBase + t.offset;
    const d_Char* source = fromBase + f->offset;
    const std::uint32_t length = t.attrLength < f->attrLength ? t.attrLength : f->attrLength;
    // Numbers and byte fields are zeroed over the destination width, then take the shorter of the
    // two widths byte for byte.
    if (t.attrType != E_DM_STRING || isBytesField(toClass, t.attrName)) {
      std::memset(target, 0, t.attrLength);
      std::memcpy(target, source, length);
    } else {
      kitCopyText(target, t.attrLength, source, f->attrLength);
    }
    ++copied;
  }
  return copied;
}
