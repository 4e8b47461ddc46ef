// Each class creates its table with the header the node's tables carry, and
// the fixture library writes the very same file for the class.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "datamngt/core/TableFileFormat.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"
#include "rules/mgsl/MgslRecords.h"
#include "unit/rules/rules_test_support.h"

namespace {

class MgslLayout : public rt::RulesTest {};

// Each row gives a class, the table name its header must carry and three expected header numbers.
// The first number matches the maximum object count the records test registers, and it is 18 only
// for MegacoExtTbl. Many versions share MGSL_MGIInfo, MGSL_MGIExt or MGSL_SGIInfo, so only the
// numbers can tell their headers apart. Some rows, such as 4.3 and 4.4 at 456 and 1072, are
// identical.
TEST_F(MgslLayout, EveryClassCreatesItsTableHeader) {
  const rt::HeaderCase cases[] = {
      {"MigrMGIMGSL33V", "MGIMGSL_33V", 1, 92, 688, rt::ownTableFile<MigrMGIMGSL33V>},
      {"MigrMGIMGSLTbl34V", "MGIMGSLTbl34V", 1, 96, 720, rt::ownTableFile<MigrMGIMGSLTbl34V>},
      {"MigrMGIMGSLTbl35V", "MGSL_MGIInfo", 1, 96, 720, rt::ownTableFile<MigrMGIMGSLTbl35V>},
      {"MigrMGSLMGITbl34V", "MGSL_Table", 1, 12, 144, rt::ownTableFile<MigrMGSLMGITbl34V>},
      {"MigrMGSLMGITbl35V", "MGSL_MGI", 1, 12, 144, rt::ownTableFile<MigrMGSLMGITbl35V>},
      {"MigrMGSLSGITbl34V", "SGIMGSLTable", 1, 76, 496, rt::ownTableFile<MigrMGSLSGITbl34V>},
      {"MigrMGSLSGITbl35V", "MGSL_SGIInfo", 1, 76, 496, rt::ownTableFile<MigrMGSLSGITbl35V>},
      {"MigrMegacoExtTbl34V", "MegacoExtTbl", 18, 176, 688, rt::ownTableFile<MigrMegacoExtTbl34V>},
      {"MigrMGSLMGIExtTbl35V", "MGSL_MGIExt", 1, 176, 688, rt::ownTableFile<MigrMGSLMGIExtTbl35V>},
      {"MigrMGIMGSLTbl36V", "MGSL_MGIInfo", 1, 100, 848, rt::ownTableFile<MigrMGIMGSLTbl36V>},
      {"MigrMGIMGSLTbl41V", "MGSL_MGIInfo", 1, 128, 848, rt::ownTableFile<MigrMGIMGSLTbl41V>},
      {"MigrMGSLSGITbl41V", "MGSL_SGIInfo", 1, 104, 496, rt::ownTableFile<MigrMGSLSGITbl41V>},
      {"MigrMGSLMGIExtTbl36V", "MGSL_MGIExt", 1, 184, 752, rt::ownTableFile<MigrMGSLMGIExtTbl36V>},
      {"MigrMGSLMGIExtTbl37V", "MGSL_MGIExt", 1, 196, 816, rt::ownTableFile<MigrMGSLMGIExtTbl37V>},
      {"MigrMGSLMGIExtTbl40V", "MGSL_MGIExt", 1, 196, 816, rt::ownTableFile<MigrMGSLMGIExtTbl40V>},
      {"MigrMGIMGSLTbl42V", "MGSL_MGIInfo", 1, 452, 976, rt::ownTableFile<MigrMGIMGSLTbl42V>},
      {"MigrMGIMGSLTbl43V", "MGSL_MGIInfo", 1, 456, 1072, rt::ownTableFile<MigrMGIMGSLTbl43V>},
      {"MigrMGIMGSLTbl44V", "MGSL_MGIInfo", 1, 456, 1072, rt::ownTableFile<MigrMGIMGSLTbl44V>},
      {"MigrMGIMGSLTbl50V", "MGSL_MGIInfo", 1, 464, 1168, rt::ownTableFile<MigrMGIMGSLTbl50V>},
      {"MigrMGIMGSLTbl51V", "MGSL_MGIInfo", 1, 464, 1200, rt::ownTableFile<MigrMGIMGSLTbl51V>},
      {"MigrMGSLSGITbl43V", "MGSL_SGIInfo", 1, 108, 592, rt::ownTableFile<MigrMGSLSGITbl43V>},
      {"MigrMGSLSGITbl44V", "MGSL_SGIInfo", 1, 108, 592, rt::ownTableFile<MigrMGSLSGITbl44V>},
      {"MigrMGSLSGITbl50V", "MGSL_SGIInfo", 1, 116, 688, rt::ownTableFile<MigrMGSLSGITbl50V>},
      {"MigrMGSLMGIExtTbl42V", "MGSL_MGIExt", 1, 280, 1200, rt::ownTableFile<MigrMGSLMGIExtTbl42V>},
      {"MigrMGSLMGIExtTbl51V", "MGSL_MGIExt", 1, 280, 1200, rt::ownTableFile<MigrMGSLMGIExtTbl51V>},
      {"MigrMGSLMGIExtTbl52V", "MGSL_MGIExt", 1, 348, 1264, rt::ownTableFile<MigrMGSLMGIExtTbl52V>},
      {"MigrMGSLMGIExtTbl53V", "MGSL_MGIExt", 1, 348, 1264, rt::ownTableFile<MigrMGSLMGIExtTbl53V>},
      {"MigrMGSLMGIExtTbl54V", "MGSL_MGIExt", 1, 344, 1232, rt::ownTableFile<MigrMGSLMGIExtTbl54V>},
      {"MigrMGIMGSLTbl54V", "MGSL_MGIInfo", 1, 472, 1232, rt::ownTableFile<MigrMGIMGSLTbl54V>},
      {"MigrMGIMGSLTbl55V", "MGSL_MGIInfo", 1, 468, 1232, rt::ownTableFile<MigrMGIMGSLTbl55V>},
  };
  // Every row is checked against the table file that its own rt::ownTableFile instantiation
  // writes.
  rt::expectTableHeaders(cases);
}

// The 3.7 and 4.0 classes register the same fields: each reads the other's
// table as its own layout, where the 3.6 one sees a different layout.
TEST_F(MgslLayout, ExtensionLayoutsOf37And40AreOne) {
  // An empty returned string means the container was built. ASSERT stops the test here, so no
  // database is opened on a container that failed.
  ASSERT_EQ("", rt::makeContainer("table MigrMGSLMGIExtTbl37V\n", "c37"));
  ASSERT_EQ("", rt::makeContainer("table MigrMGSLMGIExtTbl40V\n", "c40"));
  // Both containers hold a table named MGSL_MGIExt, so the 3.6 class also finds a table in each.
  // Its diff flag is what tells the layouts apart.
  for (const char* name : {"c37", "c40"}) {
    SCOPED_TRACE(name);
    d_Database db;
    dbt::openDb(db, name, d_Database::readOnly);
    // Each flag starts at the opposite of its expected result. The later checks then pass only if
    // isClassSchemaPresent really writes the out-parameter.
    bool diff37 = true, diff40 = true, diff36 = false;
    EXPECT_TRUE(d_Extent<MigrMGSLMGIExtTbl37V>(&db).isClassSchemaPresent(diff37));
    EXPECT_TRUE(d_Extent<MigrMGSLMGIExtTbl40V>(&db).isClassSchemaPresent(diff40));
    EXPECT_TRUE(d_Extent<MigrMGSLMGIExtTbl36V>(&db).isClassSchemaPresent(diff36));
    EXPECT_FALSE(diff37);
    EXPECT_FALSE(diff40);
    EXPECT_TRUE(diff36);
    // A new d_Database is opened for each container, so each one is closed before the next
    // iteration.
    db.close();
  }
}

// The 4.2 and 5.1 extension layouts differ only in two initial-value flags,
// and that is enough for each to see the other's table as another layout.
TEST_F(MgslLayout, ExtensionLayoutsOf42And51RefuseEachOther) {
  ASSERT_EQ("", rt::makeContainer("table MigrMGSLMGIExtTbl42V\n", "c42"));
  ASSERT_EQ("", rt::makeContainer("table MigrMGSLMGIExtTbl51V\n", "c51"));
  const struct {
    const char* container;
    bool diff42, diff51;
  } cases[] = {{"c42", false, true}, {"c51", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.container);
    d_Database db;
    dbt::openDb(db, c.container, d_Database::readOnly);
    // The flags start inverted from the expected values for the same reason as in the 3.7 test: an
    // untouched flag fails the check.
    bool diff42 = !c.diff42, diff51 = !c.diff51;
    EXPECT_TRUE(d_Extent<MigrMGSLMGIExtTbl42V>(&db).isClassSchemaPresent(diff42));
    EXPECT_TRUE(d_Extent<MigrMGSLMGIExtTbl51V>(&db).isClassSchemaPresent(diff51));
    EXPECT_EQ(c.diff42, diff42);
    EXPECT_EQ(c.diff51, diff51);
    db.close();
  }
}

// The initial values a table file stores with its field descriptors: the
// release type and the eleven voice fields from 4.2 on, at 5.1 also the time
// format type and the pattern text.
TEST_F(MgslLayout, ExtensionLayoutsStoreTheirInitialValues) {
  // The literal "AL\0" is four bytes: A, L and two zeros. Copying it yields the first four bytes
  // of the text "AL" in host byte order, which is how a stored text value is compared.
  std::uint32_t al = 0;
  std::memcpy(&al, "AL\0", 4);
  const struct {
    const char* field;
    bool used42, used51;
    std::uint32_t value;  // a text's value is its first bytes: zeros for the empty one
  } expected[] = {
      {"TmFmtTp", false, true, 2}, {"RlsType", true, true, 1},  {"PldType", true, true, 96},
      {"Process", true, true, 1},  {"StTimer", true, true, 10}, {"LTimer", true, true, 20},
      {"STimer", true, true, 5},   {"MinDaJB", true, true, 50}, {"IntDaJB", true, true, 50},
      {"MaxDaJB", true, true, 50}, {"EphTmMn", true, true, 65536}, {"EphTmMx", true, true, 72366},
      {"EphTmPr", true, true, 0},  {"PtFmtS", false, true, al}, {"MGIId", false, false, 0},
      {"IdFmtS", false, false, 0},
  };
  ASSERT_EQ("", rt::makeContainer("table MigrMGSLMGIExtTbl42V\n", "c42"));
  ASSERT_EQ("", rt::makeContainer("table MigrMGSLMGIExtTbl51V\n", "c51"));
  for (const char* name : {"c42", "c51"}) {
    SCOPED_TRACE(name);
    // This picks which column of the expected table applies: used51 for c51, used42 for c42.
    const bool is51 = std::string(name) == "c51";
    // Both classes write their table as MGSL_MGIExt, so the same path serves either container.
    const std::string file = dbt::readFile(std::string(name) + "/dm/MGSL_MGIExt");
    std::map<std::string, T_DescriptorImage> stored;
    // Descriptors follow the fixed header in fixed-size steps. The loop stops when a whole
    // descriptor no longer fits before the first header value, so a partial trailing descriptor is
    // never decoded.
    for (std::size_t at = DM_HEADER_SIZE; at + DM_DESCRIPTOR_SIZE <= rt::tableHeader(file).first;
         at += DM_DESCRIPTOR_SIZE) {
      T_DescriptorImage d;
      dm_decodeDescriptor(reinterpret_cast<const unsigned char*>(file.data() + at), d);
      // The map is keyed by field name, so a repeated name keeps only its last descriptor.
      stored[d.name] = d;
    }
    for (const auto& e : expected) {
      SCOPED_TRACE(e.field);
      // std::map::count is 0 or 1, so this only checks presence. MGIId and IdFmtS must exist in
      // both files even though neither carries an initial value.
      ASSERT_EQ(1u, stored.count(e.field));
      const T_DescriptorImage& d = stored[e.field];
      EXPECT_EQ(is51 ? e.used51 : e.used42, d.initValueUsed != 0);
      // The value is compared only where the flag is set. For example, TmFmtTp in c42 expects no
      // initial value, so its stored value is ignored.
      if (d.initValueUsed != 0) {
        EXPECT_EQ(e.value, d.initValue);
      }
    }
  }
}

// The 5.2 and 5.3 extension layouts are one: each reads the other's table
// as its own, where 5.1 and 5.4 see another layout; the 5.4 table has no IP
// mode.
TEST_F(MgslLayout, ExtensionLayoutsOf52And53AreOne) {
  ASSERT_EQ("", rt::makeContainer("table MigrMGSLMGIExtTbl52V\n", "c52"));
  ASSERT_EQ("", rt::makeContainer("table MigrMGSLMGIExtTbl53V\n", "c53"));
  for (const char* name : {"c52", "c53"}) {
    SCOPED_TRACE(name);
    d_Database db;
    dbt::openDb(db, name, d_Database::readOnly);
    // The flags start at the opposite of the expected results, as in the earlier tests.
    bool diff52 = true, diff53 = true, diff51 = false, diff54 = false;
    EXPECT_TRUE(d_Extent<MigrMGSLMGIExtTbl52V>(&db).isClassSchemaPresent(diff52));
    EXPECT_TRUE(d_Extent<MigrMGSLMGIExtTbl53V>(&db).isClassSchemaPresent(diff53));
    // The 5.1 and 5.4 classes also use MGSL_MGIExt, so their schema is found. Their diff flags
    // must still report a different layout.
    EXPECT_TRUE(d_Extent<MigrMGSLMGIExtTbl51V>(&db).isClassSchemaPresent(diff51));
    EXPECT_TRUE(d_Extent<MigrMGSLMGIExtTbl54V>(&db).isClassSchemaPresent(diff54));
    EXPECT_FALSE(diff52);
    EXPECT_FALSE(diff53);
    EXPECT_TRUE(diff51);
    EXPECT_TRUE(diff54);
    db.close();
  }
  // These are the raw files each class writes for itself, so field names can be searched for in
  // their bytes.
  const std::string ext54 = rt::ownTableFile<MigrMGSLMGIExtTbl54V>("own54");
  const std::string ext53 = rt::ownTableFile<MigrMGSLMGIExtTbl53V>("own53");
  EXPECT_EQ(std::string::npos, ext54.find("IPMode"));
  EXPECT_NE(std::string::npos, ext53.find("IPMode"));
  // Finding DhcpOpt shows that the 5.4 file does contain field names. Without it, the missing
  // IPMode check would also pass on an empty file.
  EXPECT_NE(std::string::npos, ext54.find("DhcpOpt"));
}

}  // namespace
