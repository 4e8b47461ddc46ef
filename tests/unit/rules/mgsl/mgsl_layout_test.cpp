// Each class creates its table with the header the node's tables carry, and
// the fixture library writes the very same file for the class.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db_test_support.h"
#include "platform/fsapi/File.h"
#include "rules/mgsl/MgslRecords.h"
#include "unit/rules/rules_test_support.h"

namespace {

struct HeaderCase {
  const char* className;
  const char* table;
  std::uint32_t max, reclen, first;
  std::string (*own)(const std::string&);
};

class MgslLayout : public rt::RulesTest {};

TEST_F(MgslLayout, EveryClassCreatesItsTableHeader) {
  const HeaderCase cases[] = {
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
  };
  // The n-th class of a table goes into container "c<n>".
  std::map<std::string, int> seen;
  std::map<std::string, std::string> containers;
  std::vector<std::string> containerOf;
  for (const HeaderCase& c : cases) {
    containerOf.push_back("c" + std::to_string(seen[c.table]++));
    containers[containerOf.back()] += std::string("table ") + c.className + "\n";
  }
  for (const auto& c : containers) ASSERT_EQ("", rt::makeContainer(c.second, c.first));
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const HeaderCase& c = cases[i];
    SCOPED_TRACE(c.className);
    const std::string path = containerOf[i] + "/dm/" + c.table;
    ASSERT_TRUE(dbt::fileExists(path));
    const std::string file = dbt::readFile(path);
    const rt::TableHeader header = rt::tableHeader(file);
    EXPECT_EQ(c.first, header.first);
    EXPECT_EQ(c.reclen, header.reclen);
    EXPECT_EQ(c.max, header.max);
    EXPECT_EQ(rt::withoutTableId(file), rt::withoutTableId(c.own(std::string("own_") + c.className)));
  }
}

// The 3.7 and 4.0 classes register the same fields: each reads the other's
// table as its own layout, where the 3.6 one sees a different layout.
TEST_F(MgslLayout, ExtensionLayoutsOf37And40AreOne) {
  ASSERT_EQ("", rt::makeContainer("table MigrMGSLMGIExtTbl37V\n", "c37"));
  ASSERT_EQ("", rt::makeContainer("table MigrMGSLMGIExtTbl40V\n", "c40"));
  for (const char* name : {"c37", "c40"}) {
    SCOPED_TRACE(name);
    d_Database db;
    dbt::openDb(db, name, d_Database::readOnly);
    bool diff37 = true, diff40 = true, diff36 = false;
    EXPECT_TRUE(d_Extent<MigrMGSLMGIExtTbl37V>(&db).isClassSchemaPresent(diff37));
    EXPECT_TRUE(d_Extent<MigrMGSLMGIExtTbl40V>(&db).isClassSchemaPresent(diff40));
    EXPECT_TRUE(d_Extent<MigrMGSLMGIExtTbl36V>(&db).isClassSchemaPresent(diff36));
    EXPECT_FALSE(diff37);
    EXPECT_FALSE(diff40);
    EXPECT_TRUE(diff36);
    db.close();
  }
}

}  // namespace
