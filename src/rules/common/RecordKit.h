// Record classes of the migration rules, each declared once as a field list.
//
// A field list is a macro taking one macro argument X and calling it once per
// field, in record order:
//   X(kind, member, "field", length, initFlag, default)
// kind is one of UL, L, US, SH, UC, CH (d_ULong, d_Long, d_UShort, d_Short,
// d_Octet, d_Char; length must be the type's width) or a text kind:
//   S  setter keeps at most length - 1 characters (the node's usual setter);
//   SF setter keeps up to length characters (a full field has no terminator);
//   SX setter copies exactly length bytes from its argument;
//   SB a field of bytes: its setter keeps up to length characters of a text,
//      zero-padded (as SF), and a same-named copy keeps all its bytes, zeros
//      inside included (a text's copy stops at its first zero).
// Lists compose by calling another list inside their own.
//
// KELDO_RECORD_CLASS(Class, "table", maximum, LIST) then defines the d_Object
// subclass: members <member>_m, get_/set_<member>, getClassDescription with one
// reg per field in list order, an empty d_activate, and kitClass(), the
// class's entry for generic tools and tests. KELDO_RECORD_CLASS_PLAIN names
// the accessors get<member>/set<member>; KELDO_RECORD_SUBCLASS keeps a base
// class's members under another table or maximum. KELDO_RECORD_CLASS_SHAPED
// names the rest: the persistency level (the others store at E_DM_DISK), the
// accessor form (an X macro: KIT_X_ACCESS, KIT_X_ACCESS_PLAIN, KIT_X_GETTERS
// or the class's own) and d_activate (KIT_ACTIVATE_EMPTY, or KIT_ACTIVATE_OWN,
// which the class's source defines).
//
// Every member starts at zero before the listed defaults are applied, so a
// record is the same bytes whatever memory the object came from. A text
// member has length + 1 bytes, the last always 0, so getters yield a
// terminated text even when the field is full.
#ifndef KELDO_RULES_COMMON_RECORDKIT_H
#define KELDO_RULES_COMMON_RECORDKIT_H

#include <cstddef>
#include <cstdint>

#include "datamngt/core/ClassDescription.h"
#include "datamngt/core/Object.h"
#include "datamngt/error/dm_types.h"

// One field of a record class as the kit registers it.
struct KitField {
  const char* member;  // accessor name, without "_m"
  const char* field;   // registered field name
  T_DMfieldType type;
  std::uint32_t length;
  bool initValueUsed;
  bool bytes;  // the SB kind: copied whole
};

// A record class as data: what tools and tests need without the type.
struct KitClass {
  const char* className;
  const char* table;
  std::uint32_t maxObjects;
  const KitField* fields;
  std::size_t nbrFields;
  d_Object* (*make)();
};

// The record classes a rules library publishes for tools and tests: one
// function of its own answers them, named to the build with
// keldo_publish_record_classes in the library's CMakeLists.txt.
struct KitClassList {
  const KitClass* const* classes;
  std::size_t count;
};

// The text setters' policies; each writes all length + 1 bytes of member.
void kitSetText(d_Char* member, std::uint32_t length, const char* text);
void kitSetTextFull(d_Char* member, std::uint32_t length, const char* text);
void kitSetTextExact(d_Char* member, std::uint32_t length, const char* bytes);
// At most count characters of text up to its first zero, cut to length.
void kitSetTextCount(d_Char* member, std::uint32_t length, const char* text, std::size_t count);
// A stored text copied into another text field: as many bytes as the source
// holds up to its first zero or its width, cut to the destination width.
void kitCopyText(d_Char* to, std::uint32_t toLength, const d_Char* from, std::uint32_t fromLength);

// Every field of to whose name from also registers takes from's value:
// numbers bytewise (the pair must agree in type and length), texts as
// kitCopyText, byte fields of toClass (to's own entry) whole. The number of
// fields copied.
std::size_t kitCopySameNamedFields(const d_Object& from, d_Object& to, const KitClass* toClass = nullptr);

