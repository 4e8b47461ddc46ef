// The MgchEqsl steps 3.3 to 4.5 on containers the fixture library writes:
// the current one opened read-only, its copy read-write, the trace read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rules/eqsl/EqslRecords.h"
#include "rules/eqsl/MgchEqslMigr_R33V_To_R34V.h"
#include "rules/eqsl/MgchEqslMigr_R34V_To_R35V.h"
#include "rules/eqsl/MgchEqslMigr_R37V_To_R40V.h"
#include "rules/eqsl/MgchEqslMigr_R40V_To_R41V.h"
#include "rules/eqsl/MgchEqslMigr_R41V_To_R42V.h"
#include "rules/eqsl/MgchEqslMigr_R42V_To_R45V.h"
#include "rules/eqsl/MgchEqslMigr_R51V_To_R52V.h"
#include "unit/rules/eqsl/eqsl_step_support.h"

namespace {

using namespace eqslt;

// A 3.3 IP-settings record; its address is written in hex and is expected back as "0a000001".
const std::vector<rt::FieldValue> xles33 = {
    {"xlIpadd", "0x0A000001"}, {"xlntMsk", "0xFFFFFF00"}, {"xlnxHop", "0x0A0000FE"}, {"xlVlan", "100"}};

// The fields arrive by value, so the list passed in, such as xles33, stays unchanged.
std::vector<rt::FieldValue> with(std::vector<rt::FieldValue> fields, const std::vector<rt::FieldValue>& more) {
  fields.insert(fields.end(), more.begin(), more.end());
  return fields;
}
// The 3.4 record adds the three provider settings to the 3.3 ones.
const std::vector<rt::FieldValue> xles34 = with(xles33, {{"prIpadd", "5"}, {"prntMsk", "6"}, {"prVlan", "200"}});

// LnxPort is added only when a port is given; the 3.3 board tables are built without it.
std::vector<rt::FieldValue> board(const std::string& id, const std::string& type, const std::string& port = "") {
  std::vector<rt::FieldValue> fields = {{"BoardId", id}, {"BrdType", type}};
  if (!port.empty()) fields.push_back({"LnxPort", port});
  return fields;
}

// Returns the raw oam_vlan member as d_ULong, the value type readAll is given.
d_ULong ulongOf(d_ULong v) { return v; }

TEST_F(EqslSteps, R33DerivesThePortAndAddsTheOamTable) {
  // The expected ports are the second byte of each board id: 0xA05 gives 0x0A = 10, 0x5678 gives
  // 0x56 = 86, 0xFF gives 0, and 0x12340A05 gives 0x0A = 10.
  build(table("MigrZAVO_EQSLTbl33V", xles33) +
        tableOf("MigrBOARD_EQSLTbl33V",
                {board("0xA05", "2"), board("0x5678", "2"), board("0xFF", "2"), board("0x12340A05", "2")}));
  MgchEqslMigr_R33V_To_R34V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ((std::vector<unsigned>{10, 86, 0, 10}),
            (readAll<MigrBOARD_EQSLTbl34V, unsigned>(to, [](const MigrBOARD_EQSLTbl34V& r) { return r.get_LnxPort(); })));
  // The board ids are copied unchanged.
  EXPECT_EQ((std::vector<d_ULong>{0xA05, 0x5678, 0xFF, 0x12340A05}),
            (readAll<MigrBOARD_EQSLTbl34V, d_ULong>(to, [](const MigrBOARD_EQSLTbl34V& r) { return r.get_BoardId(); })));
  // The address and access VLAN are kept; the three provider settings that 3.3 lacks come out as
  // 0.
  EXPECT_EQ((std::vector<std::string>{"0a000001 100 0 0 0"}),
            (readAll<MigrZAVO_EQSLTbl34V, std::string>(to, [](const MigrZAVO_EQSLTbl34V& r) {
              char text[64];
              // %08lx prints the address as eight lower-case hex digits, the form the expected
              // string uses.
              std::snprintf(text, sizeof text, "%08lx %lu %lu %lu %lu", static_cast<unsigned long>(r.get_xlIpadd()),
                            static_cast<unsigned long>(r.get_xlVlan()), static_cast<unsigned long>(r.get_prIpadd()),
                            static_cast<unsigned long>(r.get_prntMsk()), static_cast<unsigned long>(r.get_prVlan()));
              return std::string(text);
            })));
  // The added OAM table holds one record with VLAN 4093.
  EXPECT_EQ((std::vector<d_ULong>{4093}),
            (readAll<MigrZAVO_OAMTbl34V, d_ULong>(to, [](const MigrZAVO_OAMTbl34V& r) { return ulongOf(r.oam_vlan); })));
  // After the step, neither 3.3 table remains in the copy.
  EXPECT_EQ(-1, rt::tableState<MigrZAVO_EQSLTbl33V>(to));
  EXPECT_EQ(-1, rt::tableState<MigrBOARD_EQSLTbl33V>(to));
  // Ports 86 and 0 are out of range; each record is judged on its own.
  EXPECT_EQ(MigrCode::migrStatFail, step.consistencyCheckFunction(&to));
  close();
  // The lines must appear consecutively: each table's header line, then its count, and the OAM
  // table's addition last.
  EXPECT_TRUE(traced(" migarte the ZAVO_EQSL table from VOZUR release3.3 to 3.4\n"
                     "1 record migarted in the ZAVO_EQSL table from VOZUR release3.3 to 3.4\n"
                     " migarte the BOARD_EQSL table from VOZUR release3.3 to 3.4\n"
                     "4 record migarted in the BOARD_EQSL table from VOZUR release3.3 to 3.4\n"
                     " migarte the ZAVO_OAM table from VOZUR release3.3 to 3.4\n"
                     " Add  new table ZAVO_OAM with a record OAM VLAN 4093 in release VOZUR 3.4."));
  // Two of the four boards pass: the two whose port came out as 10.
  EXPECT_TRUE(traced("  1 out of 1 records consistency checked OK in ZAVO_EQSL34V  table from release VOZUR3.3\n"
                     "  2 out of 4 records consistency checked OK in BOARD_EQSL  table"));
}

// With no tables at all, the two 3.4 tables are absent afterwards, and the OAM table still gets
// its one record.
TEST_F(EqslSteps, R33WithoutTablesStillAddsTheOamTable) {
  build("");
  MgchEqslMigr_R33V_To_R34V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ(-1, rt::tableState<MigrZAVO_EQSLTbl34V>(to));
  EXPECT_EQ(-1, rt::tableState<MigrBOARD_EQSLTbl34V>(to));
  EXPECT_EQ(1, rt::tableState<MigrZAVO_OAMTbl34V>(to));
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  EXPECT_TRUE(traced("isClassSchemaPresent returned false: ZAVO_EQSL Table not found."));
  EXPECT_TRUE(traced("isClassSchemaPresent returned false: BOARD_EQSL Table not found."));
  // A check on an absent table counts 0 out of 0 and passes.
  EXPECT_TRUE(traced("  0 out of 0 records consistency checked OK in ZAVO_EQSL34V  table from release VOZUR3.3"));
}

// The board table has an extra field. ZAVO_EQSL is still migrated and the OAM table still added,
// but the step fails, and no board table of either release is left.
TEST_F(EqslSteps, R33BoardTableInAnotherLayoutFails) {
  build(table("MigrZAVO_EQSLTbl33V", xles33) + "table MigrBOARD_EQSLTbl33V add=extra:UC\nrec BoardId=5\n");
  MgchEqslMigr_R33V_To_R34V step;
  EXPECT_EQ(MigrCode::migrStatFail, step.migrationFunction(&from, &to));
  EXPECT_EQ(1, rt::tableState<MigrZAVO_EQSLTbl34V>(to));
  EXPECT_EQ(-1, rt::tableState<MigrBOARD_EQSLTbl34V>(to));
  EXPECT_EQ(-1, rt::tableState<MigrBOARD_EQSLTbl33V>(to));
  EXPECT_EQ(1, rt::tableState<MigrZAVO_OAMTbl34V>(to));
  close();
  EXPECT_TRUE(traced("Migration failure for BOARD_EQSL table in MgchEqsl subsystem\n"
                     "Layout of BOARD_EQSLTbl33V IN THE OLD  DB DIFFERENT"));
}

// An OAM table already full: the record is not made, the step fails, no abort.
TEST_F(EqslSteps, R33OamTableAlreadyFullFails) {
  // A single existing OAM record fills the table; the state stays at that one record.
  build(table("MigrZAVO_OAMTbl34V", {{"oVlan", "7"}}));
  MgchEqslMigr_R33V_To_R34V step;
  EXPECT_EQ(MigrCode::migrStatFail, step.migrationFunction(&from, &to));
  EXPECT_EQ(1, rt::tableState<MigrZAVO_OAMTbl34V>(to));
  close();
  EXPECT_TRUE(traced("   ERROR: newZAVO_OAMEntry.isValid() failed: max nbr of object/records reached"));
}

// 3.4 to 3.5 moves the data into the EQSL_ tables and removes all four 3.4 tables.
TEST_F(EqslSteps, R34MovesTheTablesToTheirLastNames) {
  // The first node's label has 36 characters and the second's 37; both are expected back in full
  // at 3.5.
  const std::string label36(36, 'L');
  build(table("MigrZAVO_EQSLTbl34V", xles34) + tableOf("MigrBOARD_EQSLTbl34V", {board("0xA05", "2", "10")}) +
        tableOf("MigrR33V_EQSLTbl34V", {{{"R33VNId", "7"}, {"NodeIp", "8"}, {"NextHop", "9"},
                                         {"Userlab", rt::quoted(label36)}},
                                        {{"R33VNId", "8"}, {"Userlab", rt::quoted(label36 + "M")}}}) +
        table("MigrZAVO_OAMTbl34V", {{"oVlan", "4093"}}));
  MgchEqslMigr_R34V_To_R35V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  // The second node gives only an id and a label, so its address and next hop come out as 0.
  EXPECT_EQ((std::vector<std::string>{"7 8 9 " + label36, "8 0 0 " + label36 + "M"}),
            (readAll<MigrEQSL_NODETbl35V, std::string>(to, [](const MigrEQSL_NODETbl35V& r) {
              return std::to_string(r.get_NodeId()) + " " + std::to_string(r.get_NodeIp()) + " " +
                     std::to_string(r.get_NextHop()) + " " + r.get_Userlab();
            })));
  // Each new table holds the one migrated record.
  EXPECT_EQ(1, rt::tableState<MigrEQSL_XLESTbl35V>(to));
  EXPECT_EQ(1, rt::tableState<MigrEQSL_BOARDTbl35V>(to));
  for (int state : {rt::tableState<MigrZAVO_EQSLTbl34V>(to), rt::tableState<MigrBOARD_EQSLTbl34V>(to),
                    rt::tableState<MigrR33V_EQSLTbl34V>(to), rt::tableState<MigrZAVO_OAMTbl34V>(to)})
    EXPECT_EQ(-1, state);
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  EXPECT_TRUE(traced("1 record migarted in the EQSL_XLES table from VOZUR release3.4 to 3.5"));
  EXPECT_TRUE(traced("2 record migarted in the EQSL_NODE table from VOZUR release3.4 to 3.5\n"
                     " migarte the ZAVO_OAM table from VOZUR release3.4 to 3.5"));
  // The three check lines must appear consecutively, each in its own table's wording.
  EXPECT_TRUE(traced("  1 out of 1 records consistency checked OK in EQSL_XLES  table from release VOZUR3.4\n"
                     "  1 out of 1 records consistency checked OK in EQSL_BOARD  table\n"
                     "2 records consistency checked OK in the EQSL_NODE Table from release VOZUR 3.4"));
}

// New tables that already hold records: the counts differ, in each table's
// own wording.
TEST_F(EqslSteps, R34CountLinesKeepTheirWording) {
  // Each new table already holds a record, so after migrating one there are 2 against 1 in the old
  // table, and the mismatch is traced while the step still returns OK.
  build(tableOf("MigrBOARD_EQSLTbl34V", {board("0xA05", "2", "10")}) +
        tableOf("MigrEQSL_BOARDTbl35V", {board("0xB05", "2", "11")}) +
        tableOf("MigrR33V_EQSLTbl34V", {{{"R33VNId", "7"}}}) + tableOf("MigrEQSL_NODETbl35V", {{{"NodeId", "9"}}}));
  MgchEqslMigr_R34V_To_R35V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  close();
  // The board table's line says "records found" and the node table's says "record found"; each
  // wording is checked as it stands.
  EXPECT_TRUE(traced("   ERROR: 1 records found in old table\n   ERROR: 2 records  migrated to new table\n"
                     "1 record migarted in the EQSL_BOARD table from VOZUR release3.4 to 3.5"));
  EXPECT_TRUE(traced("   ERROR: 1 record found in old table\n   ERROR: 2 records  migrated to new table\n"
                     "1 record migarted in the EQSL_NODE table from VOZUR release3.4 to 3.5"));
}

// The VLAN rules of 3.4, 3.5 and 5.2: the access VLAN 2 to 4093, the
// provider VLAN the same or 0.
TEST_F(EqslSteps, VlanRules) {
  // Valid cases have an access VLAN from 2 to 4093 and a provider VLAN of 0 or from 2 to 4093. For
  // example, 100/1 and 0/0 fail.
  struct Case {
    const char* xl;
    const char* pr;
    bool valid;
  } const cases[] = {{"2", "0", true},    {"4093", "2", true}, {"100", "4093", true}, {"0", "0", false},
                     {"1", "0", false},   {"4094", "0", false}, {"100", "1", false},  {"100", "4094", false}};
  struct Release {
    const char* className;
    const char* okText;
    MigrCode* step;
  };
  MgchEqslMigr_R33V_To_R34V r33;
  MgchEqslMigr_R34V_To_R35V r34;
  MgchEqslMigr_R51V_To_R52V r51;
  // Only the consistency checks of these steps run, on the table as built.
  const Release releases[] = {
      {"MigrZAVO_EQSLTbl34V", " consistency checked OK in ZAVO_EQSL34V  table from release VOZUR3.3", &r33},
      {"MigrEQSL_XLESTbl35V", " consistency checked OK in EQSL_XLES  table from release VOZUR3.4", &r34},
      {"MigrEQSL_XLESTbl52V", " consistency checked OK in EQSL_XLES  table from release VOZUR5.2", &r51},
  };
  for (const Release& r : releases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(r.className) + " " + c.xl + "/" + c.pr);
      freshCase();
      // Only the two VLANs are given; every other field is left at its default.
      std::vector<rt::FieldValue> fields = {{"xlVlan", c.xl}, {"prVlan", c.pr}};
      // A DHCP option that fills its field passes.
      if (r.step == &r51) fields.push_back({"DhcpOpt", rt::quoted(std::string(64, 'o'))});
      build(table(r.className, fields));
      EXPECT_EQ(c.valid ? MigrCode::migrStatOK : MigrCode::migrStatFail, r.step->consistencyCheckFunction(&to));
      close();
      // The count line reads 1 out of 1 for a valid record and 0 out of 1 otherwise.
      EXPECT_TRUE(traced(std::string(c.valid ? "  1" : "  0") + " out of 1 records" + r.okText));
    }
  }
}

