// Each class creates its table with the header the node's tables carry, and
// the fixture library writes the very same file for the class.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
  };
  std::string tables;
  for (const HeaderCase& c : cases) tables += std::string("table ") + c.className + "\n";
  ASSERT_EQ("", rt::makeContainer(tables, "c"));
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string path = std::string("c/dm/") + c.table;
    ASSERT_TRUE(dbt::fileExists(path));
    const std::string file = dbt::readFile(path);
    const rt::TableHeader header = rt::tableHeader(file);
    EXPECT_EQ(c.first, header.first);
    EXPECT_EQ(c.reclen, header.reclen);
    EXPECT_EQ(c.max, header.max);
    EXPECT_EQ(rt::withoutTableId(file), rt::withoutTableId(c.own(std::string("own_") + c.className)));
  }
}

}  // namespace
