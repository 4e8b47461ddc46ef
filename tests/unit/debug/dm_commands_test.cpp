// The "dm" command set on an open database.
#include <gtest/gtest.h>

#include <string>

#include "datamngt/error/DmTrace.h"
#include "debug/DmTrDe.h"
#include "debug_db_support.h"
#include "platform/fsapi/File.h"
#include "platform/trace/OstreamSinks.h"

namespace {

using dbg::createT;

// Drives the debug command line through the fixture's dm helper and compares each answer, ending
// in "\n\r", with the exact expected text. dml returns an empty string when every statement
// succeeds. makeT builds table T from createT and adds records whose field a counts up from zero,
// so tests that need rows call it first. The tests cover argument and usage messages, the 14 and
// 15 character table name boundary, refusals that leave the session usable, the error logging
// switch, indexed and hexadecimal printing, notification trace lines and the help texts.
class DmCommands : public dbg::DebugDb {
 protected:
  // The creation, selection and every add go into one DML text and run in a single dml call;
  // records=0 leaves T empty. ASSERT_EQ in a void helper returns only from makeT, so the calling
  // test keeps running after a failure.
  void makeT(int records) {
    std::string adds;
    // Example: records=2 appends " dm_add_record (a=0); dm_add_record (a=1);".
    for (int i = 0; i < records; ++i) adds += " dm_add_record (a=" + std::to_string(i) + ");";
    ASSERT_EQ(dml(std::string(createT) + " dm_select_table (TableName=T);" + adds), "");
  }
};

TEST_F(DmCommands, ArgumentMessages) {
  // Each row pairs a command line with its complete answer. "dm  dm_sync;" is answered as an
  // unsupported "dm" command, while "dm_sync;" gets "unknown command", the same text dml returns
  // for it in the parse tests.
  const struct {
    const char* line;
    const char* out;
  } cases[] = {
      {"loaddml", "Wrong argument given for loaddml\n\r"},
      {"table2dml", "FileName missing for table2dml\n\r"},
      {"table2dml f.dml", "Wrong argument given for table2dml\n\r"},
      {"table2dml f.dml /x", "Wrong argument given for table2dml\n\r"},
      {"table2xml", "FileName missing for table2xml\n\r"},
      {"table2sql", "FileName missing for table2sql\n\r"},
      {"table2sql f", "tableName missing for table2sql\n\r"},
      {"table2sql f T", "Database name or tablespace name missing for table2sql\n\r"},
      {"db2sql f", "Database name or tablespace name missing for db2sql\n\r"},
      {"loadsql", "FileName missing for loadsql\n\r"},
      {"loadsql f", "Unable to open the file :f: No such file or directory\n\r"},
      {"sql", "Enter \".help\" for instructions \n\rend read sql commands\n\r"},
      {"errLog bad", "Unknown option\n\r"},
      {"cache bad", "Unknown option\n\r"},
      {"clean bad", "Unknown option\n\r"},
      {"trt", "missing option\n\r"},
      {"trr", "missing option\n\r"},
      {"trf x", "missing option\n\r"},
      {"try", "missing option\n\r"},
      {"pt", "No argument given for pt\n\r"},
      {"pt /x", "Not enough arguments given for pt\n\r"},
      {"pt NOPE", "invalid table name\n\r"},
      {"pti NOPE", "NOPE unknown\n\r"},
      {"renDataStruct T", "usage: renDataStruct oldName newName\n\r"},
      {"dm_table_lock 1", "Wrong argument given for dm_table_lock\n\r"},
      {"dm_table_unlock", "Wrong argument given for dm_table_unlock\n\r"},
      {"dm_lock", "Wrong argument given for dm_lock\n\r"},
      {"sstIntercept bad", "Error CError sst intercept - unknown\n\r"},
      {"foo", "Command foo not supported\n\r"},
      {"dm  dm_sync;", "Command dm not supported\n\r"},
      {"dm_sync;", "unknown command\n\r"},
  };
  // The streamed line names the row that failed.
  for (const auto& c : cases) EXPECT_EQ(dm(c.line), c.out) << c.line;
}

// Fifteen characters are refused by every command that takes a table name, for either name of a
// rename; fourteen pass the length check and reach each command's own answer.
TEST_F(DmCommands, LongTableNamesRefused) {
  makeT(1);
  const std::string n15(15, 'N');
  const std::string refused = "table name(" + n15 + ") too long\n\r";
  for (const std::string& line : {"trt " + n15, "trr " + n15, "pti " + n15, "pt " + n15, "renDataStruct " + n15 + " X",
                                  "renDataStruct T " + n15, "table2dml f " + n15})
    EXPECT_EQ(dm(line), refused) << line;
  const std::string n14(14, 'N');
  // trt and trr accept a name that matches no table, since T is the only table here.
  EXPECT_EQ(dm("trt " + n14), "trace on\n\r");
  EXPECT_EQ(dm("trr " + n14), "trace off for " + n14 + "\n\r");
  EXPECT_EQ(dm("pti " + n14), n14 + " unknown\n\r");
  EXPECT_EQ(dm("pt " + n14), "invalid table name\n\r");
  EXPECT_EQ(dm("table2dml f " + n14), "invalid table name\n\r");
  EXPECT_EQ(dm("renDataStruct " + n14 + " X"), "Rename failed: 0x35003\n\r");
}

// Each bad argument gets its own message and the session keeps working: the final rename of T to U
// succeeds and U still holds the record makeT added.
TEST_F(DmCommands, TyposNeverEndTheSession) {
  makeT(1);
  const std::string long256(256, 'w');
  EXPECT_EQ(dm("loaddml " + long256), "Wrong argument given for loaddml\n\r");
  // The id 77 is printed back in hexadecimal, 0x4d.
  EXPECT_EQ(dm("dm_table_lock 77 0"), "tableId=0x4d does not exist.\n\r");
  EXPECT_EQ(dm("dm_table_unlock 77"), "tableId=0x4d does not exist.\n\r");
  EXPECT_EQ(dm("renDataStruct T 9x"), "Rename failed: 0x35016\n\r");
  // A 14 character new name passes the length check yet is refused with the same code as "9x".
  EXPECT_EQ(dm("renDataStruct T ABCDEFGHIJKLMN"), "Rename failed: 0x35016\n\r");
  EXPECT_EQ(dm("dbVer nowhere"), "Unable to read the version\n\r");
  EXPECT_EQ(dm("dbTableIdFormat " + std::string(101, 'c')), "Unable to read the format\n\r");
  EXPECT_EQ(dm("dbFormat nowhere"), "Unable to read the format\n\r");
  // The failed version read creates no file named nowhere.
  EXPECT_FALSE(dbt::fileExists("nowhere"));
  // The ten answers here are ignored; only the attach after them is checked, and it must report
  // failure.
  for (int i = 0; i < 10; ++i) dm("notifyTrace");
  EXPECT_EQ(dm("notifyTrace"), "notification attach failed\n\r");
  EXPECT_TRUE(dbt::reports().empty());
  EXPECT_EQ(dm("renDataStruct T U"), "Data structure renamed.\n\r");
  // s shows 0xffffffffffffffff because makeT sets only a.
  EXPECT_EQ(rows("U"), "a : 0|s : 0xffffffffffffffff|*************************|");
}

// The setting is session state: each bare query reports the last switch, and the test ends with
// logging off.
TEST_F(DmCommands, ErrorLoggingSwitch) {
  EXPECT_EQ(dm("errLog off"), "Error logging off\n\r");
  EXPECT_EQ(dm("errLog"), "Error logging disabled\n\r");
  EXPECT_EQ(dm("errLog on"), "Error logging on\n\r");
  EXPECT_EQ(dm("errLog"), "Error logging enabled\n\r");
  EXPECT_EQ(dm("errLog off"), "Error logging off\n\r");
}

// The numbers after the table name pick a start record and a count: "T 5 2" prints the records
// with a=5 and a=6.
TEST_F(DmCommands, PrintTableFromAnIndex) {
  makeT(10);
  EXPECT_EQ(rows("T 5 2"), "a : 5|s : 0xffffffffffffffff|*************************|a : 6|s : 0xffffffffffffffff|*************************|");
  // Gives record a=5 a string with known bytes for the hexadecimal print.
  ASSERT_EQ(dml("dm_select_table (TableName=T); dm_select_record (a=5); dm_change_record (s=\"ab\");"), "");
  const std::string hex = dm("pt /x T 5 1");
  EXPECT_NE(hex.find("a:0x5\n\r"), std::string::npos) << hex;
  // /x prints the 8 byte string as one number: 0x61 for 'a', 0x62 for 'b', then six zero bytes.
  EXPECT_NE(hex.find("s:0x6162000000000000\n\r"), std::string::npos) << hex;
}

// Points the global trace stream dm_trc_g at a string for three direct notifyTrace calls.
TEST_F(DmCommands, NotifyTraceLines) {
  StringStream trace;
  Ostream* kept = dm_trc_g;
  dm_trc_g = &trace;
  notifyTrace(E_DM_RECORD_ADD, 0x401, 0x1004005, 66);
  notifyTrace(E_DM_TABLE_DELETE, 0x401, 0xFFFFFFFF, 66);
  // An event value outside the known ones writes nothing, so only two lines are expected.
  notifyTrace(static_cast<T_DMevent>(42), 0x401, 0, 66);
  // Restored before trace goes out of scope, so dm_trc_g never points at a destroyed stream.
  dm_trc_g = kept;
  EXPECT_STREQ(trace, "Notif record add for 0x1004005 table 0x401\n\rNotif table delete for table 0x401\n\r");
}

TEST_F(DmCommands, HelpTexts) {
  // help writes to the console instead of returning text, so the console is cleared first and read
  // back after.
  dbt::clearConsole();
  CDmTrDe::instance()->help();
  const std::string help = dbt::console();
  EXPECT_EQ(help.compare(0, 39, "Data management subsystem (4300.3.5) \n\r"), 0) << help;
  int lines = 0;
  // Counts "\n\r" pairs; resuming the search at at + 2 counts each pair once.
  for (std::size_t at = help.find("\n\r"); at != std::string::npos; at = help.find("\n\r", at + 2)) ++lines;
  EXPECT_EQ(lines, 39);
  EXPECT_NE(help.find("\n\rtable2sql fileNm tableNm dbName: Create SQL file from table\n\r"), std::string::npos);
  EXPECT_NE(help.find("\n\r  type=1(readinfo),2(readdata),4(writeinfo),8(writedata),15 (all)\n\r"),
            std::string::npos);
  const std::string cp = dm("helpCP");
  EXPECT_EQ(cp.compare(0, 62, "Command Parser is a simple syntactical analyser which parses\n\r"), 0);
  EXPECT_NE(cp.find("Persistency=pl,\\\n\r(FieldName=fn,FieldType=ft,FieldLength=fl,FieldInit=iv) \\\n\r"),
            std::string::npos);
  // 40 is the length of the last example statement, 36 characters, plus two "\n\r" pairs.
  EXPECT_EQ(cp.substr(cp.size() - 40), "dm_delete_table (TableName=myTable);\n\r\n\r");
}

}  // namespace
