// The SQL statements on the open database: the sample session, refusals
// that keep the run going, exact text comparisons, held drops and the
// index statements.
#include <gtest/gtest.h>

#include <string>

#include "datamngt/api/Database.h"
#include "db_test_database.h"
#include "sql_db.h"

namespace sqltest {

// The index table idxTable_dm (id 0x420, room for 20 records) holds two definitions for table
// 0x400 and one named "ab" for table 0x401.
const char* const indexFixture =
    "keepconfig\ntable idxTable_dm id=0x420 max=20\nfield tableId ushort 2\nfield idxName string 32\n"
    "field indices string 200\nrecord 0 tableId=0x400 idxName=\"ab\" indices=\"a\"\n"
    "record 1 tableId=0x400 idxName=\"abc\" indices=\"a,s\"\nrecord 2 tableId=0x401 idxName=\"ab\" indices=\"x\"\nend\n";

void SqlDb::addTables(const std::string& fixture) {
  // The database is closed before makeFixture writes container "c" and is opened read-write on it
  // afterwards.
  d_Database::instance()->close();
  dbt::makeFixture(fixture, "c");
  dbt::openDb(*d_Database::instance(), "c", d_Database::readWrite);
  // Clearing the console leaves each test only the output of its own commands.
  dbt::clearConsole();
}

}  // namespace sqltest

