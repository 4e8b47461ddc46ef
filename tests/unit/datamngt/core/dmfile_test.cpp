// Table-file transfers that succeed in full or end the run, the open with
// retries, and the write-combining file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

#include "datamngt/core/DmFile.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/persloss/DmPersloss.h"
#include "db_test_support.h"
#include "platform/common/err_service.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_walk.h"
#include "platform/trace/OstreamSinks.h"
#include "platform/xapi/xapi_time.h"

namespace {

class DmFile : public ::testing::Test {
 protected:
  void SetUp() override {
    CPersloss::init(false);
    dbt::captureReports();
    dm_trc_g = &trace;
  }
  void TearDown() override {
    dm_trc_g = &dm_trcStream_g;
    dbt::stopCapture();
  }
  std::string traced() { return trace.text(); }
  dbt::TempDir dir;
  char traceBuffer[4096] = {};
  StringStream trace{traceBuffer, sizeof traceBuffer};
};

TEST_F(DmFile, MissingFileIsRetriedElevenTimesThenEndsTheRun) {
  const std::uint32_t before = xtm_gettime();
  CDmFile file("missing", 4);
  // Executive delays of 1 to 11 s, each ending on the tick (10 ms) after its time: the node's clock,
  // standing still otherwise, moves by exactly these, whatever the host's does.
  EXPECT_EQ(66000u + 11 * 10, xtm_gettime() - before);
  const std::vector<dbt::Report>& r = dbt::reports();
  ASSERT_EQ(r.size(), 12u);
  for (unsigned i = 0; i < 12; ++i) {
    EXPECT_EQ(r[i].cls, i < 11 ? 1u : 2u);
    EXPECT_EQ(r[i].user, "dm");
    EXPECT_EQ(r[i].line, 146);
    // The host's reason follows the node's text.
    EXPECT_EQ(r[i].info, "[" + std::to_string(i + 1) +
                             "] failed to open filename missing [option 4]\nmissing: No such file or directory");
  }
  dbt::ChildResult child = dbt::runChild([] { CDmFile("missing", 4); });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("class 1, user dm, info [11] failed to open filename missing [option 4]"),
            std::string::npos);
  EXPECT_NE(child.err.find("class 2, user dm, info [12] failed to open filename missing [option 4]"),
            std::string::npos)
      << child.err;
}

TEST_F(DmFile, ShortReadIsAFileError) {
  dbt::writeFile("short", "abc");
  CDmFile file;
  ASSERT_TRUE(file.openNrec("short", 4));
  char buffer[8];
  EXPECT_FALSE(file.readNrec(buffer, 8));
  ASSERT_EQ(dbt::reports().size(), 2u);
  EXPECT_EQ(dbt::reports()[0].user, "DATM");
  EXPECT_EQ(dbt::reports()[0].info, "CDmFile::readNrec failed with return code 0x3");
  EXPECT_EQ(dbt::reports()[1].user, "pelo");
  EXPECT_NE(dbt::reports()[1].info.find("DmFile,248,File error :short"), std::string::npos);
}

TEST_F(DmFile, ConsecutiveRecordsGoOutInOneWrite) {
  dbt::writeFile("f", "");
  CDmFileWithCache file;
  ASSERT_TRUE(file.openNrec("f", 6));
  const std::string record(100, 'r');
  file.seek_fc(48);
  for (int i = 0; i < 3; ++i) {
    file.seek_fc(48 + 100 * i);
    EXPECT_TRUE(file.writeNrec(record.data(), 100ul));
  }
  EXPECT_EQ(traced(), "");
  EXPECT_TRUE(file.closeNrec());
  EXPECT_EQ(traced(), "Initial length : 300\n\rlength : 300return code :300\n\r");
  EXPECT_EQ(dbt::readFile("f"), std::string(48, '\0') + std::string(300, 'r'));
}

