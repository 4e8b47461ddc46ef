// The SQL export: the sample script byte for byte, the value forms, the
// index lines, refused tables, the locations, and the load of an export.
#include <gtest/gtest.h>

#include <string>

#include "platform/fsapi/File.h"
#include "sql_db.h"

namespace {

using dbg::createT;
using sqltest::SqlDb;

class SqlExport : public SqlDb {
 protected:
  // Every test starts with table T holding one record, a=5 and s="ab"; an empty dml answer means
  // the script printed nothing.
  void SetUp() override {
    SqlDb::SetUp();
    ASSERT_EQ(dml(std::string(createT) + " dm_select_table (TableName=T); dm_add_record (a=5, s=\"ab\");"), "");
  }
};

// The prologue of every export: the attach and BEGIN, then the two meta tables dropped and created
// again. Lines end in "\n\r".
const char* const header =
    "ATTACH DATABASE \"dm\" AS dm;\n\rBEGIN;\n\rDROP TABLE dm.MappingTable;\n\r"
    "CREATE TABLE dm.MappingTable(id INT,tableName varchar(50),persistency varchar(20),maxRecords INT,"
    "PRIMARY KEY(id));\n\rDROP TABLE dm.MappingFields;\n\r"
    "CREATE TABLE dm.MappingFields(tableId INT,fieldId INT,fieldName varchar(50),fieldType varchar(10),"
    "defaultvalue INT,PRIMARY KEY(tableId,fieldId));\n\r";

// The part of the export for T: its id 1024 (0x400) and its fields in the meta tables, with the
// default 1 of a and null for s, then its own drop, create and the one record.
const char* const sampleT =
    "INSERT INTO dm.MappingTable VALUES(1024,'T','disk',100);\n\r"
    "INSERT INTO dm.MappingFields VALUES(1024,1,'a','uint',1);\n\r"
    "INSERT INTO dm.MappingFields VALUES(1024,2,'s','string(8)',null);\n\r"
    "DROP TABLE dm.T;\n\rCREATE TABLE dm.T(\n\r  [a] BIGINT default 1,\n\r  [s] VARCHAR(8)\n\r);\n\r\n\r"
    "INSERT INTO dm.T VALUES(\n\r5,'ab');\n\r\n\r";

TEST_F(SqlExport, SampleScriptAndItsLoad) {
  EXPECT_EQ(dm("table2sql t.sql T dm"), "SQL database generated\n\r");
  EXPECT_EQ(dbt::readFile("t.sql"), std::string(header) + sampleT + "COMMIT;\n\r");
  const std::string loaded = dm("loadsql t.sql");
  // The load reports in "\r\n" lines, unlike the export's "\n\r", and must not report an SQL
  // error.
  EXPECT_NE(loaded.find("table T dropped.\r\ntable T created.\r\n"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("SQL error: error"), std::string::npos) << loaded;
  EXPECT_EQ(dm("table2sql t2.sql T dm"), "SQL database generated\n\r");
  // Exporting after the load gives the same bytes, so export and load are inverse on this table.
  EXPECT_EQ(dbt::readFile("t2.sql"), dbt::readFile("t.sql"));
  EXPECT_EQ(rows("T"), "a : 5|s : ab|*************************|");
}

TEST_F(SqlExport, DumpAndSchemaWithoutPrefix) {
  // Through "loadsql", .schema and .dump write the same statements as the export but without the
  // "dm." prefix; .schema of MappingFields gives a fixed description with a note line.
  EXPECT_EQ(sql(".schema T"), "CREATE TABLE T(\n\r  [a] BIGINT default 1,\n\r  [s] VARCHAR(8)\n\r);\n\r\n\r");
  EXPECT_EQ(sql(".dump T;"), "CREATE TABLE T(\n\r  [a] BIGINT default 1,\n\r  [s] VARCHAR(8)\n\r);\n\r\n\r"
                             "INSERT INTO T VALUES(\n\r5,'ab');\n\r\n\r");
  EXPECT_EQ(sql(".schema MappingFields"),
            "CREATE TABLE MappingFields(tableName varchar(50),fieldName varchar(50),fieldType varchar(10),"
            "defaultvalue INT);\r\nnote:fieldType:uchar,char,short,ushort,ulong,long,string(n)\r\n");
}

TEST_F(SqlExport, AwkwardValuesLoadBackUnchanged) {
  ASSERT_EQ(dml("dm_create_table (TableName=E, MaxNbrRecords=5, Persistency=disk, (FieldName=s, FieldType=STRING, "
                "FieldLength=4), (FieldName=c, FieldType=CHAR), (FieldName=t, FieldType=TIME), (FieldName=\"x.y\", "
                "FieldType=SHORT, FieldInit=4294967295)); dm_select_table (TableName=E); "
                "dm_add_record (s=0x61276200, c=39, t=0xFFFFFFFB); dm_add_record (s=\"\", c=0, t=3);"),
            "");
  EXPECT_EQ(dm("table2sql e1.sql E dm"), "SQL database generated\n\r");
  const std::string text = dbt::readFile("e1.sql");
  // The string holding a quote and a zero byte is written as hex, c=39 as x'27', the time
  // 0xFFFFFFFB as -5, the empty string as '', and the init 4294967295 of a SHORT as 65535; the
  // name "x.y" keeps its quotes.
  for (const char* part : {"x'61276200',x'27',-5,", "'',x'00',3,", "'\"x.y\"','short',65535);", "[\"x.y\"] SMALLINT"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  dm("loadsql e1.sql");
  EXPECT_EQ(dm("table2sql e2.sql E dm"), "SQL database generated\n\r");
  // The second export matches the first, so none of these forms changes across a load.
  EXPECT_EQ(dbt::readFile("e2.sql"), text);
}

TEST_F(SqlExport, IndexLinesFromTheIndexTable) {
  addTables(sqltest::indexFixture);
  // The index lines come from the idxTable_dm records with tableId 0x400, in record order; the
  // record for 0x401 adds nothing to T.
  EXPECT_EQ(sql(".schema T"), "CREATE TABLE T(\n\r  [a] BIGINT default 1,\n\r  [s] VARCHAR(8)\n\r);\n\r\n\r"
                              "CREATE INDEX ab on T (a);\n\r\n\rCREATE INDEX abc on T (a,s);\n\r\n\r");
  const std::string loaded = sql(".schema T\nCREATE INDEX x ON T (a);");
  // An index in a loaded script is refused with the console message, not built.
  EXPECT_NE(loaded.find("SQL error: command currently disabled\r\n"), std::string::npos);
}

TEST_F(SqlExport, TablesTheImportCannotBuildAreLeftOut) {
  ASSERT_EQ(dml("dm_create_table (TableName=B, MaxNbrRecords=5, Persistency=disk, (FieldName=\"a-b\"));"), "");
  // A field named "a-b" keeps B out of the export; the refusal is printed and the rest, T
  // included, is still written.
  EXPECT_EQ(dm("db2sql all.sql dm"), "table B not exported\n\rSQL database generated\n\r");
  const std::string text = dbt::readFile("all.sql");
  EXPECT_NE(text.find("CREATE TABLE dm.T("), std::string::npos);
  EXPECT_EQ(text.find("dm.B"), std::string::npos);
  EXPECT_EQ(dm("table2sql b.sql B dm"), "table B not exported\n\rSQL database generated\n\r");
}

TEST_F(SqlExport, LocationsAndRefusedFiles) {
  EXPECT_EQ(dm("db2sql p.sql dmprot"), "SQL database generated\n\r");
  EXPECT_EQ(dbt::readFile("p.sql").find("dm.T"), std::string::npos);
  // An unknown location prints the list of allowed names, yet the file is still written and still
  // ends with COMMIT.
  EXPECT_EQ(dm("db2sql x.sql foo"), "dbName should be dm|dmprot|dmRO|rs\n\r");
  EXPECT_EQ(dbt::readFile("x.sql").substr(dbt::readFile("x.sql").size() - 11), "\n\rCOMMIT;\n\r");
  // A directory that does not exist is refused with the open message before anything is written.
  EXPECT_EQ(dm("db2sql nodir/x.sql dm"), "Unable to open the file :nodir/x.sql: No such file or directory\n\r");
  // A table name that does not exist is not refused: the export still reports success.
  EXPECT_EQ(dm("table2sql none.sql NOPE dm"), "SQL database generated\n\r");
  EXPECT_EQ(dm("loadsql nothere.sql"), "Unable to open the file :nothere.sql: No such file or directory\n\r");
}

}  // namespace
