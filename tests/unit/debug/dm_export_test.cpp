// The DML and XML exports: the samples byte for byte, the hexadecimal
// forms, and the loads back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "debug/dml/DmExportFile.h"
#include "debug_db_support.h"
#include "platform/fsapi/File.h"
#include "platform/common/run_stop.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fshost/fs_walk.h"
#include "platform/trace/OstreamSinks.h"

namespace {

using dbg::createT;

// Exercises the table2dml, table2xml, table2sql, db2sql and db2xml exports and the loaddml load
// through the dm command line, each test starting from table T with the record a=5, s="ab".
// Exports are compared byte for byte with the samples, then loaded back or exported again to show
// the text round-trips. Later tests set up host conditions (devices and a FIFO, files registered
// as belonging to the run, injected listing faults, a file size limit, a stop request) and check
// both the printed answer and which files exist afterwards.
class DmExport : public dbg::DebugDb {
 protected:
  // The base SetUp opens the database before T is created; a fatal failure here keeps the test
  // body from running.
  void SetUp() override {
    dbg::DebugDb::SetUp();
    ASSERT_EQ(dml(std::string(createT) + " dm_select_table (TableName=T); dm_add_record (a=5, s=\"ab\");"), "");
  }
};

// Expected table2dml output for T: lines end in "\n\r", a delete comes before the create so
// loading the file replaces T, and the one record lists a=5 and s="ab".
const char* const sampleDml =
    "//T dml representation.\n\r\n\rdm_delete_table (TableName=T);\n\r\n\rdm_create_table(\n\r   TableName=T,\n\r"
    "   MaxNbrRecords=100,\n\r   Persistency=disk,\n\r"
    "   (FieldName=a, FieldType=UNSIGNED_LONG, FieldLength=4, FieldInit=1),\n\r"
    "   (FieldName=s, FieldType=STRING, FieldLength=8));\n\r\n\rdm_add_record(\n\r   a=5,\n\r   s=\"ab\");\n\r\n\r";

TEST_F(DmExport, DmlSampleAndItsLoad) {
  EXPECT_EQ(dm("table2dml T.dml T"), "dml file T.dml generated\n\r");
  EXPECT_EQ(dbt::readFile("T.dml"), sampleDml);
  // Loading deletes and recreates T, so T afterwards holds exactly the exported record again.
  EXPECT_EQ(dm("loaddml T.dml"), "file T.dml parsed successfully\n\r");
  EXPECT_EQ(rows("T"), "a : 5|s : ab|*************************|");
  // An unknown table is refused before any file is opened, so none.dml is never made.
  EXPECT_EQ(dm("table2dml none.dml NOPE"), "invalid table name\n\r");
  EXPECT_FALSE(dbt::fileExists("none.dml"));
  EXPECT_EQ(dm("table2dml nodir/x.dml T"), "Unable to open the file :nodir/x.dml: No such file or directory\n\r");
}

// Every export writes through one opening and one close: a character device
// is written as it is and stays, a FIFO is refused and stays, a write the
// host refuses is reported with its reason instead of the "generated" line.
// The devices are the test's own; without them only their rows are left out.
TEST_F(DmExport, ExportsToDevicesFifosAndAFullDevice) {
  // The FIFO needs no privilege and is made unconditionally; only the two devices may fail to
  // appear.
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  // When either device cannot be made, every row marked true is left out.
  const bool devices = testsupport::makeDevice("null", 1, 3) && testsupport::makeDevice("full", 1, 7);
  const struct {
    bool device;
    const char* command;
    const char* answer;
  } cases[] = {
      {true, "table2dml null T", "dml file null generated\n\r"},
      {true, "table2sql null T dm", "SQL database generated\n\r"},
      {false, "table2dml fifo T", "Unable to open the file :fifo: not a regular file\n\r"},
      {false, "db2sql fifo dm", "Unable to open the file :fifo: not a regular file\n\r"},
      {true, "table2dml full T", "Unable to write the file :full: No space left on device\n\r"},
      {true, "table2sql full T dm", "Unable to write the file :full: No space left on device\n\r"},
      {true, "db2sql full dm", "Unable to write the file :full: No space left on device\n\r"},
  };
  for (const auto& c : cases) {
    if (!devices && c.device) continue;
    EXPECT_EQ(dm(c.command), c.answer) << c.command;
  }
  // lstat rather than stat, so a name is judged as it stands and not through a link; 0 means the
  // name is gone.
  const auto kind = [](const char* name) {
    struct stat st;
    return ::lstat(name, &st) == 0 ? st.st_mode & S_IFMT : 0;
  };
  EXPECT_EQ(kind("fifo"), S_IFIFO);
  // The skip comes after the FIFO check, so that check still counts when the devices are missing.
  if (!devices) GTEST_SKIP() << "the device rows: devices of the test's own need the superuser";
  EXPECT_EQ(kind("null"), S_IFCHR);
  EXPECT_EQ(kind("full"), S_IFCHR);
}

// A 4 byte STRING; /x writes all four bytes as one hex value, 0x61 0x62 then two zero bytes, and
// the load gives the same bytes back.
TEST_F(DmExport, HexadecimalDmlLoadsBack) {
  ASSERT_EQ(dml("dm_create_table (TableName=H, MaxNbrRecords=5, Persistency=disk, (FieldName=s, FieldType=STRING, "
                "FieldLength=4, FieldInit=31)); dm_select_table (TableName=H); dm_add_record (s=\"ab\");"),
            "");
  EXPECT_EQ(dm("table2dml h.dml /x H"), "dml file h.dml generated\n\r");
  const std::string text = dbt::readFile("h.dml");
  EXPECT_NE(text.find("   s=0x61620000);"), std::string::npos) << text;
  EXPECT_EQ(dm("loaddml h.dml"), "file h.dml parsed successfully\n\r");
  EXPECT_NE(dm("pt /x H").find("s:0x61620000\n\r"), std::string::npos);
}

// The first record's values are given in hexadecimal and as plain numbers instead of quoted text;
// export, load and a second export must produce the same file, compared whole.
TEST_F(DmExport, AwkwardValuesLoadBackUnchanged) {
  ASSERT_EQ(dml("dm_create_table (TableName=E, MaxNbrRecords=5, Persistency=disk, (FieldName=s, FieldType=STRING, "
                "FieldLength=8), (FieldName=c, FieldType=CHAR), (FieldName=n, FieldType=SHORT)); "
                "dm_select_table (TableName=E); dm_add_record (s=0x61220d62, c=39, n=0xFFFB); "
                "dm_add_record (s=\"x\", c=0, n=3);"),
            "");
  EXPECT_EQ(dm("table2dml e1.dml E"), "dml file e1.dml generated\n\r");
  EXPECT_EQ(dm("loaddml e1.dml"), "file e1.dml parsed successfully\n\r");
  EXPECT_EQ(dm("table2dml e2.dml E"), "dml file e2.dml generated\n\r");
  EXPECT_EQ(dbt::readFile("e1.dml"), dbt::readFile("e2.dml"));
  // The hex value is padded with zero bytes to the field's 8 byte length.
  EXPECT_NE(dbt::readFile("e1.dml").find("s=0x61220d6200000000"), std::string::npos);
  // 0xFFFB in a SHORT prints as -5: 0xFFFB is 65531, which is 65536 - 5 in 16 bit two's
  // complement.
  EXPECT_NE(dm("pt E").find("n : -5\n\r"), std::string::npos);
}

// A table and a field named after keywords must be quoted to be read as names; the export quotes
// the field name and writes the type TIME bare.
TEST_F(DmExport, KeywordNamesLoadBackQuoted) {
  ASSERT_EQ(dml("dm_create_table (TableName=\"disk\", MaxNbrRecords=5, Persistency=disk, (FieldName=\"TIME\", "
                "FieldType=TIME)); dm_select_table (TableName=\"disk\"); dm_add_record (\"TIME\"=9);"),
            "");
  EXPECT_EQ(dm("table2dml k.dml disk"), "dml file k.dml generated\n\r");
  EXPECT_NE(dbt::readFile("k.dml").find("(FieldName=\"TIME\", FieldType=TIME"), std::string::npos);
  EXPECT_EQ(dm("loaddml k.dml"), "file k.dml parsed successfully\n\r");
  EXPECT_EQ(rows("disk"), "TIME : 9|*************************|");
}

// A field named "a-b" cannot be written as DML: the export answers "stream table error" and leaves
// no file behind.
TEST_F(DmExport, TablesThatCannotBeWrittenAreRefused) {
  ASSERT_EQ(dml("dm_create_table (TableName=B, MaxNbrRecords=5, Persistency=disk, (FieldName=\"a-b\"));"), "");
  EXPECT_EQ(dm("table2dml b.dml B"), "stream table error\n\r");
  EXPECT_FALSE(dbt::fileExists("b.dml"));
}

// Expected layout file of table2xml T, written under the table's name.
const char* const sampleDefinition =
    "<?xml version=\"1.0\" ?>\n\r\n\r<table>\n\r  <definition>\n\r    <dbName>T</dbName>\n\r"
    "    <maxNbrRecords>100</maxNbrRecords>\n\r    <persistency>disk</persistency>\n\r  </definition>\n\r"
    "  <structure>\n\r    <fieldList>\n\r      <field>\n\r        <dbName>a</dbName>\n\r"
    "        <type>UNSIGNED_LONG </type>\n\r        <length>4</length>\n\r        <init>1</init>\n\r"
    "      </field>\n\r      <field>\n\r        <dbName>s</dbName>\n\r        <type>STRING </type>\n\r"
    "        <length>8</length>\n\r      </field>\n\r    </fieldList>\n\r  </structure>\n\r  </table>\n\r";

// Expected data file, written as data/T.
const char* const sampleData =
    "  <table>\n\r    <recordList>\n\r      <record>\n\r        <field>\n\r          <dbName>a</dbName>\n\r"
    "          <value>5</value>\n\r        </field>\n\r        <field>\n\r          <dbName>s</dbName>\n\r"
    "          <value>\"ab\"</value>\n\r        </field>\n\r      </record>\n\r    \n\r    </recordList>\n\r"
    "  </table>\n\r";

// data/ must exist for the data file; once it is removed the export fails on the data file's path.
TEST_F(DmExport, XmlSamples) {
  EXPECT_TRUE(FsDirectory::makeDir("data"));
  EXPECT_EQ(dm("table2xml T"), "xml file T generated\n\r");
  EXPECT_EQ(dbt::readFile("T"), sampleDefinition);
  EXPECT_EQ(dbt::readFile("data/T"), sampleData);
  EXPECT_EQ(dm("table2xml T /x"), "xml file T generated\n\r");
  // /x changes how the init value is written in the layout file.
  EXPECT_NE(dbt::readFile("T").find("        <init>0x=1</init></field>\n\r"), std::string::npos);
  EXPECT_TRUE(FsDirectory::remove("data"));
  EXPECT_EQ(dm("table2xml T"), "Unable to open the file :data/T: No such file or directory\n\r");
}

// A string holding & is written in hexadecimal (0x61 0x26 0x62 and zero padding), while < and > in
// strings become &lt; and &gt;. CHAR 0 prints as 0x0, CHAR 60 as &lt; and CHAR 32 as a space; the
// 110 character value stays whole on one line.
TEST_F(DmExport, XmlEscapesAndLongLines) {
  const std::string letters(110, 'q');
  ASSERT_EQ(dml("dm_create_table (TableName=X, MaxNbrRecords=5, Persistency=disk, (FieldName=s, FieldType=STRING, "
                "FieldLength=8), (FieldName=c, FieldType=CHAR), (FieldName=l, FieldType=STRING, FieldLength=110));"
                "dm_select_table (TableName=X); dm_add_record (s=\"a<b\", c=0, l=\"" +
                letters + "\"); dm_add_record (s=\"a&b\", c=60); dm_add_record (s=\"x>y\", c=32);"),
            "");
  // db2xml answers once per table written into xml/, then once for the database list.
  EXPECT_EQ(dm("db2xml"), "xml file xml/T generated\n\rxml file xml/X generated\n\rxml database generated\n\r");
  const std::string data = dbt::readFile("xml/data/X");
  for (const char* part : {"<value>\"a&lt;b\"</value>", "<value>0x6126620000000000</value>",
                                  "<value>\"x&gt;y\"</value>", "<value>0x0</value>", "<value>&lt;</value>",
                                  "<value> </value>"})
    EXPECT_NE(data.find(part), std::string::npos) << part;
  EXPECT_NE(data.find("\n\r          <value>\"" + letters + "\"</value>\n\r"), std::string::npos) << data;
  const std::string list = dbt::readFile("xml/database.xml");
  // The list names T before X.
  EXPECT_LT(list.find("<dbName>T</dbName>"), list.find("<dbName>X</dbName>"));
}

// No export writes over a file of the run: the log, the archives, the open
// container's files, by whatever name; db2xml empties no directory holding
// one. A table2xml whose data file is refused takes its layout file along.
TEST_F(DmExport, ExportsRefuseTheFilesOfTheRun) {
  // Registering a file with fsRunFileAdd, or a directory tree with fsRunTreeAdd, attaches the
  // description that each refusal message names.
  dbt::writeFile("run.log", "the log");
  dbt::writeFile("in.tar", "the input");
  EXPECT_TRUE(FsDirectory::makeDir("box"));
  dbt::writeFile("box/MGSL_MGIExt", "a table");
  EXPECT_TRUE(FsDirectory::makeDir("xml"));
  dbt::writeFile("xml/kept.log", "another log");
  // alias links to in.tar, so its refusal names in.tar's description.
  ASSERT_EQ(::symlink("in.tar", "alias"), 0);
  fsRunFileAdd("run.log", "the logfile");
  fsRunFileAdd("in.tar", "the input database");
  fsRunFileAdd("xml/kept.log", "the logfile");
  fsRunTreeAdd("box", "a file of the open container");
  EXPECT_TRUE(FsDirectory::makeDir("data"));
  // With data/T registered, table2xml is refused on its data file, and its layout file T must not
  // remain.
  fsRunFileAdd("data/T", "the output database");
  const struct {
    const char* command;
    const char* answer;
  } cases[] = {
      {"table2sql run.log T dm", "Unable to open the file :run.log: is also the logfile\n\r"},
      {"db2sql ./run.log dm", "Unable to open the file :./run.log: is also the logfile\n\r"},
      {"table2dml alias T", "Unable to open the file :alias: is also the input database\n\r"},
      {"table2dml box/MGSL_MGIExt T", "Unable to open the file :box/MGSL_MGIExt: is also a file of the open container\n\r"},
      {"table2xml T", "Unable to open the file :data/T: is also the output database\n\r"},
      {"db2xml", "Unable to clean the directory :xml: it holds the logfile\n\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(dm(c.command), c.answer) << c.command;
  // Clears the registrations so the later export to a fresh name succeeds; the reads that follow
  // prove no registered file was overwritten.
  fsRunFilesClear();
  EXPECT_EQ(dbt::readFile("run.log"), "the log");
  EXPECT_EQ(dbt::readFile("in.tar"), "the input");
  EXPECT_EQ(dbt::readFile("box/MGSL_MGIExt"), "a table");
  EXPECT_EQ(dbt::readFile("xml/kept.log"), "another log");
  EXPECT_FALSE(dbt::fileExists("T")) << "the layout file of a refused table2xml stays";
  EXPECT_EQ(dm("table2sql fresh.sql T dm"), "SQL database generated\n\r");
}

// What a listing of "xml/sub" answers while a case sets it.
int subListing_g = 0;

// Only a judgement of the name refuses an export, which leaves the session's
// record of a lost export as it stands. A look the host fails while it
// judges (a listing of the old "xml", the look behind a target's
// resolution) judges nothing: the export is lost, its message naming the
// host's reason as a refusal's does. The record keeps the first export
// lost: one another test of the process lost first stays.
TEST_F(DmExport, ALookTheHostFailedIsALostExportARefusalIsNot) {
  // xml/sub holds a file, so db2xml has to list it before it can clean xml.
  EXPECT_TRUE(FsDirectory::makeDir("xml"));
  EXPECT_TRUE(FsDirectory::makeDir("xml/sub"));
  dbt::writeFile("xml/sub/f", "old");
  // Keeps the host's own fault hook for restoring; the replacement returns subListing_g only for a
  // path ending in "sub" and 0 for every other.
  int (*const hostOwn)(const FsDir&, std::size_t) = fsHostListingFault;
  fsHostListingFault = [](const FsDir& dir, std::size_t) { return dir.path().ends_with("sub") ? subListing_g : 0; };
  // Calls dm_openExportAt directly with a target that already carries a refusal code, so each
  // row's host reason reaches the open message without a host look.
  const auto openAt = [](int refusal) {
    FsTarget target;
    target.refusal = refusal;
    FileStream fs;
    StringStream os;
    EXPECT_FALSE(dm_openExportAt(fs, target, "t.dml", os));
    return std::string(os.text());
  };
  const std::string first = dm_exportLost();
  const struct {
    int code;
    bool lost;
    const char* db2xml;
    const char* table2dml;
  } cases[] = {
      {-EACCES, false, "Unable to clean the directory :xml: Permission denied\n\r",
       "Unable to open the file :t.dml: Permission denied\n\r"},
      {-ENOENT, false, "Unable to clean the directory :xml: No such file or directory\n\r",
       "Unable to open the file :t.dml: No such file or directory\n\r"},
      {-EIO, true, "Unable to clean the directory :xml: Input/output error\n\r",
       "Unable to open the file :t.dml: Input/output error\n\r"},
      {-ESTALE, true, "Unable to clean the directory :xml: Stale file handle\n\r",
       "Unable to open the file :t.dml: Stale file handle\n\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The fault is set only around the db2xml call and cleared before openAt runs.
    subListing_g = c.code;
    EXPECT_EQ(dm("db2xml"), c.db2xml);
    subListing_g = 0;
    EXPECT_EQ(openAt(c.code), c.table2dml);
    if (!c.lost) {
      EXPECT_EQ(dm_exportLost(), first) << "a refusal is no lost export";
    } else {
      // When nothing was lost before, the -EIO row records "xml: Input/output error"; the -ESTALE
      // row keeps that first record.
      EXPECT_EQ(dm_exportLost(), first.empty() ? "xml: Input/output error" : first);
    }
  }
  // Restored before the checks, so a later test sees the host's own listings.
  fsHostListingFault = hostOwn;
  // No row let db2xml clean xml, so the old file is intact.
  EXPECT_EQ(dbt::readFile("xml/sub/f"), "old");
  EXPECT_FALSE(dbt::fileExists("t.dml"));
}

// A failed export removes every file it made: here every write past 1000
// bytes fails (EFBIG). A link that names nothing names no file to make.
TEST_F(DmExport, AFailedExportRemovesEveryFileItMade) {
  // Forty more records make each export outgrow the 1000 byte limit.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(dml("dm_select_table (TableName=T); dm_add_record (a=7, s=\"cd\");"), "");
  EXPECT_TRUE(FsDirectory::makeDir("data"));
  // link points at target.sql, which does not exist.
  ASSERT_EQ(::symlink("target.sql", "link"), 0);
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit limit = old;
  limit.rlim_cur = 1000;
  // SIGXFSZ is ignored before the limit is lowered, so a write past the limit fails with EFBIG
  // instead of killing the process.
  const sighandler_t oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // All three exports run under the limit; their answers are checked only after the limit and the
  // handler are restored.
  const std::string dangling = dm("table2sql link T dm");
  const std::string sql = dm("table2sql t.sql T dm");
  const std::string xml = dm("table2xml T");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(dangling, "Unable to open the file :link: not a regular file\n\r");
  EXPECT_FALSE(dbt::fileExists("target.sql"));
  struct stat st;
  // The refused export leaves the link itself in place.
  EXPECT_TRUE(::lstat("link", &st) == 0 && S_ISLNK(st.st_mode));
  EXPECT_EQ(sql, "Unable to write the file :t.sql: File too large\n\r");
  EXPECT_FALSE(dbt::fileExists("t.sql")) << "the partial file stays";
  EXPECT_EQ(xml, "Unable to write the file :data/T: File too large\n\r");
  EXPECT_FALSE(dbt::fileExists("data/T"));
  EXPECT_FALSE(dbt::fileExists("T")) << "the layout file stays";
}

// An export the run is asked to stop ends at its own stop point as a failed
// export does: the reason "Interrupted system call", no "generated" line,
// every file it made removed. In a child: a request lasts the process's life.
TEST_F(DmExport, AnExportAskedToStopEndsAsAFailedOne) {
  // Forty more records give each export enough to write that the stop point is reached before it
  // ends.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(dml("dm_select_table (TableName=T); dm_add_record (a=7, s=\"cd\");"), "");
  EXPECT_TRUE(FsDirectory::makeDir("data"));
  const struct {
    const char* line;
    const char* file;
  } rows[] = {
      {"table2dml t.dml T", "t.dml"},
      {"table2xml T", "T"},
      {"db2xml", "xml/database.xml"},
      {"table2sql t.sql T dm", "t.sql"},
      {"db2sql all.sql dm", "all.sql"},
  };
  // EXPECT_EXIT runs the block in a child process, so the stop request never reaches the rest of
  // the test run. The child writes every answer to the file said and leaves with _Exit(0),
  // skipping destructors and atexit handlers.
  EXPECT_EXIT(
      {
        run_stop_request(SIGTERM);
        std::string said;
        for (const auto& row : rows) said += dm(row.line);
        dbt::writeFile("said", said);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Read in the parent once the child has ended.
  const std::string said = dbt::readFile("said");
  for (const auto& row : rows) {
    EXPECT_NE(said.find(std::string("Unable to write the file :") + row.file + ": Interrupted system call\n\r"),
              std::string::npos)
        << row.line << ": " << said;
    EXPECT_FALSE(dbt::fileExists(row.file)) << row.line;
  }
  EXPECT_EQ(said.find("generated"), std::string::npos) << said;
  // table2xml's data file is gone as well as its layout file.
  EXPECT_FALSE(dbt::fileExists("data/T"));
  // db2xml's new tree went: nothing took the name "xml", nothing stayed beside it.
  EXPECT_FALSE(dbt::fileExists("xml"));
  // rfind(".tree_", 0) returns 0 only for a name beginning with ".tree_", so no such entry may be
  // left in the working directory.
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_NE(0u, entry.path().filename().string().rfind(".tree_", 0)) << entry.path();
}

}  // namespace
