#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// One field as registered.
struct Field {
  const char* name;
  T_DMfieldType type;
  std::uint32_t length;
};

// Same names, types and lengths in the same order, from the first field on,
// for the old class's fields; a widened text keeps its name and type and
// takes its new length.
void expectSameLeadingFields(const d_ClassDescription& from, const d_ClassDescription& to, const Field& widened) {
  ASSERT_LE(from.getNbrAttributes(), to.getNbrAttributes());
  for (std::uint16_t f = 0; f < from.getNbrAttributes(); ++f) {
    const T_AttributeDes& a = from.getAttributeDescription(f);
    const T_AttributeDes& b = to.getAttributeDescription(f);
    SCOPED_TRACE(a.attrName);
    EXPECT_STREQ(a.attrName, b.attrName);
    EXPECT_EQ(a.attrType, b.attrType);
    const bool isWidened = widened.name != nullptr && std::strcmp(widened.name, a.attrName) == 0;
    EXPECT_EQ(isWidened ? widened.length : a.attrLength, b.attrLength);
  }
}

// The release tables of the rule set, family by family: the old and the new
// table with their maxima, the bytes of their fields, the fields the new
// layout adds at its end and the text it widens (none: the same fields).
// Every table is on disk, and no field has an init value.
TEST(MgslRecords, ClassesHaveTheirTablesAndSizes) {
  struct Family {
    const KitClass& from;
    const char* fromTable;
    std::uint32_t fromMaximum;
    const KitClass& to;
    const char* toTable;
    std::uint32_t toMaximum;
    std::uint32_t fromBytes;
    std::vector<Field> added;
    Field widened;
  } const families[] = {
      {MigrMGIMGSL33V::kitClass(), "MGIMGSL_33V", 1, MigrMGIMGSLTbl34V::kitClass(), "MGIMGSLTbl34V", 1, 84,
       {{"MgcExt", E_DM_UNSIGNED_CHAR, 1}}, {}},
      {MigrMGIMGSLTbl34V::kitClass(), "MGIMGSLTbl34V", 1, MigrMGIMGSLTbl35V::kitClass(), "MGSL_MGIInfo", 1, 85, {}, {}},
      {MigrMGSLMGITbl34V::kitClass(), "MGSL_Table", 1, MigrMGSLMGITbl35V::kitClass(), "MGSL_MGI", 1, 4, {}, {}},
      {MigrMGSLSGITbl34V::kitClass(), "SGIMGSLTable", 1, MigrMGSLSGITbl35V::kitClass(), "MGSL_SGIInfo", 1, 65, {}, {}},
      {MigrMegacoExtTbl34V::kitClass(), "MegacoExtTbl", 18, MigrMGSLMGIExtTbl35V::kitClass(), "MGSL_MGIExt", 1, 168,
       {}, {}},
      {MigrMGIMGSLTbl35V::kitClass(), "MGSL_MGIInfo", 1, MigrMGIMGSLTbl36V::kitClass(), "MGSL_MGIInfo", 1, 85,
       {{"MGSDscp", E_DM_CHAR, 1}, {"MGSPbit", E_DM_CHAR, 1}, {"MGRDscp", E_DM_CHAR, 1}, {"MGRPbit", E_DM_CHAR, 1}},
       {}},
      {MigrMGSLMGIExtTbl35V::kitClass(), "MGSL_MGIExt", 1, MigrMGSLMGIExtTbl36V::kitClass(), "MGSL_MGIExt", 1, 168,
       {{"MWDly", E_DM_UNSIGNED_LONG, 4}, {"PrvRSP", E_DM_UNSIGNED_LONG, 4}}, {}},
      {MigrMGSLMGIExtTbl36V::kitClass(), "MGSL_MGIExt", 1, MigrMGSLMGIExtTbl37V::kitClass(), "MGSL_MGIExt", 1, 176,
       {{"EvReqID", E_DM_UNSIGNED_SHORT, 2}, {"EvList", E_DM_STRING, 8}}, {}},
      {MigrMGSLMGIExtTbl37V::kitClass(), "MGSL_MGIExt", 1, MigrMGSLMGIExtTbl40V::kitClass(), "MGSL_MGIExt", 1, 186,
       {}, {}},
      {MigrMGIMGSLTbl36V::kitClass(), "MGSL_MGIInfo", 1, MigrMGIMGSLTbl41V::kitClass(), "MGSL_MGIInfo", 1, 89, {},
       {"userLab", E_DM_STRING, 64}},
      {MigrMGSLSGITbl35V::kitClass(), "MGSL_SGIInfo", 1, MigrMGSLSGITbl41V::kitClass(), "MGSL_SGIInfo", 1, 65, {},
       {"SGUlab", E_DM_STRING, 64}},
      {MigrMGIMGSLTbl41V::kitClass(), "MGSL_MGIInfo", 1, MigrMGIMGSLTbl42V::kitClass(), "MGSL_MGIInfo", 1, 117,
       {{"MGMType", E_DM_UNSIGNED_SHORT, 2}, {"MGDName", E_DM_STRING, 255}, {"MGSVCRF", E_DM_UNSIGNED_SHORT, 2},
        {"MGPName", E_DM_STRING, 64}},
       {}},
      {MigrMGIMGSLTbl50V::kitClass(), "MGSL_MGIInfo", 1, MigrMGIMGSLTbl51V::kitClass(), "MGSL_MGIInfo", 1, 454,
       {{"ESAMGC", E_DM_UNSIGNED_CHAR, 1}}, {}},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(std::string(f.from.className) + " -> " + f.to.className);
    const d_ClassDescription from = registered(f.from);
    const d_ClassDescription to = registered(f.to);
    EXPECT_STREQ(f.fromTable, from.getName());
    EXPECT_STREQ(f.toTable, to.getName());
    EXPECT_EQ(f.fromMaximum, from.getMaxNbrObjects());
    EXPECT_EQ(f.toMaximum, to.getMaxNbrObjects());
    EXPECT_EQ(f.fromBytes, fieldBytes(from));
    std::uint32_t toBytes = f.fromBytes;
    for (std::uint16_t a = 0; a < from.getNbrAttributes() && f.widened.name != nullptr; ++a)
      if (std::strcmp(from.getAttributeDescription(a).attrName, f.widened.name) == 0)
        toBytes += f.widened.length - from.getAttributeDescription(a).attrLength;
    for (const Field& added : f.added) toBytes += added.length;
    EXPECT_EQ(toBytes, fieldBytes(to));
    expectSameLeadingFields(from, to, f.widened);
    ASSERT_EQ(from.getNbrAttributes() + f.added.size(), to.getNbrAttributes());
    for (std::size_t a = 0; a < f.added.size(); ++a) {
      const T_AttributeDes& field = to.getAttributeDescription(static_cast<std::uint16_t>(from.getNbrAttributes() + a));
      EXPECT_STREQ(f.added[a].name, field.attrName);
      EXPECT_EQ(f.added[a].type, field.attrType);
      EXPECT_EQ(f.added[a].length, field.attrLength);
    }
    for (const d_ClassDescription* cd : {&from, &to}) {
      EXPECT_EQ(E_DM_DISK, cd->getPersistencyLevel());
      for (std::uint16_t a = 0; a < cd->getNbrAttributes(); ++a)
        EXPECT_FALSE(cd->getAttributeDescription(a).initValueUsed) << cd->getAttributeDescription(a).attrName;
    }
  }
}