// The board rules: at 3.4 silent, at 3.5 and 4.0 with a line per broken rule.
TEST_F(EqslSteps, BoardRules) {
  // Types 0 and 2 with ports 1 to 24 pass everywhere. Types 1 and 11 fail at 3.4 and 3.5 but pass
  // at 4.0, and ports 0 and 25 fail at every release.
  struct Case {
    const char* type;
    const char* port;
    bool valid34, valid40;
    const char* lines35;
    const char* lines40;
  } const cases[] = {
      {"0", "1", true, true, "", ""},
      {"2", "24", true, true, "", ""},
      {"1", "10", false, true, "Board Type: 1\n", ""},
      {"2", "0", false, false, "Zorv port Type: 0\n", "Zorv port Type: 0\n"},
      {"2", "25", false, false, "Zorv port Type: 25\n", "Zorv port Type: 25\n"},
      {"11", "10", false, true, "Board Type: 11\n", ""},
      {"12", "25", false, false, "Board Type: 12\nZorv port Type: 25\n", "Board Type: 12\nZorv port Type: 25\n"},
  };
  MgchEqslMigr_R33V_To_R34V r33;
  MgchEqslMigr_R34V_To_R35V r34;
  MgchEqslMigr_R37V_To_R40V r37;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.port);
    // 3.4 applies the same rules as 3.5 but traces no rule lines.
    const struct {
      const char* className;
      MigrCode* step;
      bool valid;
      std::string lines;
    } releases[] = {
        {"MigrBOARD_EQSLTbl34V", &r33, c.valid34, ""},
        {"MigrEQSL_BOARDTbl35V", &r34, c.valid34, c.lines35},
        {"MigrEQSL_BOARDTbl40V", &r37, c.valid40, c.lines40},
    };
    for (const auto& r : releases) {
      SCOPED_TRACE(r.className);
      freshCase();
      build(tableOf(r.className, {board("1", c.type, c.port)}));
      EXPECT_EQ(r.valid ? MigrCode::migrStatOK : MigrCode::migrStatFail, r.step->consistencyCheckFunction(&to));
      close();
      // The table is named BOARD_EQSL at 3.4 and EQSL_BOARD from 3.5 on.
      const std::string okText = std::string(r.valid ? "  1" : "  0") + " out of 1 records consistency checked OK in " +
                                 (r.step == &r33 ? "BOARD_EQSL" : "EQSL_BOARD") + "  table\n";
      // The rule lines must come directly before the count line.
      EXPECT_NE(std::string::npos, trace().find(r.lines + okText)) << trace();
      // Where no rule line is expected, no "Type: " text may appear anywhere in the trace.
      if (r.lines.empty()) {
        EXPECT_EQ(std::string::npos, trace().find("Type: "));
      }
    }
  }
}

