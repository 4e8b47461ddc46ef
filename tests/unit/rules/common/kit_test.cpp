#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kit_test_records.h"
#include "rules/common/MigrShelf.h"
#include "rules/common/RecordKit.h"

namespace {

struct ExpectedField {
  const char* name;
  T_DMfieldType type;
  std::uint32_t length;
  bool init;
  std::uint32_t initValue;
};

// The registration is the list, in list order, with the member's starting
// value as initial value only where the flag is set.
TEST(RecordKit, RegistersOneFieldPerListEntryInOrder) {
  const ExpectedField expected[] = {
      {"count", E_DM_UNSIGNED_LONG, 4, true, 7},  {"delta", E_DM_LONG, 4, false, 0},
      {"port", E_DM_UNSIGNED_SHORT, 2, false, 0}, {"level", E_DM_SHORT, 2, true, 0xFFFFFFFEu},
      {"Flag", E_DM_UNSIGNED_CHAR, 1, false, 0},  {"sign", E_DM_CHAR, 1, false, 0},
      {"label", E_DM_STRING, 36, true, 'a' | ('b' << 8)}, {"wide", E_DM_STRING, 4, false, 0},
      {"raw", E_DM_STRING, 3, false, 0},
  };
  KitTestRec rec;
  d_ClassDescription cd = rec.getClassDescription(&rec);
  EXPECT_STREQ("KITTEST", cd.getName());
  EXPECT_EQ(E_DM_DISK, cd.getPersistencyLevel());
  EXPECT_EQ(5u, cd.getMaxNbrObjects());
  ASSERT_EQ(sizeof expected / sizeof expected[0], cd.getNbrAttributes());
  for (std::uint16_t i = 0; i < cd.getNbrAttributes(); ++i) {
    const T_AttributeDes& a = cd.getAttributeDescription(i);
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(expected[i].name, a.attrName);
    EXPECT_EQ(expected[i].type, a.attrType);
    EXPECT_EQ(expected[i].length, a.attrLength);
    EXPECT_EQ(expected[i].init, a.initValueUsed);
    if (expected[i].init) {
      EXPECT_EQ(expected[i].initValue, a.initValue);
    }
  }
}

// The registry entry says the same as the registration.
TEST(RecordKit, RegistryEntryMatchesRegistration) {
  const KitClass& kc = KitTestRec::kitClass();
  EXPECT_STREQ("KitTestRec", kc.className);
  EXPECT_STREQ("KITTEST", kc.table);
  EXPECT_EQ(5u, kc.maxObjects);
  std::unique_ptr<d_Object> made(kc.make());
  ASSERT_NE(nullptr, dynamic_cast<KitTestRec*>(made.get()));
  d_ClassDescription cd = made->getClassDescription(made.get());
  ASSERT_EQ(kc.nbrFields, cd.getNbrAttributes());
  for (std::uint16_t i = 0; i < cd.getNbrAttributes(); ++i) {
    EXPECT_STREQ(kc.fields[i].field, cd.getAttributeDescription(i).attrName);
    EXPECT_EQ(kc.fields[i].type, cd.getAttributeDescription(i).attrType);
    EXPECT_EQ(kc.fields[i].length, cd.getAttributeDescription(i).attrLength);
    EXPECT_EQ(kc.fields[i].initValueUsed, cd.getAttributeDescription(i).initValueUsed);
  }
  EXPECT_STREQ("flag", kc.fields[4].member);
  EXPECT_STREQ("Flag", kc.fields[4].field);
}

// A composed list is the base list followed by its own fields.
TEST(RecordKit, ComposedListStartsWithItsBase) {
  const KitClass& base = KitTestBase::kitClass();
  const KitClass& full = KitTestRec::kitClass();
  ASSERT_EQ(base.nbrFields + 2, full.nbrFields);
  for (std::size_t i = 0; i < base.nbrFields; ++i) EXPECT_STREQ(base.fields[i].field, full.fields[i].field);
}

// Members start at zero, then the listed defaults apply, whatever the memory
// held before.
TEST(RecordKit, ConstructorZeroesThenAppliesDefaults) {
  alignas(KitTestRec) unsigned char raw[sizeof(KitTestRec)];
  std::memset(raw, 0xA5, sizeof raw);
  auto* rec = new (raw) KitTestRec;
  EXPECT_EQ(7u, rec->get_count());
  EXPECT_EQ(-3, rec->get_delta());
  EXPECT_EQ(0u, rec->get_port());
  EXPECT_EQ(-2, rec->get_level());
  EXPECT_EQ(0u, rec->get_flag());
  EXPECT_EQ(0, rec->get_sign());
  EXPECT_STREQ("ab", rec->get_label());
  EXPECT_EQ(0, std::memcmp(rec->label_m + 2, std::string(35, '\0').data(), 35));
  EXPECT_EQ(0, std::memcmp(rec->wide_m, "\0\0\0\0", 5));
  EXPECT_EQ(C_FREE_RECORD, rec->getObjectId());
  rec->~KitTestRec();
}

struct TextCase {
  const char* what;
  int policy;  // 0 usual, 1 full width
  std::size_t given;
  std::size_t kept;
};

// On a 36-byte field the usual setter keeps 35 characters at most, the
// full-width one 36; neither touches the extra byte.
TEST(RecordKit, TextSettersNeverWritePastTheField) {
  const TextCase cases[] = {
      {"empty", 0, 0, 0},      {"35 kept", 0, 35, 35}, {"36 cut", 0, 36, 35},  {"40 cut", 0, 40, 35},
      {"full empty", 1, 0, 0}, {"full 35", 1, 35, 35}, {"full 36", 1, 36, 36}, {"full 40", 1, 40, 36},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    d_Char field[37];
    std::memset(field, 'z', sizeof field);
    const std::string text(c.given, 'q');
    if (c.policy == 0)
      kitSetText(field, 36, text.c_str());
    else
      kitSetTextFull(field, 36, text.c_str());
    EXPECT_EQ(c.kept, strnlen(field, 37));
    EXPECT_EQ(std::string(c.kept, 'q'), std::string(field, c.kept));
    for (std::size_t i = c.kept; i < 37; ++i) EXPECT_EQ(0, field[i]) << i;
  }
}

// A count of characters bounds the copy as the text's end does, and neither
// reaches past the field.
TEST(RecordKit, CountedSetterStopsAtCountTextEndOrField) {
  struct CountCase {
    const char* text;
    std::size_t count;
    const char* kept;
  } const cases[] = {{"ABCDEFG", 3, "ABC"}, {"AB", 5, "AB"}, {"ABCDEFGHIJ", 40, "ABCDEFGH"}, {"ABC", 0, ""}};
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.text + std::string("/") + std::to_string(c.count));
    d_Char field[10];
    std::memset(field, 'z', sizeof field);
    kitSetTextCount(field, 8, c.text, c.count);
    EXPECT_STREQ(c.kept, field);
    for (std::size_t i = std::strlen(c.kept); i < 9; ++i) EXPECT_EQ(0, field[i]) << i;
    EXPECT_EQ('z', field[9]);
  }
}