// A close after writes that the host refuses leaves the records perhaps
// unstored: a file error, as a write that fails is, for both kinds of file
// (the buffered records written first).
TEST_F(DmFile, ACloseAfterWritesThatFailsIsAFileError) {
  for (const bool buffered : {false, true}) {
    dbt::clearReports();
    dbt::writeFile("f", "");
    CDmFile plain;
    CDmFileWithCache cached;
    CDmFile& file = buffered ? cached : plain;
    ASSERT_TRUE(file.openNrec("f", 6));
    ASSERT_TRUE(buffered ? cached.writeNrec("abcd", 4ul) : plain.writeNrec("abcd", 4u));
    {
      dbt::FailingCloses failing;
      EXPECT_FALSE(file.closeNrec()) << buffered;
      EXPECT_EQ(dbt::FailingCloses::closeCount(), 1);
    }
    EXPECT_EQ(dbt::readFile("f"), "abcd");
    ASSERT_EQ(dbt::reports().size(), 2u) << buffered;
    EXPECT_EQ(dbt::reports()[0].info.rfind("CDmFile::close failed\nf: ", 0), 0u) << dbt::reports()[0].info;
    EXPECT_EQ(dbt::reports()[1].user, "pelo");
    EXPECT_NE(dbt::reports()[1].info.find("File error in DM:f"), std::string::npos) << dbt::reports()[1].info;
  }
}

// A file given up (after a write that failed) writes nothing more.
TEST_F(DmFile, AFileGivenUpLeavesItsBufferedRecordsUnwritten) {
  dbt::writeFile("f", "");
  CDmFileWithCache file;
  ASSERT_TRUE(file.openNrec("f", 6));
  file.seek_fc(0);
  EXPECT_TRUE(file.writeNrec("abcd", 4ul));
  file.close();
  EXPECT_EQ(dbt::readFile("f"), "");
  EXPECT_EQ(traced(), "");
}

TEST_F(DmFile, WriteThatWouldReachTheEndFlushesFirst) {
  dbt::writeFile("f", "");
  CDmFileWithCache file;
  ASSERT_TRUE(file.openNrec("f", 6));
  file.seek_fc(0);
  EXPECT_TRUE(file.writeNrec(std::string(1000, 'a').data(), 1000ul));
  EXPECT_TRUE(file.writeNrec(std::string(1000, 'b').data(), 1000ul));
  EXPECT_TRUE(file.writeNrec(std::string(100, 'c').data(), 100ul));
  EXPECT_EQ(dbt::readFile("f").size(), 2000u);
  EXPECT_TRUE(file.closeNrec());
  EXPECT_EQ(dbt::readFile("f"), std::string(1000, 'a') + std::string(1000, 'b') + std::string(100, 'c'));
  EXPECT_NE(traced().find("Initial length : 2000"), std::string::npos);
  EXPECT_NE(traced().find("Initial length : 100\n\r"), std::string::npos);
}

TEST_F(DmFile, OversizedWriteEndsTheRun) {
  dbt::writeFile("f", "");
  CDmFileWithCache file;
  ASSERT_TRUE(file.openNrec("f", 6));
  EXPECT_FALSE(file.writeNrec(std::string(2049, 'x').data(), 2049ul));
  EXPECT_TRUE(dbt::reported(0x10004, 2, "Data size(2049) written to the cache is too big!"));
}

// The host gives up on the listing of "tables" after its first entry.
int failAfterOneEntry(const FsDir& dir, std::size_t read) {
  const std::string& path = dir.path();
  const bool tables = path == "tables" || (path.size() > 7 && path.compare(path.size() - 7, 7, "/tables") == 0);
  return tables && read == 1 ? -EIO : 0;
}

// The host's listings fail as the fault says for as long as it lives; the
// host's own way is back however the test ends, a failed assertion too.
class ListingFault {
 public:
  explicit ListingFault(int (*fault)(const FsDir&, std::size_t)) : own_m(fsHostListingFault) {
    fsHostListingFault = fault;
  }
  ~ListingFault() { fsHostListingFault = own_m; }
  ListingFault(const ListingFault&) = delete;
  ListingFault& operator=(const ListingFault&) = delete;

 private:
  int (*own_m)(const FsDir&, std::size_t);
};

// A table file opened as asked, or false.
bool opened(CDmFile& file, unsigned option) {
  int error = 0;
  return file.open("tables/A", option, error);
}