namespace {

using sqltest::SqlDb;

// Runs a create, two inserts and then each kind of statement once, ending with the drop of a meta
// table and a BEGIN, both of which are refused.
const char* const sampleScript =
    "CREATE TABLE Q (a INT, s VARCHAR(8));\nINSERT INTO Q VALUES(5,'ab');\nINSERT INTO Q VALUES(6,'abc');\n"
    "SELECT * FROM Q WHERE s='ab';\nDELETE FROM Q WHERE s='ab';\nUPDATE Q SET a=1;\nUPDATE Q SET a<9 WHERE s='abc';\n"
    "SELECT * FROM Q;\nSELECT * FROM MappingTable WHERE tableName>'Q';\nDROP TABLE MappingTable;\nBEGIN;\n";

TEST_F(SqlDb, SampleSession) {
  // A SELECT prints matching rows as INSERT statements, an UPDATE without WHERE is refused, "SET
  // a<9" sets a to 9, and a SELECT on MappingTable with '>' is refused.
  EXPECT_EQ(sql(sampleScript),
            "table Q created.\r\nINSERT INTO Q VALUES(\n\r5,'ab');\n\rnbr of records removed :1\r\n"
            "SQL error: where qualification missing.\r\nupdated done\r\nINSERT INTO Q VALUES(\n\r9,'abc');\n\r"
            "SQL error: only equal operator can be specified\r\n"
            "SQL error: meta table MappingTable is not dropped but ignored.\r\n"
            "begin ignored transactions are not supported.\r\n");
  EXPECT_EQ(rows("Q"), "a : 9|s : abc|*************************|");
  const std::string help = sql(".help");
  EXPECT_EQ(help.substr(0, 61), ".dump TABLE      Dump the database in an SQL text format\r\n.he");
  // The help ends with the DROP INDEX line, which is 24 characters long.
  EXPECT_EQ(help.size() - help.find("DROP INDEX index-name;\r\n"), 24u);
}

TEST_F(SqlDb, ParseErrorKeepsEarlierStatements) {
  EXPECT_EQ(sql("CREATE TABLE R (a INT);\nINSERT INTO R VALUES(1);\nSELECT a,b,c FROM R;\nINSERT INTO R VALUES(2);"),
            "table R created.\r\nSQL error: error encountered at line 3: parse error\r\n");
  EXPECT_EQ(rows("R"), "a : 1|*************************|");
}

struct Refusal {
  const char* statement;
  const char* output;
};

// Each refusal is printed and the run goes on; names show the limits, as 14 letters are too many
// for a table and 9 for a field.
const Refusal refusals[] = {
    {"SELECT * FROM ABCDEFGHIJKLMNOP;", "SQL error: table ABCDEFGHIJKLMNOP does not exist.\r\n"},
    {"CREATE TABLE MappingFields (a INT);", "SQL error: meta table MappingFields is not created but ignored.\r\n"},
    {"CREATE TABLE idxTable_dm (a INT);", "SQL error: could not create table idxTable_dm: invalid table name\r\n"},
    {"CREATE TABLE ABCDEFGHIJKLMN (a INT);", "SQL error: could not create table ABCDEFGHIJKLMN: invalid table name\r\n"},
    {"CREATE TABLE W (abcdefghi INT);", "SQL error: could not create table W: field name too long \r\n"},
    {"CREATE TABLE W (a INT, a INT);", "SQL error: could not create table W: field name already defined\r\n"},
    {"CREATE TABLE W (s VARCHAR(600));", "SQL error: could not create table W: max record length exeeded\r\n"},
    {"CREATE TABLE W (s VARCHAR(-5));", "SQL error: could not create table W: invalid field description\r\n"},
    {"CREATE TABLE Q (a INT);", "SQL error: table Q already exists.\r\n"},
    {"INSERT INTO MappingTable VALUES('V','volatile',10);\nCREATE TABLE V (a INT);",
     "SQL error: could not create table V: persistency level error\r\n"},
    {"INSERT INTO MappingTable VALUES('V','rs',10);\nCREATE TABLE V (a INT);",
     "SQL error: could not create table V: function not implemented\r\n"},
    {"INSERT INTO MappingTable VALUES('A','disk',10);\nCREATE TABLE B (a INT);",
     "SQL error: create statement for table B does not match with previous insert of A in MappingTable.\r\n"},
    {"INSERT INTO MappingTable VALUES('a/b','disk',10);\nCREATE TABLE a (x INT);",
     "SQL error: create statement for table a does not match with previous insert of a/b in MappingTable.\r\n"},
    {"INSERT INTO MappingTable VALUES('V',3);", "SQL error: insufficient data fields provided for table MappingTable\r\n"},
    {"INSERT INTO Q VALUES(NULL,'x');", "SQL error: Null values are not allowed in table Q\r\n"},
    {"INSERT INTO Q VALUES(1,'abcdefghi');",
     "SQL error: invalid length for string value for Q.s\r\n           maximum string length is 8\r\n"},
    {"INSERT INTO Q VALUES(1,x'6162');",
     "SQL error: invalid length for hexadecimal string value for Q.s\r\n           maximum string length is 8\r\n"},
    {"INSERT INTO Q VALUES('1','x');", "SQL error: String input provided for non string field Q.a\r\n"},
    {"INSERT INTO Q VALUES(1,2);", "SQL error: String input expected for string field Q.s\r\n"},
    {"INSERT INTO Q VALUES(1);",
     "SQL error: inconsistent number of field values provided for table Q\r\n"
     "           expected 2, but provided 1 in insert statement\r\n"},
    {"INSERT INTO N VALUES(1);", "SQL error: table N does not exist\r\n"},
    {"SELECT * FROM Q WHERE a=NULL;", "SQL error: Null values are not allowed in table Q\r\n"},
    {"SELECT * FROM Q WHERE s=5;", "SQL error: String input expected for string field Q.s\r\n"},
    {"SELECT * FROM Q WHERE z=5;", "SQL error: invalid field name: z\r\n"},
    {"DELETE FROM Q WHERE s='abcdefghij';",
     "SQL error: invalid length for string value for Q.s\r\n           maximum string length is 8\r\n"},
    {"UPDATE Q SET s=NULL WHERE a=5;", "SQL error: Null values are not allowed in table Q\r\n"},
    {"UPDATE Q SET z=1 WHERE a=5;", "SQL error: invalid field name: z\r\n"},
    {"UPDATE MappingFields SET a=1 WHERE a=5;", "SQL error: meta table MappingFields can not be updated.\r\n"},
    {"DELETE FROM MappingTable;", "SQL error: meta table MappingTable can not be deleted.\r\n"},
    {"DROP TABLE N;", "SQL error: table N does not exist and can not be dropped.\r\n"},
    {"SELECT * FROM MappingTable;", "SQL error: tableName field required\r\n"},
    {"SELECT * FROM MappingTable WHERE a='Q';", "SQL error: only tableName field can be specified\r\n"},
    {"SELECT * FROM MappingTable WHERE tableName=5;", "SQL error: only string value allowed\r\n"},
    {"CREATE INDEX i ON Q (a);", "SQL error: command currently disabled\r\n"},
    {"CREATE INDEX i ON MappingTable (a);", "SQL error: table name MappingTable not allowed.\r\n"},
    {"DROP INDEX MappingFields;", "SQL error: table name MappingFields not allowed.\r\n"},
};

TEST_F(SqlDb, RefusalsKeepTheRunAndTheTables) {
  ASSERT_EQ(sql("CREATE TABLE Q (a INT, s VARCHAR(8));\nINSERT INTO Q VALUES(5,'ab');"), "table Q created.\r\n");
  for (const Refusal& r : refusals) {
    EXPECT_EQ(sql(r.statement), r.output) << r.statement;
    // After every refusal Q still holds only its first record.
    EXPECT_EQ(rows("Q"), "a : 5|s : ab|*************************|") << r.statement;
  }
  // Q's meta rows still read disk, 262143 records and the fields int and string(8), so no refusal
  // touched them.
  EXPECT_EQ(sql("SELECT * FROM MappingTable WHERE tableName='Q';\nSELECT * FROM MappingFields WHERE tableName='Q';"),
            "INSERT INTO MappingTable VALUES('Q','disk',262143);\r\n"
            "INSERT INTO MappingFields VALUES('Q','a','int',null);\r\n"
            "INSERT INTO MappingFields VALUES('Q','s','string(8)',null);\r\n");
}

TEST_F(SqlDb, TextsCompareWhole) {
  ASSERT_EQ(sql("CREATE TABLE T (s VARCHAR(4), c CHAR);\nINSERT INTO T VALUES('ab','x');\n"
                "INSERT INTO T VALUES('abc','y');\nINSERT INTO T VALUES('abcd','x');"),
            "table T created.\r\n");
  // 'abcd' is found only in the row holding exactly 'abcd', not in the rows whose text it begins
  // with.
  EXPECT_EQ(sql("SELECT * FROM T WHERE s='abcd';"), "INSERT INTO T VALUES(\n\r'abcd','x');\n\r");
  EXPECT_EQ(sql("SELECT * FROM T WHERE c='xyz' and s>='abc';"), "INSERT INTO T VALUES(\n\r'abcd','x');\n\r");
  // Only 'ab' goes, though 'abc' and 'abcd' begin with it.
  EXPECT_EQ(sql("DELETE FROM T WHERE s='ab';"), "nbr of records removed :1\r\n");
  EXPECT_EQ(rows("T"), "s : abc|c : y|*************************|s : abcd|c : x|*************************|");
  // A text longer than its field is refused as INSERT refuses it, never cut.
  EXPECT_EQ(sql("UPDATE T SET s='abcdefgh' WHERE c=x'78';\nSELECT * FROM T WHERE c='x';"),
            "SQL error: invalid length for string value for T.s\r\n"
            "           maximum string length is 4\r\n"
            "INSERT INTO T VALUES(\n\r'abcd','x');\n\r");
  // x'78' picks the same row as c='x' below, so the WHERE matches hex and text alike.
  EXPECT_EQ(sql("UPDATE T SET s='ab' WHERE c=x'78';\nSELECT * FROM T WHERE c='x';"),
            "updated done\r\nINSERT INTO T VALUES(\n\r'ab','x');\n\r");
}

TEST_F(SqlDb, ValuesAreStoredByFieldType) {
  ASSERT_EQ(sql("CREATE TABLE N (u TINYINT, c CHAR, h SMALLINT, b BIGINT, i INT, t TIMESTAMP, [\"a.b\"] INT);\n"
                "INSERT INTO N VALUES(255,x'4142',65535,4294967295,-2147483648,4294967295,7);\n"
                "INSERT INTO N VALUES(1,'AB',-5,2147483648,-1,0,8);"),
            "table N created.\r\n");
  // 65535 in a SMALLINT and 4294967295 in a TIMESTAMP read back as -1; the CHAR keeps 'B' of
  // x'4142' but 'A' of 'AB'; the quoted name reads as a.b.
  EXPECT_EQ(rows("N"),
            "u : 255|c : B|h : -1|b : 4294967295|i : -2147483648|t : -1|a.b : 7|*************************|"
            "u : 1|c : A|h : -5|b : 2147483648|i : -1|t : 0|a.b : 8|*************************|");
  EXPECT_EQ(sql("SELECT * FROM N WHERE b=2147483648;"), "INSERT INTO N VALUES(\n\r1,'A',-5,2147483648,-1,0,8);\n\r");
  // DELETE without WHERE is allowed and empties N, unlike UPDATE without WHERE.
  EXPECT_EQ(sql("DELETE FROM N;\n"), "all records deleted from table N.\r\n");
  EXPECT_EQ(rows("N"), "");
}

// A number that fits the field neither as signed nor as unsigned is refused,
// never cut to its low bits.
TEST_F(SqlDb, NumbersThatFitNoWayAreRefused) {
  ASSERT_EQ(sql("CREATE TABLE N (u TINYINT, h SMALLINT, b BIGINT);"), "table N created.\r\n");
  const struct {
    const char* values;
    const char* field;
  } cases[] = {
      {"256,0,0", "u"}, {"-129,0,0", "u"}, {"0,65536,0", "h"}, {"0,70000,0", "h"}, {"0,-32769,0", "h"},
      {"0,0,4294967296", "b"}, {"0,0,-2147483649", "b"}, {"0,0,99999999999999999999", "b"},
  };
  // TINYINT takes -128 to 255, SMALLINT -32768 to 65535 and BIGINT -2147483648 to 4294967295; each
  // value here lies outside its field, so N stays empty.
  for (const auto& c : cases) {
    EXPECT_EQ(sql(std::string("INSERT INTO N VALUES(") + c.values + ");"),
              std::string("SQL error: value out of range for N.") + c.field + "\r\n")
        << c.values;
  }
  EXPECT_EQ(rows("N"), "");
  ASSERT_EQ(sql("INSERT INTO N VALUES(-128,-32768,-2147483648);"), "");
  // The lowest values are kept but read back unsigned: -128 as 128 and -2147483648 as 2147483648.
  EXPECT_EQ(rows("N"), "u : 128|h : -32768|b : 2147483648|*************************|");
}

TEST_F(SqlDb, MetaRowsDefineTheNextTable) {
  // The meta rows, with or without ids, define M: its fields come from MappingFields, not from the
  // "(x INT)" of the CREATE, so the insert takes three values; float falls back to short with a
  // message.
  EXPECT_EQ(sql("INSERT INTO MappingTable VALUES(1,'M','diskprot',5);\n"
                "INSERT INTO MappingFields VALUES(1,1,'\"a.b\"','short',-2);\n"
                "INSERT INTO MappingFields VALUES(1,2,'abcdefgh','float',NULL);\n"
                "INSERT INTO MappingFields VALUES('s','string(3)',7);\n"
                "CREATE TABLE M (x INT);\nINSERT INTO M VALUES(1,2,'xyz');\nSELECT * FROM M WHERE abcdefgh=2;\n"
                "SELECT * FROM MappingTable WHERE tableName='M';"),
            "SQL error: Invalid data type specified :float\r\n           Defaulting to short\r\n"
            "table M created.\r\nINSERT INTO M VALUES(\n\r1,2,'xyz');\n\r"
            "INSERT INTO MappingTable VALUES('M','diskprot',5);\r\n");
  // The default -2 of the short field reads back as 65534.
  EXPECT_EQ(sql("SELECT * FROM MappingFields WHERE tableName='M';"),
            "INSERT INTO MappingFields VALUES('M','\"a.b\"','short',65534);\r\n"
            "INSERT INTO MappingFields VALUES('M','abcdefgh','short',null);\r\n"
            "INSERT INTO MappingFields VALUES('M','s','string(3)',7);\r\n");
}

TEST_F(SqlDb, HeldDropsNeverLoseATable) {
  ASSERT_EQ(sql("CREATE TABLE H (a INT);\nINSERT INTO H VALUES(1);\nINSERT INTO H VALUES(2);"), "table H created.\r\n");
  // When the CREATE after a held drop fails, H stays with both records; an insert after a failed
  // re-creation is ignored.
  EXPECT_EQ(sql("DROP TABLE H;\nCREATE TABLE H (a INT, b FLOAT);"),
            "SQL error: error encountered at line 2: parse error\r\n"
            "SQL error: table H not dropped: the CREATE TABLE after it failed.\r\n");
  EXPECT_EQ(sql("INSERT INTO MappingTable VALUES('H','volatile',10);\nDROP TABLE H;\nCREATE TABLE H (a INT);\n"
                "INSERT INTO H VALUES(1);"),
            "SQL error: could not create table H: persistency level error\r\n"
            "SQL error: table H not dropped: the CREATE TABLE after it failed.\r\n"
            "SQL error: table H was not re-created, insert ignored.\r\n");
  EXPECT_EQ(rows("H"), "a : 1|*************************|a : 2|*************************|");
  // A drop followed by a successful create replaces H, so only the new record remains.
  EXPECT_EQ(sql("DROP TABLE H;\nCREATE TABLE H (b SMALLINT);\nINSERT INTO H VALUES(3);"),
            "table H dropped.\r\ntable H created.\r\n");
  EXPECT_EQ(rows("H"), "b : 3|*************************|");
  EXPECT_EQ(sql("DROP TABLE H;\nSELECT * FROM H;"), "table H dropped.\r\nSQL error: table H does not exist.\r\n");
}

TEST_F(SqlDb, IndexDefinitionsAreDroppedByExactName) {
  ASSERT_EQ(sql("CREATE TABLE T (a INT, s VARCHAR(8));"), "table T created.\r\n");
  addTables(sqltest::indexFixture);
  // Both definitions named "ab" go, the one for table 0x401 too, while "abc", which begins with
  // "ab", stays; nothing is printed.
  EXPECT_EQ(sql("DROP INDEX ab;"), "");
  EXPECT_EQ(rows("idxTable_dm"), "tableId : 1024|idxName : abc|indices : a,s|*************************|");
}

}  // namespace
