// Each class creates its table with the header the node's tables carry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"
#include "rules/mgsl/MgslRecords.h"
#include "unit/rules/rules_test_support.h"

namespace {

struct HeaderCase {
  void (*make)(d_Database&);
  const char* table;
  std::uint32_t max, reclen, first;
};

TEST(MgslLayout, EveryClassCreatesItsTableHeader) {
  const HeaderCase cases[] = {
      {rt::makeTable<MigrMGIMGSL33V>, "MGIMGSL_33V", 1, 92, 688},
      {rt::makeTable<MigrMGIMGSLTbl34V>, "MGIMGSLTbl34V", 1, 96, 720},
      {rt::makeTable<MigrMGIMGSLTbl35V>, "MGSL_MGIInfo", 1, 96, 720},
      {rt::makeTable<MigrMGSLMGITbl34V>, "MGSL_Table", 1, 12, 144},
      {rt::makeTable<MigrMGSLMGITbl35V>, "MGSL_MGI", 1, 12, 144},
      {rt::makeTable<MigrMGSLSGITbl34V>, "SGIMGSLTable", 1, 76, 496},
      {rt::makeTable<MigrMGSLSGITbl35V>, "MGSL_SGIInfo", 1, 76, 496},
      {rt::makeTable<MigrMegacoExtTbl34V>, "MegacoExtTbl", 18, 176, 688},
      {rt::makeTable<MigrMGSLMGIExtTbl35V>, "MGSL_MGIExt", 1, 176, 688},
  };
  dbt::TempDir dir;
  FsDirectory::chdir("/");
  {
    d_Database db;
    dbt::openDb(db, "c", d_Database::readWrite);
    for (const HeaderCase& c : cases) c.make(db);
    db.close();
  }
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string path = std::string("c/dm/") + c.table;
    ASSERT_TRUE(dbt::fileExists(path));
    const rt::TableHeader header = rt::tableHeader(dbt::readFile(path));
    EXPECT_EQ(c.first, header.first);
    EXPECT_EQ(c.reclen, header.reclen);
    EXPECT_EQ(c.max, header.max);
  }
}

}  // namespace