// A shaped class stores at its own level, keeps the class's accessors and
// its own d_activate; the usual classes stay at E_DM_DISK.
TEST(RecordKit, ShapedClassTakesLevelAccessorsAndActivation) {
  KitTestProt rec;
  d_ClassDescription cd = rec.getClassDescription(&rec);
  EXPECT_STREQ("KITPROT", cd.getName());
  EXPECT_EQ(E_DM_DISK_PROT, cd.getPersistencyLevel());
  EXPECT_EQ(0u, cd.getMaxNbrObjects());
  rec.setIdent("NODE-ABCDEF", 4);
  EXPECT_STREQ("NODE", rec.getIdent());
  const int before = kitTestProtActivations;
  static_cast<d_Object&>(rec).d_activate();
  EXPECT_EQ(before + 1, kitTestProtActivations);
  EXPECT_STREQ("KitTestProt", KitTestProt::kitClass().className);
  KitTestRec usual;
  EXPECT_EQ(E_DM_DISK, usual.getClassDescription(&usual).getPersistencyLevel());
}

template <class T>
concept SetsCount = requires(T r) { r.set_count(1u); };

// The getter form leaves the setters out and registers as the full class.
TEST(RecordKit, GetterOnlyClassHasNoSetters) {
  static_assert(!SetsCount<KitTestRead>);
  static_assert(SetsCount<KitTestRec>);
  KitTestRead read;
  EXPECT_EQ(7u, read.get_count());
  EXPECT_STREQ("ab", read.get_label());
  EXPECT_EQ(KitTestBase::kitClass().nbrFields, KitTestRead::kitClass().nbrFields);
}