// Kind tables: the member type, the field type and the setter of each kind.
#define KIT_TYPE_UL d_ULong
#define KIT_TYPE_L d_Long
#define KIT_TYPE_US d_UShort
#define KIT_TYPE_SH d_Short
#define KIT_TYPE_UC d_Octet
#define KIT_TYPE_CH d_Char
#define KIT_FTYPE_UL E_DM_UNSIGNED_LONG
#define KIT_FTYPE_L E_DM_LONG
#define KIT_FTYPE_US E_DM_UNSIGNED_SHORT
#define KIT_FTYPE_SH E_DM_SHORT
#define KIT_FTYPE_UC E_DM_UNSIGNED_CHAR
#define KIT_FTYPE_CH E_DM_CHAR
#define KIT_FTYPE_S E_DM_STRING
#define KIT_FTYPE_SF E_DM_STRING
#define KIT_FTYPE_SX E_DM_STRING
#define KIT_FTYPE_SB E_DM_STRING
#define KIT_TEXTSET_S kitSetText
#define KIT_TEXTSET_SF kitSetTextFull
#define KIT_TEXTSET_SX kitSetTextExact
#define KIT_TEXTSET_SB kitSetTextFull
#define KIT_BYTES_UL false
#define KIT_BYTES_L false
#define KIT_BYTES_US false
#define KIT_BYTES_SH false
#define KIT_BYTES_UC false
#define KIT_BYTES_CH false
#define KIT_BYTES_S false
#define KIT_BYTES_SF false
#define KIT_BYTES_SX false
#define KIT_BYTES_SB true

