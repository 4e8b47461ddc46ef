// Each voice-equipment class creates its table with the header the node's
// tables carry, and the fixture library writes the very same file for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db_test_support.h"
#include "rules/eqsl/EqslRecords.h"
#include "unit/rules/rules_test_support.h"

namespace {

class EqslLayout : public rt::RulesTest {};

TEST_F(EqslLayout, EveryClassCreatesItsTableHeader) {
  const rt::HeaderCase cases[] = {
      {"MigrBOARD_EQSLTbl33V", "BOARD_EQSL", 208, 16, 176, rt::ownTableFile<MigrBOARD_EQSLTbl33V>},
      {"MigrBOARD_EQSLTbl34V", "BOARD_EQSL34V", 208, 16, 208, rt::ownTableFile<MigrBOARD_EQSLTbl34V>},
      {"MigrEQSL_BOARDTbl35V", "EQSL_BOARD", 208, 16, 208, rt::ownTableFile<MigrEQSL_BOARDTbl35V>},
      {"MigrEQSL_BOARDTbl40V", "EQSL_BOARD", 208, 16, 208, rt::ownTableFile<MigrEQSL_BOARDTbl40V>},
      {"MigrEQSL_BOARDTbl41V", "EQSL_BOARD", 208, 16, 208, rt::ownTableFile<MigrEQSL_BOARDTbl41V>},
      {"MigrEQSL_BOARDTbl42V", "EQSL_BOARD", 208, 16, 208, rt::ownTableFile<MigrEQSL_BOARDTbl42V>},
      {"MigrEQSL_BOARDTbl45V", "EQSL_BOARD", 104, 16, 208, rt::ownTableFile<MigrEQSL_BOARDTbl45V>},
      {"MigrZAVO_EQSLTbl33V", "ZAVO_EQSL", 1, 24, 240, rt::ownTableFile<MigrZAVO_EQSLTbl33V>},
      {"MigrZAVO_EQSLTbl34V", "ZAVO_EQSL34V", 1, 36, 336, rt::ownTableFile<MigrZAVO_EQSLTbl34V>},
      {"MigrEQSL_XLESTbl35V", "EQSL_XLES", 1, 36, 336, rt::ownTableFile<MigrEQSL_XLESTbl35V>},
      {"MigrEQSL_XLESTbl52V", "EQSL_XLES", 1, 104, 400, rt::ownTableFile<MigrEQSL_XLESTbl52V>},
      {"MigrZAVO_OAMTbl34V", "ZAVO_OAM", 1, 12, 144, rt::ownTableFile<MigrZAVO_OAMTbl34V>},
      {"MigrR33V_EQSLTbl34V", "R33V_EQSL", 32, 60, 240, rt::ownTableFile<MigrR33V_EQSLTbl34V>},
      {"MigrEQSL_NODETbl35V", "EQSL_NODE", 32, 60, 240, rt::ownTableFile<MigrEQSL_NODETbl35V>},
      {"MigrEQSL_NODETbl41V", "EQSL_NODE", 32, 88, 240, rt::ownTableFile<MigrEQSL_NODETbl41V>},
  };
  rt::expectTableHeaders(cases);
}

// The board layouts of 3.5 to 4.2 are one: each reads the others' tables as
// its own; the 4.5 one, of a lower maximum, sees another layout.
TEST_F(EqslLayout, BoardLayoutsFrom35On) {
  ASSERT_EQ("", rt::makeContainer("table MigrEQSL_BOARDTbl35V\n", "c35"));
  d_Database db;
  dbt::openDb(db, "c35", d_Database::readOnly);
  bool diff40 = true, diff45 = true;
  EXPECT_TRUE(d_Extent<MigrEQSL_BOARDTbl40V>(&db).isClassSchemaPresent(diff40));
  EXPECT_TRUE(d_Extent<MigrEQSL_BOARDTbl45V>(&db).isClassSchemaPresent(diff45));
  EXPECT_FALSE(diff40);
  EXPECT_TRUE(diff45);
  db.close();
}

}  // namespace