TEST(RecordKit, ClassSettersFollowTheirPolicy) {
  KitTestRec rec;
  rec.set_label(std::string(40, 'x').c_str());
  EXPECT_EQ(35u, std::strlen(rec.get_label()));
  rec.set_wide("abcdef");
  EXPECT_STREQ("abcd", rec.get_wide());
  rec.set_raw("a\0b");
  EXPECT_EQ(0, std::memcmp(rec.raw_m, "a\0b\0", 4));
  rec.set_level(-9);
  EXPECT_EQ(-9, rec.get_level());
}

// A stored text that fills its field keeps its full width when copied; a
// narrower destination takes what fits; the extra byte stays 0.
TEST(RecordKit, FieldCopyKeepsAFullStoredText) {
  struct CopyCase {
    std::size_t stored, fromWidth, toWidth, kept;
  } const cases[] = {{36, 36, 36, 36}, {10, 36, 36, 10}, {0, 36, 36, 0}, {36, 36, 8, 8}, {8, 8, 36, 8}};
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " into " + std::to_string(c.toWidth));
    d_Char from[64] = {};
    std::memset(from, 'p', c.stored);
    from[c.fromWidth] = 0;
    d_Char to[64];
    std::memset(to, 'z', sizeof to);
    kitCopyText(to, static_cast<std::uint32_t>(c.toWidth), from, static_cast<std::uint32_t>(c.fromWidth));
    EXPECT_EQ(std::string(c.kept, 'p'), std::string(to, c.kept));
    for (std::size_t i = c.kept; i <= c.toWidth; ++i) EXPECT_EQ(0, to[i]) << i;
    EXPECT_EQ('z', to[c.toWidth + 1]);
  }
}

}  // namespace

namespace {

// The four shelf classes register one layout; setDesc keeps up to the
// field's 127 bytes and the member's last byte stays 0.
TEST(ShelfClasses, ShareOneLayoutAndPlainAccessors) {
  ASSERT_EQ(4u, migrShelfNbrRecordClasses);
  const KitClass& first = *migrShelfRecordClasses[0];
  for (std::size_t i = 0; i < migrShelfNbrRecordClasses; ++i) {
    const KitClass& kc = *migrShelfRecordClasses[i];
    SCOPED_TRACE(kc.className);
    EXPECT_STREQ("EqShelf", kc.table);
    EXPECT_EQ(std::string(kc.className) == "MigrShelfR5601" ? 77u : 28u, kc.maxObjects);
    ASSERT_EQ(7u, kc.nbrFields);
    for (std::size_t f = 0; f < kc.nbrFields; ++f) {
      EXPECT_STREQ(first.fields[f].field, kc.fields[f].field);
      EXPECT_EQ(first.fields[f].length, kc.fields[f].length);
    }
  }
  MigrShelfR5601 shelf;
  shelf.setType(0x202C);
  EXPECT_EQ(0x202C, shelf.getType());
  shelf.setDesc(std::string(130, 'd').c_str());
  EXPECT_EQ(127u, std::strlen(shelf.getDesc()));
  EXPECT_EQ(128u, sizeof shelf.Desc_m);
  d_ClassDescription cd = shelf.getClassDescription(&shelf);
  EXPECT_EQ(77u, cd.getMaxNbrObjects());
  EXPECT_EQ(127u, cd.getAttributeDescription(5).attrLength);
}

}  // namespace

namespace {

TEST(RecordKit, SameNamedFieldsCopyWholeValues) {
  KitTestRec from;
  from.set_count(0x12345678);
  from.set_delta(-70000);
  from.set_port(65535);
  from.set_level(-1);
  from.set_flag(200);
  from.set_sign(-5);
  kitSetTextFull(from.label_m, 36, std::string(36, 'L').c_str());
  from.set_wide("wxyz");
  KitTestBase to;
  EXPECT_EQ(7u, kitCopySameNamedFields(from, to));
  EXPECT_EQ(0x12345678u, to.get_count());
  EXPECT_EQ(-70000, to.get_delta());
  EXPECT_EQ(65535u, to.get_port());
  EXPECT_EQ(-1, to.get_level());
  EXPECT_EQ(200u, to.get_flag());
  EXPECT_EQ(-5, to.get_sign());
  EXPECT_EQ(std::string(36, 'L'), to.get_label());
  EXPECT_EQ(0, to.label_m[36]);
  KitTestRec back;
  EXPECT_EQ(7u, kitCopySameNamedFields(to, back));
  EXPECT_STREQ("", back.get_wide());
}

}  // namespace
