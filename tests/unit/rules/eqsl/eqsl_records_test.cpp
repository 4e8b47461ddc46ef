// The voice-equipment record classes: the bounded text setters, the one
// class with initial values, the registered names within the database's limits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "rules/eqsl/EqslRecords.h"

namespace {

TEST(EqslRecords, RegistryKeepsTheTableLimits) {
  ASSERT_EQ(15u, eqslNbrRecordClasses);
  for (std::size_t i = 0; i < eqslNbrRecordClasses; ++i) {
    const KitClass& kc = *eqslRecordClasses[i];
    SCOPED_TRACE(kc.className);
    EXPECT_LE(std::strlen(kc.table), 13u);
    for (std::size_t f = 0; f < kc.nbrFields; ++f) EXPECT_LE(std::strlen(kc.fields[f].field), 7u) << f;
  }
}

// Only the 5.2 IP settings record initial values: IP mode 2 and the empty
// DHCP option, as a new object holds them.
TEST(EqslRecords, OnlyThe52IpSettingsHaveInitialValues) {
  for (std::size_t i = 0; i < eqslNbrRecordClasses; ++i) {
    const KitClass& kc = *eqslRecordClasses[i];
    SCOPED_TRACE(kc.className);
    std::unique_ptr<d_Object> object(kc.make());
    const d_ClassDescription cd = object->getClassDescription(object.get());
    const bool is52 = std::strcmp(kc.className, "MigrEQSL_XLESTbl52V") == 0;
    for (std::uint16_t f = 0; f < cd.getNbrAttributes(); ++f) {
      const T_AttributeDes& a = cd.getAttributeDescription(f);
      const bool initial = std::strcmp(a.attrName, "IPMode") == 0 || std::strcmp(a.attrName, "DhcpOpt") == 0;
      EXPECT_EQ(is52 && initial, a.initValueUsed) << a.attrName;
    }
  }
  MigrEQSL_XLESTbl52V fresh;
  EXPECT_EQ(2, fresh.get_IPMode());
  EXPECT_EQ(std::string(65, '\0'), std::string(fresh.get_DhcpOpt(), 65));
}

// The 4.1 label keeps 36 characters and zeros the rest of its 65 bytes.
TEST(EqslRecords, Node41LabelKeeps36Characters) {
  struct Case {
    std::string text, kept;
  } const cases[] = {
      {std::string(36, 'a'), std::string(36, 'a')},
      {std::string(36, 'b') + "X", std::string(36, 'b')},
      {std::string(64, 'c'), std::string(36, 'c')},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    MigrEQSL_NODETbl41V rec;
    std::memset(const_cast<d_Char*>(rec.get_Userlab()), 'z', 66);
    rec.set_Userlab(c.text.c_str());
    EXPECT_EQ(c.kept + std::string(66 - c.kept.size(), '\0'), std::string(rec.get_Userlab(), 66));
  }
}

// The DHCP option: 64 characters fill the field without a terminator in it;
// a longer text is cut; the empty text zeros all 64 bytes.
TEST(EqslRecords, DhcpOptionFillsAtMost64Bytes) {
  MigrEQSL_XLESTbl52V rec;
  rec.set_DhcpOpt(std::string(64, 'd').c_str());
  EXPECT_EQ(std::string(64, 'd') + '\0', std::string(rec.get_DhcpOpt(), 65));
  rec.set_DhcpOpt(std::string(70, 'e').c_str());
  EXPECT_EQ(std::string(64, 'e') + '\0', std::string(rec.get_DhcpOpt(), 65));
  rec.set_DhcpOpt("");
  EXPECT_EQ(std::string(65, '\0'), std::string(rec.get_DhcpOpt(), 65));
}

// The OAM VLAN is registered as "oVlan" from its own member.
TEST(EqslRecords, OamVlanMemberIsRegisteredAsOVlan) {
  MigrZAVO_OAMTbl34V rec;
  rec.set_oVlan(4093);
  const d_ClassDescription cd = rec.getClassDescription(&rec);
  ASSERT_EQ(1, cd.getNbrAttributes());
  const T_AttributeDes& a = cd.getAttributeDescription(0);
  EXPECT_STREQ("oVlan", a.attrName);
  EXPECT_EQ(4u, a.attrLength);
  d_ULong stored = 0;
  std::memcpy(&stored, reinterpret_cast<const char*>(&rec) + a.offset, sizeof stored);
  EXPECT_EQ(4093u, stored);
  EXPECT_STREQ("ZAVO_OAM", MigrZAVO_OAMTbl34V::kitClass().table);
}

}  // namespace