// Per kind: member, accessors, default, registration. Scalars share one
// form, texts another; the kind picks which.
#define KIT_SCALAR_MEMBER(kind, m, len)                                                    \
  static_assert((len) == sizeof(KIT_TYPE_##kind), "length of " #m " is not its type's width"); \
  KIT_TYPE_##kind m##_m = 0;
#define KIT_SCALAR_GET(kind, m, len, get) \
  KIT_TYPE_##kind get() const { return m##_m; }
#define KIT_SCALAR_ACCESS(kind, m, len, get, set) \
  KIT_SCALAR_GET(kind, m, len, get)               \
  void set(KIT_TYPE_##kind value) { m##_m = value; }
#define KIT_SCALAR_DEFAULT(kind, m, len, def) m##_m = static_cast<KIT_TYPE_##kind>(def);
#define KIT_SCALAR_REG(kind, m, name, len, init) cd.reg(self->m##_m, name, init);

#define KIT_TEXT_MEMBER(kind, m, len) d_Char m##_m[(len) + 1] = {};
#define KIT_TEXT_GET(kind, m, len, get) \
  const d_Char* get() const { return m##_m; }
#define KIT_TEXT_ACCESS(kind, m, len, get, set) \
  KIT_TEXT_GET(kind, m, len, get)               \
  void set(const char* text) { KIT_TEXTSET_##kind(m##_m, (len), text); }
#define KIT_TEXT_DEFAULT(kind, m, len, def) kitSetTextFull(m##_m, (len), def);
#define KIT_TEXT_REG(kind, m, name, len, init) cd.reg(self->m##_m, name, init, (len));

#define KIT_FORM_UL SCALAR
#define KIT_FORM_L SCALAR
#define KIT_FORM_US SCALAR
#define KIT_FORM_SH SCALAR
#define KIT_FORM_UC SCALAR
#define KIT_FORM_CH SCALAR
#define KIT_FORM_S TEXT
#define KIT_FORM_SF TEXT
#define KIT_FORM_SX TEXT
#define KIT_FORM_SB TEXT
#define KIT_CAT2(a, b) a##b
#define KIT_CAT(a, b) KIT_CAT2(a, b)
#define KIT_PICK(kind, what) KIT_CAT(KIT_CAT(KIT_, KIT_FORM_##kind), what)

// The X macros the class definition hands to a field list.
#define KIT_X_MEMBER(kind, m, name, len, init, def) KIT_PICK(kind, _MEMBER)(kind, m, len)
#define KIT_X_ACCESS(kind, m, name, len, init, def) KIT_PICK(kind, _ACCESS)(kind, m, len, get_##m, set_##m)
#define KIT_X_ACCESS_PLAIN(kind, m, name, len, init, def) KIT_PICK(kind, _ACCESS)(kind, m, len, get##m, set##m)
// Getters get_<member> only, for a layout that is only read.
#define KIT_X_GETTERS(kind, m, name, len, init, def) KIT_PICK(kind, _GET)(kind, m, len, get_##m)
#define KIT_X_DEFAULT(kind, m, name, len, init, def) KIT_PICK(kind, _DEFAULT)(kind, m, len, def)
#define KIT_X_REG(kind, m, name, len, init, def) KIT_PICK(kind, _REG)(kind, m, name, len, init)
// The registry entry carries both names: member for accessors, field as stored.
#define KIT_X_FIELD_NAMED(kind, m, name, len, init, def) {#m, name, KIT_FTYPE_##kind, (len), (init), KIT_BYTES_##kind},

// The description and registry entry of a class over LIST; a subclass that
// only changes its table or maximum uses them alone.
#define KIT_DESCRIPTION(Class, table, maximum, LIST) KIT_DESCRIPTION_AT(Class, table, E_DM_DISK, maximum, LIST)
#define KIT_DESCRIPTION_AT(Class, table, level, maximum, LIST)                         \
  [[nodiscard]] d_ClassDescription getClassDescription(const void* object) const override { \
    auto* self = static_cast<Class*>(const_cast<void*>(object));                      \
    d_ClassDescription cd(object, table, (level), (maximum));                          \
    LIST(KIT_X_REG)                                                                    \
    return cd;                                                                         \
  }                                                                                    \
  static const KitClass& kitClass() {                                                  \
    static const KitField fields[] = {LIST(KIT_X_FIELD_NAMED)};                        \
    static const KitClass entry = {#Class, table, (maximum), fields,                   \
                                   sizeof fields / sizeof fields[0], &Class::make};    \
    return entry;                                                                      \
  }                                                                                    \
                                                                                       \
 private:                                                                              \
  static d_Object* make() { return new Class; }                                        \
                                                                                       \
 public:

// What d_activate does after a record is loaded: nothing, or the class's own.
#define KIT_ACTIVATE_EMPTY \
  void d_activate() override {}
#define KIT_ACTIVATE_OWN void d_activate() override;

#define KELDO_RECORD_CLASS_SHAPED(Class, table, level, maximum, LIST, ACCESS, ACTIVATE) \
  class Class : public d_Object {                                                      \
   public:                                                                             \
    Class() { LIST(KIT_X_DEFAULT) }                                                    \
    KIT_DESCRIPTION_AT(Class, table, level, maximum, LIST)                             \
    ACTIVATE                                                                           \
    LIST(ACCESS)                                                                       \
    LIST(KIT_X_MEMBER)                                                                 \
  }
#define KIT_RECORD_CLASS_WITH(Class, table, maximum, LIST, ACCESS) \
  KELDO_RECORD_CLASS_SHAPED(Class, table, E_DM_DISK, maximum, LIST, ACCESS, KIT_ACTIVATE_EMPTY)

#define KELDO_RECORD_CLASS(Class, table, maximum, LIST) \
  KIT_RECORD_CLASS_WITH(Class, table, maximum, LIST, KIT_X_ACCESS)
// Accessors named get<member> and set<member>, without the underscore.
#define KELDO_RECORD_CLASS_PLAIN(Class, table, maximum, LIST) \
  KIT_RECORD_CLASS_WITH(Class, table, maximum, LIST, KIT_X_ACCESS_PLAIN)
// A class that keeps Base's members and accessors (Base declared over LIST)
// under another table or maximum.
#define KELDO_RECORD_SUBCLASS(Class, Base, table, maximum, LIST) \
  class Class : public Base {                                    \
   public:                                                       \
    KIT_DESCRIPTION(Class, table, maximum, LIST)                 \
  }

#endif