// The steps copy every same-named field generically: each such pair of an
// (old, new) class pair must agree in type, and numbers in length.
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
      {MigrMGIMGSLTbl35V::kitClass(), MigrMGIMGSLTbl36V::kitClass(), 19},
      {MigrMGSLMGIExtTbl35V::kitClass(), MigrMGSLMGIExtTbl36V::kitClass(), 18},
      {MigrMGSLMGIExtTbl36V::kitClass(), MigrMGSLMGIExtTbl37V::kitClass(), 20},
      {MigrMGSLMGIExtTbl37V::kitClass(), MigrMGSLMGIExtTbl40V::kitClass(), 22},
      {MigrMGIMGSLTbl36V::kitClass(), MigrMGIMGSLTbl41V::kitClass(), 23},
      {MigrMGSLSGITbl35V::kitClass(), MigrMGSLSGITbl41V::kitClass(), 12},
      {MigrMGIMGSLTbl41V::kitClass(), MigrMGIMGSLTbl42V::kitClass(), 23},
      {MigrMGSLMGIExtTbl37V::kitClass(), MigrMGSLMGIExtTbl42V::kitClass(), 22},
      {MigrMGIMGSLTbl42V::kitClass(), MigrMGIMGSLTbl43V::kitClass(), 27},
      {MigrMGSLSGITbl41V::kitClass(), MigrMGSLSGITbl43V::kitClass(), 12},
      {MigrMGIMGSLTbl43V::kitClass(), MigrMGIMGSLTbl44V::kitClass(), 30},
      {MigrMGSLSGITbl43V::kitClass(), MigrMGSLSGITbl44V::kitClass(), 15},
      {MigrMGIMGSLTbl44V::kitClass(), MigrMGIMGSLTbl50V::kitClass(), 30},
      {MigrMGSLSGITbl44V::kitClass(), MigrMGSLSGITbl50V::kitClass(), 15},
      {MigrMGIMGSLTbl50V::kitClass(), MigrMGIMGSLTbl51V::kitClass(), 33},
      {MigrMGSLMGIExtTbl42V::kitClass(), MigrMGSLMGIExtTbl51V::kitClass(), 34},
      {MigrMGSLMGIExtTbl51V::kitClass(), MigrMGSLMGIExtTbl52V::kitClass(), 34},
      {MigrMGSLMGIExtTbl52V::kitClass(), MigrMGSLMGIExtTbl53V::kitClass(), 36},
      {MigrMGSLMGIExtTbl53V::kitClass(), MigrMGSLMGIExtTbl54V::kitClass(), 35},
      {MigrMGIMGSLTbl51V::kitClass(), MigrMGIMGSLTbl54V::kitClass(), 34},
      {MigrMGIMGSLTbl54V::kitClass(), MigrMGIMGSLTbl55V::kitClass(), 35},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::string(p.from.className) + " -> " + p.to.className);
    std::size_t shared = 0;
    for (std::size_t i = 0; i < p.from.nbrFields; ++i)
      for (std::size_t j = 0; j < p.to.nbrFields; ++j) {
        if (std::strcmp(p.from.fields[i].field, p.to.fields[j].field) != 0) continue;
        ++shared;
        EXPECT_EQ(p.from.fields[i].type, p.to.fields[j].type) << p.from.fields[i].field;
        if (p.to.fields[j].type != E_DM_STRING) {
          EXPECT_EQ(p.from.fields[i].length, p.to.fields[j].length) << p.from.fields[i].field;
        }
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

// The MEGACO extension texts: 3.7 keeps a terminator in the field, 4.0 the
// full width; the event list is 8 bytes whatever text it is given.
TEST(MgslRecords, ExtensionTextSetters) {
  const std::string full(48, 'p');
  MigrMGSLMGIExtTbl37V r37;
  MigrMGSLMGIExtTbl40V r40;
  r37.set_PtFmtS(full.c_str());
  r40.set_PtFmtS(full.c_str());
  EXPECT_EQ(full.substr(0, 47), r37.get_PtFmtS());
  EXPECT_EQ(full, r40.get_PtFmtS());
  r37.set_EvList("ab");
  EXPECT_EQ(std::string("ab\0\0\0\0\0\0\0", 9), std::string(r37.get_EvList(), 9));
  r40.set_EvList("abcdefghij");
  EXPECT_EQ(std::string("abcdefgh\0", 9), std::string(r40.get_EvList(), 9));
}

// The layouts from 4.3 on: the interface names fill their fields, the
// signalling label keeps a terminator, the extension texts of 5.1 too; the
// ephemeral prefix is a text of up to 10 characters, zero-padded.
TEST(MgslRecords, TextSettersFrom43On) {
  const std::string seventy(70, 'l');
  const std::string wide(300, 'd');
  MigrMGIMGSLTbl43V mgi;
  mgi.set_userLab(seventy.c_str());
  mgi.set_MGDName(wide.c_str());
  mgi.set_MGPName(seventy.c_str());
  EXPECT_EQ(seventy.substr(0, 64), mgi.get_userLab());
  EXPECT_EQ(wide.substr(0, 255), mgi.get_MGDName());
  EXPECT_EQ(seventy.substr(0, 64), mgi.get_MGPName());
  MigrMGIMGSLTbl51V mgi51;
  mgi51.set_userLab(seventy.c_str());
  EXPECT_EQ(seventy.substr(0, 64), mgi51.get_userLab());
  MigrMGSLSGITbl43V sgi;
  const std::string twenty(20, 's');
  sgi.set_SGUlab(twenty.c_str());
  EXPECT_EQ(twenty + std::string(1, '\0'), std::string(sgi.get_SGUlab(), 21));
  sgi.set_SGUlab(seventy.c_str());
  EXPECT_EQ(seventy.substr(0, 63), sgi.get_SGUlab());
  MigrMGSLMGIExtTbl51V ext;
  ext.set_PtFmtS(std::string(80, 'p').c_str());
  ext.set_IdSuf1("abcdefgh");
  EXPECT_EQ(std::string(71, 'p'), ext.get_PtFmtS());
  EXPECT_STREQ("abcdefg", ext.get_IdSuf1());
  const struct {
    const char* text;
    std::string stored;
  } prefixes[] = {
      {"E", std::string("E") + std::string(9, '\0')},
      {"ABCDEFGHIJKL", "ABCDEFGHIJ"},
      {"ABCDEFGHIJ", "ABCDEFGHIJ"},
  };
  for (const auto& p : prefixes) {
    SCOPED_TRACE(p.text);
    MigrMGSLMGIExtTbl42V r;
    r.set_EphTmPr(p.text);
    EXPECT_EQ(p.stored, std::string(r.get_EphTmPr(), 10));
    r.set_EvList("E");
    EXPECT_EQ(std::string("E") + std::string(7, '\0'), std::string(r.get_EvList(), 8));
  }
}

// The extension record's initial values: the release type and the voice
// fields at 4.2, at 5.1 also the time format type and the pattern "AL".
TEST(MgslRecords, ExtensionRecordsStartWithTheirDefaults) {
  MigrMGSLMGIExtTbl42V r42;
  MigrMGSLMGIExtTbl51V r51;
  EXPECT_EQ(0u, r42.get_TmFmtTp());
  EXPECT_STREQ("", r42.get_PtFmtS());
  EXPECT_EQ(2u, r51.get_TmFmtTp());
  EXPECT_EQ(std::string("AL") + std::string(71, '\0'), std::string(r51.get_PtFmtS(), 73));
  auto expectVoice = [](const auto& r) {
    EXPECT_EQ(1u, r.get_RlsType());
    EXPECT_EQ(96u, r.get_PldType());
    EXPECT_EQ(1u, r.get_Process());
    EXPECT_EQ(10u, r.get_StTimer());
    EXPECT_EQ(20u, r.get_LTimer());
    EXPECT_EQ(5u, r.get_STimer());
    EXPECT_EQ(50u, r.get_MinDaJB());
    EXPECT_EQ(50u, r.get_IntDaJB());
    EXPECT_EQ(50u, r.get_MaxDaJB());
    EXPECT_EQ(std::string(11, '\0'), std::string(r.get_EphTmPr(), 11));
    EXPECT_EQ(65536u, r.get_EphTmMn());
    EXPECT_EQ(72366u, r.get_EphTmMx());
  };
  expectVoice(r42);
  expectVoice(r51);
}

// A same-named copy keeps a text that fills its field and every byte of an
// event list.
TEST(MgslRecords, SameNamedCopyKeepsFullTextsAndEventBytes) {
  MigrMGSLMGIExtTbl37V from;
  const std::string full(48, 'p');
  std::memcpy(from.PtFmtS_m, full.data(), full.size());
  const char events[8] = {'a', 0, 'b', 0, 0, 0, 0, 'c'};
  std::memcpy(from.EvList_m, events, sizeof events);
  MigrMGSLMGIExtTbl40V to;
  EXPECT_EQ(22u, kitCopySameNamedFields(from, to, &MigrMGSLMGIExtTbl40V::kitClass()));
  EXPECT_EQ(full, to.get_PtFmtS());
  EXPECT_EQ(std::string(events, 8), std::string(to.get_EvList(), 8));
  MigrMGIMGSLTbl36V mgi;
  std::memcpy(mgi.userLab_m, std::string(36, 'u').data(), 36);
  MigrMGIMGSLTbl41V wide;
  kitCopySameNamedFields(mgi, wide, &MigrMGIMGSLTbl41V::kitClass());
  EXPECT_EQ(std::string(36, 'u'), wide.get_userLab());
}

// The layouts from 5.2 on: 5.4 widens the interface names by a byte that
// stays zero, 5.5 returns to full-width names; the DHCP option is at most 64
// characters, zero-padded; the new fields start at their defaults.
TEST(MgslRecords, TextSettersFrom52On) {
  const std::string seventy(70, 'l');
  const std::string wide(300, 'd');
  MigrMGIMGSLTbl54V mgi54;
  mgi54.set_MGDName(wide.c_str());
  mgi54.set_MGPName(seventy.c_str());
  mgi54.set_userLab(seventy.c_str());
  EXPECT_EQ(wide.substr(0, 255) + std::string(1, '\0'), std::string(mgi54.get_MGDName(), 256));
  EXPECT_EQ(seventy.substr(0, 64) + std::string(1, '\0'), std::string(mgi54.get_MGPName(), 65));
  EXPECT_EQ(seventy.substr(0, 64), mgi54.get_userLab());
  EXPECT_EQ(2u, mgi54.get_IPMode());
  MigrMGIMGSLTbl55V mgi55;
  mgi55.set_MGDName(wide.c_str());
  mgi55.set_MGPName(seventy.c_str());
  mgi55.set_userLab(seventy.c_str());
  EXPECT_EQ(wide.substr(0, 255), mgi55.get_MGDName());
  EXPECT_EQ(seventy.substr(0, 64), mgi55.get_MGPName());
  EXPECT_EQ(seventy.substr(0, 64), mgi55.get_userLab());
  EXPECT_EQ(2u, mgi55.get_IPMode());
  MigrMGSLMGIExtTbl52V ext52;
  EXPECT_EQ(2u, ext52.get_IPMode());
  EXPECT_EQ(std::string(65, '\0'), std::string(ext52.get_DhcpOpt(), 65));
  EXPECT_STREQ("AL", ext52.get_PtFmtS());
  ext52.set_DhcpOpt(seventy.c_str());
  EXPECT_EQ(seventy.substr(0, 64), ext52.get_DhcpOpt());
  ext52.set_DhcpOpt("opt");
  EXPECT_EQ(std::string("opt") + std::string(62, '\0'), std::string(ext52.get_DhcpOpt(), 65));
  MigrMGSLMGIExtTbl54V ext54;
  ext54.set_PtFmtS(std::string(80, 'p').c_str());
  EXPECT_EQ(std::string(71, 'p'), ext54.get_PtFmtS());
  ext54.set_DhcpOpt(seventy.c_str());
  EXPECT_EQ(seventy.substr(0, 64), ext54.get_DhcpOpt());
}

// The names through the same-named copies of 5.3.01 to 5.4 and 5.4 to 5.5:
// a full 255-character domain name arrives whole at 5.4; a 256-character
// 5.4 name arrives at 5.5 as 255, a 65-character profile name as 64.
TEST(MgslRecords, NamesThroughTheCopiesTo55) {
  MigrMGIMGSLTbl51V mgi51;
  std::memcpy(mgi51.MGDName_m, std::string(255, 'd').data(), 255);
  MigrMGIMGSLTbl54V mgi54;
  kitCopySameNamedFields(mgi51, mgi54, &MigrMGIMGSLTbl54V::kitClass());
  EXPECT_EQ(std::string(255, 'd'), mgi54.get_MGDName());
  std::memcpy(mgi54.MGDName_m, std::string(256, 'n').data(), 256);
  std::memcpy(mgi54.MGPName_m, std::string(65, 'p').data(), 65);
  MigrMGIMGSLTbl55V mgi55;
  kitCopySameNamedFields(mgi54, mgi55, &MigrMGIMGSLTbl55V::kitClass());
  EXPECT_EQ(std::string(255, 'n'), mgi55.get_MGDName());
  EXPECT_EQ(std::string(64, 'p'), mgi55.get_MGPName());
}

}  // namespace