// A folder of the database that the host gives up listing part way is a
// file error, as a table file that cannot be read, sought or measured is:
// the host's reason named, then the persistency loss (a read's caller says
// its own failure after it); never a folder of fewer tables, nor an empty
// one, nor a record read at another place or a file of no length. One that
// is not there is no error.
TEST_F(DmFile, AFolderOrATableFileThatCannotBeReadIsAFileError) {
  ASSERT_EQ(::mkdir("tables", 0777), 0);
  for (const char* name : {"tables/A", "tables/B", "tables/C"}) dbt::writeFile(name, "table");
  const struct {
    const char* title;
    std::function<bool()> fails;
    const char* noted;  // the report of the failure
    const char* lost;   // the persistency loss it is, "" where none
  } rows[] = {
      {"open", [] { CDir dir; return !dir.open("tables", false) && dir.error() == FS_EIO; },
       "tables: Input/output error", "File error in DM:tables"},
      {"hasFiles", [] { return CDir::hasFiles("tables", false) == -1; }, "tables: Input/output error",
       "File error in DM:tables"},
      {"clean", [] { return !CDir::clean("tables", true); }, "tables: Input/output error", "File error in DM:tables"},
      {"a table file's read",
       [] {
         CDmFile file;
         char buffer[8];
         return opened(file, FS_O_WRONLY) && file.read(buffer, sizeof buffer) < 0;
       },
       "CDmFile::read failed\ntables/A: Bad file descriptor", ""},
      {"a table file's seek",
       [] {
         CDmFile file;
         return opened(file, FS_O_RDONLY) && file.seek(-1, FsFile::begin) < 0;
       },
       "CDmFile::seek failed\ntables/A: ", "File error in DM:tables/A"},
      {"a table file's length",
       [] {
         CDmFile file;
         if (!opened(file, FS_O_RDONLY)) return false;
         // The host can no longer tell the length of what the file was open on.
         file.close();
         return file.getLength() == 0;
       },
       "CDmFile::getLength failed\ntables/A: ", "File error in DM:tables/A"},
  };
  {
    const ListingFault fault(failAfterOneEntry);
    for (const auto& row : rows) {
      SCOPED_TRACE(row.title);
      dbt::clearReports();
      EXPECT_TRUE(row.fails());
      EXPECT_TRUE(dbt::reported(DM_ERR_ASSERTION, ERR_CLASS_NOTIFY_ONLY, row.noted));
      if (*row.lost != '\0') {
        EXPECT_TRUE(dbt::reported(0x10004, 2, row.lost));
      } else {
        EXPECT_FALSE(dbt::reported(0x10004, 2, "File error"));
      }
    }
    // A reader of a tree names the folder below whose listing failed.
    ASSERT_EQ(::mkdir("db", 0777), 0);
    ASSERT_EQ(::rename("tables", "db/tables"), 0);
    dbt::clearReports();
    CDir tree;
    FsFileName name;
    ASSERT_TRUE(tree.open("db", true));
    while (tree.read(name)) {
    }
    EXPECT_EQ(tree.error(), FS_EIO);
    EXPECT_TRUE(dbt::reported(0x10004, 2, "File error in DM:db/tables"));
  }
  dbt::clearReports();
  EXPECT_EQ(CDir::hasFiles("missing", false), 0);
  CDir missing;
  EXPECT_FALSE(missing.open("missing", false));
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(DmFile, FailedDirectoryCreationIsAPersistencyLoss) {
  dbt::writeFile("plain", "");
  // The logged form is the engine start's: a folder it could not make is as much a fault.
  for (bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "makeDirLogged" : "makeDir");
    dbt::clearReports();
    EXPECT_FALSE(logged ? CDir::makeDirLogged("plain/sub") : CDir::makeDir("plain/sub"));
    EXPECT_TRUE(dbt::reported(0x10004, 2, "DmFile,433,MakeDir(plain/sub) err:"));
    // The host's reason follows the node's text: "plain" is a file, no directory to make.
    EXPECT_TRUE(dbt::reported(0x10004, 2, "plain/sub: File exists"));
    // The loss's text may be cut at 100 characters: the reason comes whole in a record before it.
    EXPECT_TRUE(
        dbt::reported(DM_ERR_ASSERTION, ERR_CLASS_NOTIFY_ONLY, "CDir::makeDir failed\nplain/sub: File exists"));
  }
  dbt::clearReports();
  EXPECT_TRUE(CDir::makeDir("a/b/c"));
  EXPECT_TRUE(CDir::makeDirLogged("d/e"));
  EXPECT_TRUE(dbt::fileExists("a/b/c"));
  EXPECT_TRUE(dbt::fileExists("d/e"));
  EXPECT_FALSE(dbt::reported(0x10004, 2, ""));
}

}  // namespace
