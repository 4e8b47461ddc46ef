// The DML statement parser on an open database, through the "dm" command
// line and DML files.
#include <gtest/gtest.h>

#include <string>

#include "datamngt/api/DmFlat.h"
#include "debug_db_support.h"

namespace {

using dbg::createT;

// Feeds DML statements to the parser through the fixture's dml helper, which returns the parser's
// message or an empty string, and through loadFile, which loads load.dml and puts "Line n:" before
// an error. Tests cover the help example as a file, attribute order and commas, the limit on
// selection terms, value and name refusals, next wrapping to the first record, && binding before
// ||, create refusals, a pending table delete dropped when the create after it fails, and random
// edits of a valid statement. Most tests end by checking that no error report was raised.
class DmlParse : public dbg::DebugDb {};

// The file creates myTable, adds 10 and 20, moves through the records and changes the one holding
// 20 to 15.
TEST_F(DmlParse, HelpExampleAsFile) {
  const std::string file =
      "dm_create_table (TableName=myTable, MaxNbrRecords=100, Persistency=disk,\n\r"
      "(FieldName=myField, FieldType=UNSIGNED_INT,FieldLength=4,FieldInit=1));\n\r"
      "dm_select_table (TableName=myTable);\n\rdm_add_record (myField=10);\n\rdm_add_record (myField=20);\n\r"
      "dm_select_record first;\n\rdm_select_record next;\n\rdm_select_record (myField=20);\n\r"
      "dm_change_record (myField=15);\n\r";
  EXPECT_EQ(loadFile(file), "file load.dml parsed successfully");
  EXPECT_EQ(rows("myTable"), "myField : 10|*************************|myField : 15|*************************|");
  // The second file deletes both records and then the table, so pt finds no table.
  EXPECT_EQ(loadFile("dm_select_table (TableName=myTable);dm_select_record (myField=15);dm_delete_record;"
                     "dm_select_record first;dm_delete_record;dm_delete_table (TableName=myTable);"),
            "file load.dml parsed successfully");
  EXPECT_EQ(dm("pt myTable"), "invalid table name\n\r");
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(DmlParse, CreateAttributesInAnyOrderEachWithAComma) {
  // Attributes may come in any order, but each needs a comma; the missing one before the field
  // list gives ", expected".
  EXPECT_EQ(dml("dm_create_table (Persistency=disk, TableName=P, MaxNbrRecords=5, (FieldName=x));"), "");
  EXPECT_EQ(dml("dm_create_table (Persistency=disk, TableName=Q, MaxNbrRecords=5 (FieldName=x));"), ", expected");
  EXPECT_EQ(dml("dm_create_table (TableName=F, MaxNbrRecords=5, Persistency=disk, (FieldName=v, FieldInit=0x1FF, "
                "FieldType=UNSIGNED_INT));"),
            "");
  // the initial value was cut to 8 bits while the type was still UNSIGNED_CHAR
  EXPECT_EQ(dm("table2dml f.dml F"), "dml file f.dml generated\n\r");
  // 0x1FF is 511; keeping its low 8 bits gives 0xFF, 255, which the export writes back.
  EXPECT_NE(dbt::readFile("f.dml").find("FieldInit=255)"), std::string::npos) << dbt::readFile("f.dml");
}

TEST_F(DmlParse, SyncIsNoStatementButTheEndSyncs) {
  EXPECT_EQ(dml(std::string(createT) + "dm_select_table (TableName=T); dm_add_record (a=3); dm_sync;"),
            "unknown command");
  EXPECT_EQ(loadFile("dm_select_table (TableName=T);\n\rdm_sync;\n\r"), "Line 2:unknown command");
  EXPECT_EQ(rows("T"), "a : 3|s : 0xffffffffffffffff|*************************|");
}

TEST_F(DmlParse, ThirtyTermsAndNoMore) {
  ASSERT_EQ(dml(std::string(createT) + "dm_select_table (TableName=T); dm_add_record (a=7);"), "");
  // The loop adds 29 terms to the first one, 30 in all; any term past those is refused.
  std::string terms = "a=7";
  for (int i = 1; i < 30; ++i) terms += " && a=7";
  EXPECT_EQ(dml("dm_select_table (TableName=T); dm_select_record (" + terms + ");"), "");
  EXPECT_EQ(dml("dm_select_table (TableName=T); dm_select_record (" + terms + " || a=1);"), "to many qualifiers");
}

TEST_F(DmlParse, ValueAndNameRefusals) {
  ASSERT_EQ(dml(createT), "");
  const struct {
    std::string statement;
    std::string message;
  } cases[] = {
      {"dm_select_table (TableName=T); dm_add_record (a=-5);", "number expected"},
      {"dm_select_table (TableName=T); dm_add_record (a=abc);", "number expected"},
      {"dm_select_table (TableName=T); dm_add_record (a=));", "number expected"},
      {"dm_select_table (TableName=T); dm_add_record (s=12);", "ascii/hex string expected"},
      {"dm_select_table (TableName=T); dm_add_record (s=,);", "ascii/hex string expected"},
      {"dm_select_table (TableName=T); dm_add_record (abcdefgh=1);", "invalid field length"},
      {"dm_select_table (TableName=T); dm_add_record (\"\"=1);", "invalid field name"},
      {"dm_select_table (TableName=T); dm_add_record (zz=1);", "unknown field"},
      {"dm_select_table (TableName=T); dm_select_record (a=-1);", "number expected"},
      {"dm_select_table (TableName=ABCDEFGHIJKLMNO);", "invalid table name length"},
      {"dm_select_record next;", "select table first"},
      {"dm_add_record (a=1);", "select first a table"},
      {"dm_select_table (TableName=T)", "Unexpected end reached"},
  };
  for (const auto& c : cases) EXPECT_EQ(dml(c.statement), c.message) << c.statement;
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(DmlParse, NextOnTheLastRecordSelectsTheFirst) {
  ASSERT_EQ(dml(std::string(createT) + "dm_select_table (TableName=T); dm_add_record (a=1); dm_add_record (a=2);"),
            "");
  // After the last record, a=2, is selected, next moves to the first, so the change lands on a=1;
  // next with no record selected is accepted.
  EXPECT_EQ(dml("dm_select_table (TableName=T); dm_select_record (a=2); dm_select_record next; "
                "dm_change_record (s=\"first\");"),
            "");
  EXPECT_EQ(rows("T"), "a : 1|s : first|*************************|a : 2|s : 0xffffffffffffffff|*************************|");
  EXPECT_EQ(dml("dm_select_table (TableName=T); dm_select_record next; dm_select_record next;"), "");
}

TEST_F(DmlParse, AndBindsBeforeOr) {
  ASSERT_EQ(dml("dm_create_table (TableName=R, MaxNbrRecords=5, Persistency=disk, (FieldName=a, FieldType=INT), "
                "(FieldName=b, FieldType=INT), (FieldName=c, FieldType=INT), (FieldName=d, FieldType=INT));"
                "dm_select_table (TableName=R); dm_add_record (a=2, b=1, c=1, d=2); dm_add_record (a=2, b=1, c=1, d=1);"),
            "");
  // Read as a=1 || (b=1 && c=1 && d=1): the first record fails on a=1 and on d=2, the second
  // matches, so only the second becomes a=9.
  EXPECT_EQ(dml("dm_select_table (TableName=R); dm_select_record (a=1 || b=1 && c=1 && d=1); dm_change_record (a=9);"),
            "");
  EXPECT_EQ(rows("R"),
            "a : 2|b : 1|c : 1|d : 2|*************************|a : 9|b : 1|c : 1|d : 1|*************************|");
}

TEST_F(DmlParse, CreateRefusalsKeepTheSession) {
  std::string fields89;
  // Eighty-nine fields are refused as "invalid field description".
  for (int i = 0; i < 89; ++i) fields89 += ", (FieldName=f" + std::to_string(i) + ")";
  const struct {
    std::string statement;
    std::string message;
  } cases[] = {
      {"dm_create_table (TableName=ABCDEFGHIJKLMN, MaxNbrRecords=5, Persistency=disk, (FieldName=x));",
       "invalid table name length"},
      {"dm_create_table (TableName=9x, MaxNbrRecords=5, Persistency=disk, (FieldName=x));", "invalid table name"},
      {"dm_create_table (TableName=MappingTable, MaxNbrRecords=5, Persistency=disk, (FieldName=x));",
       "invalid table name"},
      {"dm_create_table (TableName=idxTable_dm, MaxNbrRecords=5, Persistency=disk, (FieldName=x));",
       "invalid table name"},
      {"dm_create_table (TableName=\"a/b\", MaxNbrRecords=5, Persistency=disk, (FieldName=x));",
       "invalid table name"},
      {"dm_create_table (TableName=\"a..b\", MaxNbrRecords=5, Persistency=disk, (FieldName=x));",
       "invalid table name"},
      {"dm_create_table (TableName=Z, MaxNbrRecords=0, Persistency=Resetsafe, (FieldName=x));",
       "persistency level error"},
      {"dm_create_table (TableName=Z, MaxNbrRecords=4000000, Persistency=disk, (FieldName=x));",
       "max nbr of object/records reached"},
      {"dm_create_table (TableName=Z, MaxNbrRecords=5, Persistency=disk, (FieldName=x), (FieldName=x));",
       "field name already defined"},
      {"dm_create_table (TableName=Z, MaxNbrRecords=5, Persistency=disk, (FieldName=__oi__));",
       "field name already defined"},
      {"dm_create_table (TableName=Z, MaxNbrRecords=5, Persistency=disk" + fields89 + ");",
       "invalid field description"},
      {"dm_create_table (TableName=Z, MaxNbrRecords=5, Persistency=disk, (FieldName=x, FieldType=STRING, "
       "FieldLength=600));",
       "max record length exeeded"},
  };
  for (const auto& c : cases) EXPECT_EQ(dml(c.statement), c.message) << c.statement;
  EXPECT_TRUE(dbt::reports().empty());
  // After every refusal a valid create still works, and dm_table_ident returns 0 for both T and
  // RS.
  EXPECT_EQ(dml(createT), "");
  T_TableId id = 0;
  EXPECT_EQ(dm_table_ident("T", &id), 0u);
  EXPECT_EQ(dml("dm_create_table (TableName=RS, MaxNbrRecords=5, Persistency=Resetsafe, (FieldName=x));"), "");
  EXPECT_EQ(dm_table_ident("RS", &id), 0u);
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(DmlParse, HeldDeleteIsDroppedWhenTheCreateFails) {
  ASSERT_EQ(dml(std::string(createT) + "dm_select_table (TableName=T); dm_add_record (a=5);"), "");
  EXPECT_EQ(loadFile("dm_delete_table (TableName=T);\n\rdm_create_table (TableName=T, MaxNbrRecords=5, "
                     "Persistency=disk, (FieldName=abcdefgh));\n\r"),
            "Line 2:invalid field length");
  EXPECT_EQ(rows("T"), "a : 5|s : 0xffffffffffffffff|*************************|");
  EXPECT_EQ(loadFile("dm_delete_table (TableName=T);\n\rdm_select_table (TableName=T);\n\r"),
            "Line 2:class/table does not exist");
  EXPECT_EQ(dm("pt T"), "invalid table name\n\r");
  EXPECT_TRUE(dbt::reports().empty());
}

// Deleting the table also drops the selected record, so dm_delete_record asks for a selection.
TEST_F(DmlParse, RecordSelectionDroppedWithItsTable) {
  ASSERT_EQ(dml(std::string(createT) + "dm_select_table (TableName=T); dm_add_record (a=5);"), "");
  EXPECT_EQ(dml("dm_delete_table (TableName=T);"), "");
  EXPECT_EQ(dml("dm_delete_record;"), "select record first");
  EXPECT_TRUE(dbt::reports().empty());
}

}  // namespace

namespace {

// Valid statements with pieces cut out, doubled or swapped: whatever the
// edit, the statement is refused with a message and never ends the run.
TEST_F(DmlParse, EditedStatementsNeverEndTheRun) {
  // A valid statement sequence using every statement kind, a string and a hex value, and both &&
  // and ||; each round edits a copy of it.
  const std::string valid = std::string(createT) +
                            " dm_select_table (TableName=T); dm_add_record (a=5, s=\"ab\"); dm_select_record (a=5 && "
                            "s=0x6162 || a=7); dm_change_record (s=\"x\"); dm_select_record next; dm_delete_record;"
                            " dm_delete_table (TableName=T);";
  // A fixed seed makes every run apply the same 400 edited texts, and a failure prints the text
  // that caused it.
  std::uint32_t seed = 12345;
  auto next = [&seed](std::size_t bound) {
    // Linear congruential step wrapping in uint32; bits from 8 up are taken because the lowest
    // bits of such a generator repeat in short cycles.
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 8) % bound);
  };
  for (int round = 0; round < 400; ++round) {
    std::string text = valid;
    // One to three edits per round, each spanning 1 to 12 characters.
    for (int edits = 1 + static_cast<int>(next(3)); edits > 0; --edits) {
      const std::size_t at = next(text.size());
      const std::size_t len = 1 + next(12);
      switch (next(3)) {
        case 0: text.erase(at, len); break;
        // Inserts a copy of up to len characters taken from elsewhere in the text; substr stops at
        // the end of the text.
        case 1: text.insert(at, text.substr(next(text.size()), len)); break;
        // The list holds 11 characters, so next(11) picks any of them.
        default: text[at] = "(),;=&|\"-0x"[next(11)]; break;
      }
    }
    // Deletes T first so each round starts without it, whatever the last round left; the answer is
    // ignored.
    dml("dm_delete_table (TableName=T);");
    dml(text);
    // reports()[0] is read only when the list is not empty, because the streamed message is
    // evaluated only on failure.
    ASSERT_TRUE(dbt::reports().empty()) << text << "\n" << dbt::reports()[0].info;
  }
}

}  // namespace
