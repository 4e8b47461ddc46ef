#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "rules/mgsl/MgslRecords.h"

namespace {

// Limits every table of the rule set keeps: the names fit the table files'
// headers and no table outgrows a record identity's slot range.
TEST(MgslRecords, RegistryKeepsTheTableLimits) {
  for (std::size_t i = 0; i < mgslNbrRecordClasses; ++i) {
    const KitClass& kc = *mgslRecordClasses[i];
    SCOPED_TRACE(kc.className);
    EXPECT_LE(std::strlen(kc.table), 13u);
    EXPECT_LE(kc.maxObjects, 512u);
    EXPECT_GE(kc.maxObjects, 1u);
    for (std::size_t f = 0; f < kc.nbrFields; ++f) EXPECT_LE(std::strlen(kc.fields[f].field), 7u) << f;
  }
}

// What the database registers for a class: its description as a new object
// gives it.
d_ClassDescription registered(const KitClass& kc) {
  std::unique_ptr<d_Object> object(kc.make());
  return object->getClassDescription(object.get());
}

std::uint32_t fieldBytes(const d_ClassDescription& cd) {
  std::uint32_t sum = 0;
  for (std::uint16_t f = 0; f < cd.getNbrAttributes(); ++f) sum += cd.getAttributeDescription(f).attrLength;
  return sum;
}

// Same names, types and lengths in the same order, from the first field on,
// for the old class's fields.
void expectSameLeadingFields(const d_ClassDescription& from, const d_ClassDescription& to) {
  ASSERT_LE(from.getNbrAttributes(), to.getNbrAttributes());
  for (std::uint16_t f = 0; f < from.getNbrAttributes(); ++f) {
    const T_AttributeDes& a = from.getAttributeDescription(f);
    const T_AttributeDes& b = to.getAttributeDescription(f);
    SCOPED_TRACE(a.attrName);
    EXPECT_STREQ(a.attrName, b.attrName);
    EXPECT_EQ(a.attrType, b.attrType);
    EXPECT_EQ(a.attrLength, b.attrLength);
  }
}

// The release tables of the rule set, family by family: the old and the new
// table with their maxima, the bytes of their fields, and the one field the
// new layout adds (null: the same fields). Every table is on disk, and no
// field has an init value.
TEST(MgslRecords, ClassesHaveTheirTablesAndSizes) {
  struct Family {
    const KitClass& from;
    const char* fromTable;
    std::uint32_t fromMaximum;
    const KitClass& to;
    const char* toTable;
    std::uint32_t toMaximum;
    std::uint32_t fromBytes;
    const char* added;  // with its type and length
    T_DMfieldType addedType;
    std::uint32_t addedLength;
  } const families[] = {
      {MigrMGIMGSL33V::kitClass(), "MGIMGSL_33V", 1, MigrMGIMGSLTbl34V::kitClass(), "MGIMGSLTbl34V", 1, 84, "MgcExt",
       E_DM_UNSIGNED_CHAR, 1},
      {MigrMGIMGSLTbl34V::kitClass(), "MGIMGSLTbl34V", 1, MigrMGIMGSLTbl35V::kitClass(), "MGSL_MGIInfo", 1, 85, nullptr,
       E_DM_UNSIGNED_CHAR, 0},
      {MigrMGSLMGITbl34V::kitClass(), "MGSL_Table", 1, MigrMGSLMGITbl35V::kitClass(), "MGSL_MGI", 1, 4, nullptr,
       E_DM_UNSIGNED_CHAR, 0},
      {MigrMGSLSGITbl34V::kitClass(), "SGIMGSLTable", 1, MigrMGSLSGITbl35V::kitClass(), "MGSL_SGIInfo", 1, 65, nullptr,
       E_DM_UNSIGNED_CHAR, 0},
      {MigrMegacoExtTbl34V::kitClass(), "MegacoExtTbl", 18, MigrMGSLMGIExtTbl35V::kitClass(), "MGSL_MGIExt", 1, 168,
       nullptr, E_DM_UNSIGNED_CHAR, 0},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(std::string(f.fromTable) + " -> " + f.toTable);
    const d_ClassDescription from = registered(f.from);
    const d_ClassDescription to = registered(f.to);
    EXPECT_STREQ(f.fromTable, from.getName());
    EXPECT_STREQ(f.toTable, to.getName());
    EXPECT_EQ(f.fromMaximum, from.getMaxNbrObjects());
    EXPECT_EQ(f.toMaximum, to.getMaxNbrObjects());
    EXPECT_EQ(f.fromBytes, fieldBytes(from));
    EXPECT_EQ(f.fromBytes + f.addedLength, fieldBytes(to));
    expectSameLeadingFields(from, to);
    EXPECT_EQ(from.getNbrAttributes() + (f.added != nullptr ? 1 : 0), to.getNbrAttributes());
    if (f.added != nullptr) {
      const T_AttributeDes& last = to.getAttributeDescription(static_cast<std::uint16_t>(to.getNbrAttributes() - 1));
      EXPECT_STREQ(f.added, last.attrName);
      EXPECT_EQ(f.addedType, last.attrType);
      EXPECT_EQ(f.addedLength, last.attrLength);
    }
    for (const d_ClassDescription* cd : {&from, &to}) {
      EXPECT_EQ(E_DM_DISK, cd->getPersistencyLevel());
      for (std::uint16_t a = 0; a < cd->getNbrAttributes(); ++a)
        EXPECT_FALSE(cd->getAttributeDescription(a).initValueUsed) << cd->getAttributeDescription(a).attrName;
    }
  }
}

// The steps copy every same-named field generically: each such pair of an
// (old, new) class pair must agree in type and length.
TEST(MgslRecords, SameNamedFieldsOfEachStepPairAgree) {
  struct Pair {
    const KitClass& from;
    const KitClass& to;
    std::size_t shared;
  } const pairs[] = {
      {MigrMGIMGSL33V::kitClass(), MigrMGIMGSLTbl34V::kitClass(), 18},
      {MigrMGIMGSLTbl34V::kitClass(), MigrMGIMGSLTbl35V::kitClass(), 19},
      {MigrMGSLMGITbl34V::kitClass(), MigrMGSLMGITbl35V::kitClass(), 1},
      {MigrMGSLSGITbl34V::kitClass(), MigrMGSLSGITbl35V::kitClass(), 12},
      {MigrMegacoExtTbl34V::kitClass(), MigrMGSLMGIExtTbl35V::kitClass(), 18},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::string(p.from.className) + " -> " + p.to.className);
    std::size_t shared = 0;
    for (std::size_t i = 0; i < p.from.nbrFields; ++i)
      for (std::size_t j = 0; j < p.to.nbrFields; ++j) {
        if (std::strcmp(p.from.fields[i].field, p.to.fields[j].field) != 0) continue;
        ++shared;
        EXPECT_EQ(p.from.fields[i].type, p.to.fields[j].type) << p.from.fields[i].field;
        EXPECT_EQ(p.from.fields[i].length, p.to.fields[j].length) << p.from.fields[i].field;
      }
    EXPECT_EQ(p.shared, shared);
  }
}

TEST(MgslRecords, SgiAccessorsFollowTheMemberNames) {
  MigrMGSLSGITbl35V sgi;
  sgi.set_priConf(1);
  sgi.set_secConf(2);
  EXPECT_EQ(1u, sgi.get_priConf());
  EXPECT_EQ(2u, sgi.get_secConf());
  EXPECT_STREQ("priConf", MigrMGSLSGITbl35V::kitClass().fields[10].member);
  EXPECT_STREQ("PriConf", MigrMGSLSGITbl35V::kitClass().fields[10].field);
}

}  // namespace