// 3.7 to 4.0 in the recreate form: copied unchanged; absent, an empty 4.0
// table; another layout, the one line and a failure.
TEST_F(EqslSteps, R37RecreatesTheBoardTable) {
  struct Case {
    const char* what;
    std::string tables;
    MigrCode::MigrationStatus status;
    int records;
    const char* line;
  } const cases[] = {
      {"three boards", tableOf("MigrEQSL_BOARDTbl35V", {board("1", "7", "1"), board("2", "5", "2"), board("3", "2", "3")}),
       MigrCode::migrStatOK, 3, nullptr},
      {"absent", "", MigrCode::migrStatOK, 0, nullptr},
      {"another layout", "table MigrEQSL_BOARDTbl35V add=extra:UC\nrec BoardId=1\n", MigrCode::migrStatFail, 0,
       "R4.0Old EQSL_BOARD TABLE is inconsistent with input one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build(c.tables);
    MgchEqslMigr_R37V_To_R40V step;
    EXPECT_EQ(c.status, step.migrationFunction(&from, &to));
    EXPECT_EQ(c.records, rt::tableState<MigrEQSL_BOARDTbl40V>(to));
    if (c.records == 3) {
      EXPECT_EQ((std::vector<std::string>{"1 7 1", "2 5 2", "3 2 3"}),
                (readAll<MigrEQSL_BOARDTbl40V, std::string>(to, [](const MigrEQSL_BOARDTbl40V& r) {
                  return std::to_string(r.get_BoardId()) + " " + std::to_string(r.get_BrdType()) + " " +
                         std::to_string(r.get_LnxPort());
                })));
    }
    close();
    const std::string text = trace();
    // Each of the three forms traces this header line.
    EXPECT_NE(std::string::npos, text.find(" migarte the BOARD_EQSL table from VOZUR release3.7 to 4.0\n"));
    if (c.line != nullptr) {
      EXPECT_NE(std::string::npos, text.find(std::string(c.line) + "\n"));
    }
    // No line containing "record" appears, neither a count nor an ERROR line.
    EXPECT_EQ(std::string::npos, text.find("record")) << "no count, no ERROR line";
  }
}

// 4.0 to 4.1: the label of up to 37 bytes keeps 36 characters in its 65.
TEST_F(EqslSteps, R40WidensTheLabel) {
  const std::string label36(36, 'a');
  build(tableOf("MigrEQSL_NODETbl35V", {{{"NodeId", "1"}, {"NodeIp", "2"}, {"NextHop", "3"},
                                         {"Userlab", rt::quoted(label36)}},
                                        {{"NodeId", "4"}, {"Userlab", rt::quoted(std::string(37, 'b'))}}}));
  MgchEqslMigr_R40V_To_R41V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  // 66 bytes are read from the label: 36 characters and then 30 zeros. The 37-byte label loses its
  // last character.
  EXPECT_EQ((std::vector<std::string>{"1 2 3 " + label36 + std::string(30, '\0'),
                                      "4 0 0 " + std::string(36, 'b') + std::string(30, '\0')}),
            (readAll<MigrEQSL_NODETbl41V, std::string>(to, [](const MigrEQSL_NODETbl41V& r) {
              return std::to_string(r.get_NodeId()) + " " + std::to_string(r.get_NodeIp()) + " " +
                     std::to_string(r.get_NextHop()) + " " + std::string(r.get_Userlab(), 66);
            })));
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  EXPECT_TRUE(traced("2 records consistency checked OK in the EQSL_NODE Table from release VOZUR 4.0"));
}

// Without a node table, an empty 4.1 table is created (state 0), and the check counts 0 records.
TEST_F(EqslSteps, R40WithoutNodesLeavesAnEmpty41Table) {
  build("");
  MgchEqslMigr_R40V_To_R41V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ(0, rt::tableState<MigrEQSL_NODETbl41V>(to));
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  EXPECT_TRUE(traced("0 records consistency checked OK in the EQSL_NODE Table from release VOZUR 4.0"));
}

// Types 7 and 5 renumbered at 4.2 and again at 4.5; a 7 that goes through
// both ends as 10.
TEST_F(EqslSteps, BoardTypesRenumbered) {
  const std::vector<std::vector<rt::FieldValue>> boards = {board("1", "7", "1"), board("2", "5", "2"),
                                                           board("3", "10", "3"), board("4", "8", "4"),
                                                           board("5", "0", "5"),  board("6", "6", "6")};
  // Type 7 becomes 10 and type 5 becomes 8, while 10, 8, 0 and 6 stay as they are. Either step
  // alone gives this list, and so does the 4.5 step applied to the 4.2 result.
  const std::vector<unsigned> renumbered = {10, 8, 10, 8, 0, 6};
  // The types as the 4.2 layout reads them, or the 4.5 one.
  auto types = [](d_Database& db, bool at45) {
    return at45 ? readAll<MigrEQSL_BOARDTbl45V, unsigned>(
                      db, [](const MigrEQSL_BOARDTbl45V& r) { return r.get_BrdType(); })
                : readAll<MigrEQSL_BOARDTbl42V, unsigned>(
                      db, [](const MigrEQSL_BOARDTbl42V& r) { return r.get_BrdType(); });
  };
  MgchEqslMigr_R41V_To_R42V r41;
  MgchEqslMigr_R42V_To_R45V r42;
  for (MigrCode* step : {static_cast<MigrCode*>(&r41), static_cast<MigrCode*>(&r42)}) {
    freshCase();
    // The 4.1 step reads a 4.1 table, the 4.5 step a 4.2 one.
    build(tableOf(step == &r41 ? "MigrEQSL_BOARDTbl41V" : "MigrEQSL_BOARDTbl42V", boards));
    EXPECT_EQ(MigrCode::migrStatOK, step->migrationFunction(&from, &to));
    EXPECT_EQ(renumbered, types(to, step == &r42));
    EXPECT_EQ(MigrCode::migrStatOK, step->consistencyCheckFunction(&to));
    close();
    // Both steps trace the same header and check wording.
    EXPECT_TRUE(traced(" migarte the BOARD_EQSL table from VOZUR release4.1 to 4.2"));
    EXPECT_TRUE(traced("6 records consistency checked OK in the EQSL_BOARD Table from release VOZUR 4.1"));
  }
  // Through both: the 4.2 result is the 4.5 step's input.
  freshCase();
  build(tableOf("MigrEQSL_BOARDTbl41V", boards));
  ASSERT_EQ(MigrCode::migrStatOK, r41.migrationFunction(&from, &to));
  close();
  // The first step's output is reopened read-only as from, and the new container t2 becomes the
  // second step's output.
  dbt::openDb(from, "t", d_Database::readOnly);
  ASSERT_EQ("", rt::makeContainer("", "t2"));
  d_Database to2;
  dbt::openDb(to2, "t2", d_Database::readWrite);
  EXPECT_EQ(MigrCode::migrStatOK, r42.migrationFunction(&from, &to2));
  EXPECT_EQ(renumbered, types(to2, true));
  // These two databases are closed here because close() is not used for them.
  from.close();
  to2.close();
}

// 4.5 holds 104 boards: a 105th is not made, the step fails, no abort.
TEST_F(EqslSteps, R42IntoAFullBoardTable) {
  // 104 boards fit the 4.5 table. A 105th is not made and the step fails, yet the table still
  // holds 104 records and the check passes.
  for (int count : {104, 105}) {
    SCOPED_TRACE(count);
    freshCase();
    std::string tables = "table MigrEQSL_BOARDTbl42V\n";
    // The first board has type 7, so renumbering runs along with the copy.
    for (int i = 0; i < count; ++i) tables += rt::recLine(board(std::to_string(i), i == 0 ? "7" : "2", "1"));
    build(tables);
    MgchEqslMigr_R42V_To_R45V step;
    EXPECT_EQ(count == 104 ? MigrCode::migrStatOK : MigrCode::migrStatFail, step.migrationFunction(&from, &to));
    EXPECT_EQ(104, rt::tableState<MigrEQSL_BOARDTbl45V>(to));
    EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
    close();
    EXPECT_EQ(count == 105, traced("   ERROR: newTblEntry.isValid() failed: max nbr of object/records reached"));
    // Unlike 3.4 to 3.5, this step traces no count mismatch.
    EXPECT_FALSE(traced("records found in old table"));
    EXPECT_TRUE(traced("104 records consistency checked OK in the EQSL_BOARD Table from release VOZUR 4.1"));
  }
}

// The count checks of 4.1, 4.2 and 4.5 on a table in another layout.
TEST_F(EqslSteps, CountChecksFailOnAnotherLayout) {
  MgchEqslMigr_R40V_To_R41V r40;
  MgchEqslMigr_R41V_To_R42V r41;
  MgchEqslMigr_R42V_To_R45V r42;
  const struct {
    MigrCode* step;
    const char* table;
    const char* line;
  } cases[] = {
      {&r40, "MigrEQSL_NODETbl41V", "R4.1Old EQSL_NODE TABLE is inconsistent with input one"},
      {&r41, "MigrEQSL_BOARDTbl42V", "R4.2Old EQSL_BOARD TABLE is inconsistent with input one"},
      {&r42, "MigrEQSL_BOARDTbl45V", "R4.2Old EQSL_BOARD TABLE is inconsistent with input one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    freshCase();
    // One record in a layout with an extra field.
    build(std::string("table ") + c.table + " add=extra:UC\nrecs 1\n");
    EXPECT_EQ(MigrCode::migrStatFail, c.step->consistencyCheckFunction(&to));
    // The migration of a table in another layout fails with the same line.
    EXPECT_EQ(MigrCode::migrStatFail, c.step->migrationFunction(&from, &to));
    close();
    const std::string text = trace();
    EXPECT_NE(std::string::npos, text.find(std::string(c.line) + "\n"));
    // No check line reports any record as OK.
    EXPECT_EQ(std::string::npos, text.find("consistency checked OK"));
  }
}

}  // namespace
