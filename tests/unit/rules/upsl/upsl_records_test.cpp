// The user-port layouts as the release tables give them, and the text
// setters' bounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rules/upsl/UpslRecords.h"

namespace {

// "field TYPE length" per field, " i" and the value for an initial flag
// (a text's initial value is its constructor default, not shown).
std::string layoutOf(const KitClass& kc) {
  // The object is made through the class's make() only to reach its class description; unique_ptr
  // deletes it on return.
  std::unique_ptr<d_Object> object(kc.make());
  const d_ClassDescription cd = object->getClassDescription(object.get());
  auto typeName = [](T_DMfieldType type) -> std::string {
    switch (type) {
      case E_DM_UNSIGNED_LONG: return "UL";
      case E_DM_LONG: return "L";
      case E_DM_UNSIGNED_SHORT: return "US";
      case E_DM_SHORT: return "SH";
      case E_DM_UNSIGNED_CHAR: return "UC";
      case E_DM_CHAR: return "CH";
      case E_DM_STRING: return "S";
      default: return "?";
    }
  };
  // The text starts with the class name, the maximum number of objects and the persistency, e.g.
  // "UPSL_UP 5000 disk:".
  std::string text = std::string(cd.getName()) + " " + std::to_string(cd.getMaxNbrObjects()) +
                     (cd.getPersistencyLevel() == E_DM_DISK ? " disk:" : " other:");
  for (std::uint16_t i = 0; i < cd.getNbrAttributes(); ++i) {
    const T_AttributeDes& a = cd.getAttributeDescription(i);
    // Each attribute adds its name, type code and length in description order, the first after a
    // space and the rest after commas, e.g. " portId UL4,v5Addr US2".
    text += std::string(i == 0 ? " " : ",") + a.attrName + " " + typeName(a.attrType) + std::to_string(a.attrLength);
    // A set init flag adds " i" for a text, whose initial value the description does not hold, and
    // " i" plus the value for a number, giving "svAtMgc UC1 i1".
    if (a.initValueUsed) text += a.attrType == E_DM_STRING ? " i" : " i" + std::to_string(a.initValue);
  }
  return text;
}

// Each later layout extends the one before it. 3.6 adds the two Pt fields, 4.3 adds clipMod,
// meter, DN and the gains, 4.5 adds isdnCdc, and 5.2 adds svAtMgc with initial value 1.
const std::string port34 =
    "portId UL4,v5Addr US2,v5ItfNr UC1,adSt UC1,upType US2,ipAddr UL4,udpPort US2,electCh UC1,l1Act UC1,"
    "pktSw UC1,imp UC1,reserv1 CH1,reserv2 CH1";
const std::string port36 = port34 + ",PtDscp CH1,PtPbit CH1";
const std::string port43 = port36 + ",clipMod US2,meter US2,DN S17,rxGain SH2,txGain SH2";
const std::string port45 = port43 + ",isdnCdc UC1";
const std::string port52 = port45 + ",svAtMgc UC1 i1";

// The rows are in the order upslRecordClasses publishes them. Several releases share a layout,
// such as 4.5 and 5.1.
TEST(UpslRecords, LayoutsAreTheReleaseTables) {
  const struct {
    const KitClass& kc;
    std::string layout;
  } golden[] = {
      {MigrUP_UPSL33VTbl34V::kitClass(), "UP_UPSL33V 5000 disk: " + port34},
      {MigrUPSL_UPTbl35V::kitClass(), "UPSL_UP 5000 disk: " + port34},
      {MigrUPSL_UPTbl36V::kitClass(), "UPSL_UP 5000 disk: " + port36},
      {MigrUPSL_UPTbl40V::kitClass(), "UPSL_UP 5000 disk: " + port36},
      {MigrUPSL_UPTbl42V::kitClass(), "UPSL_UP 5000 disk: " + port36 + ",clipMod US2 i1"},
      {MigrUPSL_UPTbl43V::kitClass(), "UPSL_UP 5000 disk: " + port43},
      {MigrUPSL_UPTbl45V::kitClass(), "UPSL_UP 5000 disk: " + port45},
      {MigrUPSL_UPTbl51V::kitClass(), "UPSL_UP 5000 disk: " + port45},
      {MigrUPSL_UPTbl52V::kitClass(), "UPSL_UP 5000 disk: " + port52},
      {MigrUPSL_UPTbl53V::kitClass(), "UPSL_UP 5000 disk: " + port52},
      {MigrUPSL_UPTbl5701V::kitClass(), "UPSL_UP 5000 disk: " + port52 + ",ReSrv S32 i"},
      {MigrupTCATable50V::kitClass(), "upTCATable 5000 disk: portId UL4,tcaEn CH1,lossThd UC1,jittThd L4,dlyThd L4"},
      {MigrUPSL_SLUpTbl56V::kitClass(),
       "SLUpTbl 2500 disk: portId UL4,termId US2,adminSt UC1 i1,dirNum S16 i,svAtMgc UC1 i1"},
      {MigrUPSL_upLITbl56V::kitClass(), "upLITable 50 disk: portId UL4,LIState UC1 i2,LIsPort US2,LIdIp UL4,LIdPort US2"},
  };
  // The number of rows must equal the number of published classes, so a class added without a row
  // fails here.
  ASSERT_EQ(sizeof golden / sizeof golden[0], upslNbrRecordClasses);
  for (std::size_t i = 0; i < upslNbrRecordClasses; ++i) {
    SCOPED_TRACE(golden[i].kc.className);
    // Compares addresses, so each row must name the very KitClass object published at that index.
    EXPECT_EQ(upslRecordClasses[i], &golden[i].kc) << "published in release order";
    EXPECT_EQ(golden[i].layout, layoutOf(golden[i].kc));
  }
}

TEST(UpslRecords, ConstructorDefaults) {
  // 4.2's clipMod defaults to 1, as its init flag says, while 4.3's gains default to 0 with no
  // init flag in its layout.
  EXPECT_EQ(1, MigrUPSL_UPTbl42V().get_clipMod());
  const MigrUPSL_UPTbl43V port43;
  EXPECT_EQ(0, port43.get_rxGain());
  EXPECT_EQ(0, port43.get_txGain());
  EXPECT_EQ(1, MigrUPSL_UPTbl52V().get_svAtMgc());
  const MigrupTCATable50V alerts;
  EXPECT_EQ(2, alerts.get_tcaEn());
  EXPECT_EQ(1, alerts.get_lossThd());
  EXPECT_EQ(60, alerts.get_jittThd());
  EXPECT_EQ(400, alerts.get_dlyThd());
}

// The DN setters keep 17 characters up to 5.1 and 16 from 5.2 on, ReSrv 32;
// the byte behind the field stays 0.
TEST(UpslRecords, TextSettersKeepTheirWidth) {
  // d17 exactly fills the DN up to 5.1, d20 overruns every DN, and r40 overruns ReSrv.
  const std::string d17(17, '7'), d20(20, '2'), r40(40, 'r');
  MigrUPSL_UPTbl43V port43;
  // set_DN() with no argument leaves the DN empty.
  port43.set_DN();
  EXPECT_EQ("", std::string(port43.get_DN()));
  MigrUPSL_UPTbl45V port45;
  port45.set_DN(d17.c_str());
  EXPECT_EQ(d17, std::string(port45.get_DN()));
  port45.set_DN(d20.c_str());
  EXPECT_EQ(d20.substr(0, 17), std::string(port45.get_DN()));
  // The byte right after the 17 kept characters is 0, so the text stays terminated.
  EXPECT_EQ(0, port45.get_DN()[17]);
  MigrUPSL_UPTbl51V port51;
  port51.set_DN(d20.c_str());
  EXPECT_EQ(17u, std::string(port51.get_DN()).size());
  MigrUPSL_UPTbl52V port52;
  port52.set_DN(d20.c_str());
  // From 5.2 on, the same 20 characters keep only 16.
  EXPECT_EQ(d20.substr(0, 16), std::string(port52.get_DN()));
  EXPECT_EQ(0, port52.get_DN()[16]);
  MigrUPSL_UPTbl5701V port5701;
  port5701.set_DN(d17.c_str());
  EXPECT_EQ(16u, std::string(port5701.get_DN()).size());
  port5701.set_ReSrv(r40.c_str());
  EXPECT_EQ(r40.substr(0, 32), std::string(port5701.get_ReSrv()));
  EXPECT_EQ(0, port5701.get_ReSrv()[32]);
  // An empty ReSrv replaces the 32 characters set before.
  port5701.set_ReSrv("");
  EXPECT_EQ("", std::string(port5701.get_ReSrv()));
}

}  // namespace
