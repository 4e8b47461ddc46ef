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

struct LayoutCase {
  const KitClass& kc;
  const char* table;
  std::uint32_t maximum;
  std::size_t nbrFields;
  std::uint32_t fieldBytes;
};

std::uint32_t fieldBytes(const KitClass& kc) {
  std::uint32_t sum = 0;
  for (std::size_t f = 0; f < kc.nbrFields; ++f) sum += kc.fields[f].length;
  return sum;
}

TEST(MgslRecords, ClassesHaveTheirTablesAndSizes) {
  const LayoutCase cases[] = {
      {MigrMGIMGSL33V::kitClass(), "MGIMGSL_33V", 1, 18, 84},
      {MigrMGIMGSLTbl34V::kitClass(), "MGIMGSLTbl34V", 1, 19, 85},
      {MigrMGIMGSLTbl35V::kitClass(), "MGSL_MGIInfo", 1, 19, 85},
      {MigrMGSLMGITbl34V::kitClass(), "MGSL_Table", 1, 1, 4},
      {MigrMGSLMGITbl35V::kitClass(), "MGSL_MGI", 1, 1, 4},
      {MigrMGSLSGITbl34V::kitClass(), "SGIMGSLTable", 1, 12, 65},
      {MigrMGSLSGITbl35V::kitClass(), "MGSL_SGIInfo", 1, 12, 65},
      {MigrMegacoExtTbl34V::kitClass(), "MegacoExtTbl", 18, 18, 168},
      {MigrMGSLMGIExtTbl35V::kitClass(), "MGSL_MGIExt", 1, 18, 168},
  };
  ASSERT_EQ(sizeof cases / sizeof cases[0], mgslNbrRecordClasses);
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.kc.className);
    EXPECT_STREQ(c.table, c.kc.table);
    EXPECT_EQ(c.maximum, c.kc.maxObjects);
    EXPECT_EQ(c.nbrFields, c.kc.nbrFields);
    EXPECT_EQ(c.fieldBytes, fieldBytes(c.kc));
    std::unique_ptr<d_Object> object(c.kc.make());
    d_ClassDescription cd = object->getClassDescription(object.get());
    EXPECT_STREQ(c.table, cd.getName());
    EXPECT_EQ(E_DM_DISK, cd.getPersistencyLevel());
    EXPECT_EQ(c.nbrFields, cd.getNbrAttributes());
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
