// Container maintenance: the container check, completing a container from
// another, the cleaning and reset commands, the cache commands and the
// raw-data print.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/error/DmTrace.h"
#include "db_test_support.h"
#include "platform/fshost/fs_target.h"
#include "platform/trace/OstreamSinks.h"

namespace {

const char tableA[] = "table A id=0x0400\nfield a ulong 4\nrecord 0 a=1\n";
const char tableB[] = "table B id=0x0401\nfield a ulong 4\nrecord 0 a=2\n";

class Maintenance : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override {
    dm_trc_g = &dm_trcStream_g;
    dbt::stopCapture();
  }

  dbt::TempDir dir;
  std::string container = dir.path() + "/c";
  std::string other = dir.path() + "/o";
  char traceBuffer[4096] = {};
  StringStream trace{traceBuffer, sizeof traceBuffer};
};

struct Check {
  const char* name;
  std::string fixture;
  T_DMresult result;
  bool withoutDm = false;
};

class ContainerCheck : public Maintenance, public ::testing::WithParamInterface<Check> {};

TEST_P(ContainerCheck, GivesTheLastFailingFilesCode) {
  const Check& k = GetParam();
  dbt::makeFixture(k.fixture, other);
  if (k.withoutDm) rmdir((other + "/dm").c_str());
  dbt::Engine engine(container);
  EXPECT_EQ(engine.controller().dm_checkContainer(other.c_str()), k.result) << k.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerCheck,
    ::testing::Values(Check{"sound", std::string(tableA) + "end\n" + tableB + "end\ntable P dir=dmprot id=0x0800 level=2\n"
                                                                                  "field a ulong 4\nend\n",
                            0},
                      Check{"no dm, dmprot not read",
                            "table P dir=dmprot id=0x0800 level=2\nfield a ulong 4\nheader magic=0\nend\n", 0x3501E,
                            true},
                      Check{"bad magic", std::string(tableA) + "header magic=0\nend\n", 0x35017},
                      Check{"bad sum", std::string(tableA) + "header sumdelta=1\nend\n", 0x35038},
                      Check{"bad layout", std::string(tableA) + "header first=70\nend\n", 0x3503A},
                      Check{"A bad magic, B bad sum",
                            std::string(tableA) + "header magic=0\nend\n" + tableB + "header sumdelta=1\nend\n",
                            0x35038},
                      Check{"bad dmprot", std::string(tableA) + "end\ntable P dir=dmprot id=0x0800 level=2\n"
                                                              "field a ulong 4\nheader magic=0\nend\n",
                            0x35017}));

TEST_F(Maintenance, RecordSumErrorInDmEndsTheRun) {
  dbt::makeFixture(
      "table TESTTBL id=0x0400\nfield a ulong 4\nrecord 0 a=1\nrecord 1 badsum a=2\nend\n", other);
  dbt::ChildResult child = dbt::runChild([&] {
    dbt::Engine engine(container);
    static_cast<void>(engine.controller().dm_checkContainer(other.c_str()));  // the run ends inside
  });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("error type 65547 (0x1000b), class 2, user migr, info Table  TESTTBL with record check sum "
                           "error"),
            std::string::npos)
      << child.err;
}

TEST_F(Maintenance, CheckOfTheRunningContainerTakesBothMutexes) {
  dbt::makeFixture(std::string(tableA) + "end\n", container);
  dbt::makeFixture(std::string(tableA) + "header magic=0\nend\n", other);
  dbt::Engine engine(container);
  CController& c = engine.controller();
  const std::uint32_t before = CController::getMaxWriteLockTime();
  EXPECT_EQ(c.dm_checkContainer(other.c_str()), 0x35017u);
  EXPECT_EQ(c.dm_checkContainer((dir.path() + "/none").c_str()), 0x3501Eu) << "mutexes neither taken nor released";
  EXPECT_EQ(c.dm_checkContainer(container.c_str()), 0u);
  // Both mutexes are free again: a writer gets them at once.
  EXPECT_EQ(c.dm_lock(0), 0u);
  EXPECT_EQ(c.dm_unlock(), 0u);
  EXPECT_GE(CController::getMaxWriteLockTime(), before);
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

TEST_F(Maintenance, CompletingAContainer) {
  dbt::makeFixture("config tableIdFormat=1\ntable P dir=dmprot id=0x0800 level=2\nfield a ulong 4\nrecord 0 a=1\nend\n",
                   other);
  dbt::makeFixture("config name=target\ntable Q dir=dmprot id=0x0800 level=2\nfield a ulong 4\nend\n", container);
  dbt::Engine engine(container);
  EXPECT_EQ(engine.controller().dm_completeDbContainer(other.c_str(), container.c_str()), 0u);
  const std::string config = dbt::readFile(container + "/config");
  EXPECT_NE(config.find("dmProtTableIdFormat=1"), std::string::npos) << config;
  EXPECT_NE(config.find("target"), std::string::npos) << config;
  EXPECT_EQ(dbt::listDir(container + "/dmprot"), std::vector<std::string>{"P"});
  EXPECT_EQ(dbt::readFile(container + "/dmprot/P"), dbt::readFile(other + "/dmprot/P"));
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

// A look at a path that the host refuses, by the end of the path (a final
// '/' aside), once the first `passing` looks at it passed: set for one test,
// the host's own put back whatever its end.
class LookRefused {
 public:
  explicit LookRefused(const char* ending, int passing = 0) {
    ending_s = ending;
    passing_s = passing;
    fsHostLookFault = [](const FsAt& at) {
      std::string path = at.path();
      while (!path.empty() && path.back() == '/') path.pop_back();
      return path.ends_with(ending_s) && passing_s-- <= 0 ? -EIO : 0;
    };
  }
  ~LookRefused() { fsHostLookFault = own_m; }
  LookRefused(const LookRefused&) = delete;
  LookRefused& operator=(const LookRefused&) = delete;

 private:
  static inline std::string ending_s;
  static inline int passing_s = 0;
  int (*own_m)(const FsAt&) = fsHostLookFault;
};

// Completing a container never takes a look the host refused for "not
// there", nor a copy that failed for one made: the call fails, the fault is
// reported with the host's reason, and the target's own "config" stays.
TEST_F(Maintenance, CompletingAContainerFailsAtALookOrACopyTheHostRefuses) {
  const std::string source =
      "config tableIdFormat=1\ntable P dir=dmprot id=0x0800 level=2\nfield a ulong 4\nrecord 0 a=1\nend\n";
  const std::string target = "config name=target\ntable Q dir=dmprot id=0x0800 level=2\nfield a ulong 4\nend\n";
  struct Row {
    const char* what;
    const char* refused;  // the end of the path whose look fails, or null
    bool configDirectory;  // the source's "config" a directory: its copy fails
    int passing;           // the looks at that path that pass first
  };
  const Row rows[] = {
      {"the source's dmprot", "/o/dmprot", false, 0},
      // The folder's copy looks at its source again: that look's reason is named too.
      {"the copy's look at the source's dmprot", "/o/dmprot", false, 1},
      {"the target's config", "/c/config", false, 0},
      {"the copy of config", nullptr, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    dbt::TempDir here;
    const std::string src = here.path() + "/o";
    const std::string trg = here.path() + "/c";
    dbt::makeFixture(source, src);
    dbt::makeFixture(target, trg);
    dbt::captureReports();
    dbt::Engine engine(trg);
    if (row.configDirectory) {
      ASSERT_EQ(std::remove((trg + "/config").c_str()), 0);
      ASSERT_EQ(std::remove((src + "/config").c_str()), 0);
      ASSERT_EQ(mkdir((src + "/config").c_str(), 0777), 0);
    }
    T_DMresult rc = DM_OK;
    {
      std::unique_ptr<LookRefused> refused(row.refused != nullptr ? new LookRefused(row.refused, row.passing) : nullptr);
      rc = engine.controller().dm_completeDbContainer(src.c_str(), trg.c_str());
    }
    EXPECT_EQ(rc, DM_ERR_FILE_SYSTEM);
    bool named = false;
    for (const dbt::Report& r : dbt::reports())
      named = named || r.info.find(row.configDirectory ? "Is a directory" : "Input/output error") != std::string::npos;
    EXPECT_TRUE(named) << "the host's reason is not named";
    // The target's own "config" is never replaced by the source's.
    if (!row.configDirectory) {
      EXPECT_NE(dbt::readFile(trg + "/config").find("name=target"), std::string::npos);
    }
    // Emptied before the copy, as the node completes a container: only a failure before that keeps it.
    if (row.passing == 0) {
      EXPECT_EQ(dbt::listDir(trg + "/dmprot"), std::vector<std::string>{"Q"});
    }
  }
}

// A target's dmprot that cannot be made (a file stands at its name) is a
// persistency loss, and the completion fails: with a source to copy from, and
// without one, where only the folder is made.
TEST_F(Maintenance, CompletingAContainerFailsWhereItsFolderCannotBeMade) {
  dbt::makeFixture("table P dir=dmprot id=0x0800 level=2\nfield a ulong 4\nrecord 0 a=1\nend\n", other);
  dbt::Engine engine(container);
  for (bool fromSource : {false, true}) {
    SCOPED_TRACE(fromSource ? "from a source" : "the folder alone");
    dbt::TempDir here;
    const std::string trg = here.path() + "/t";
    dbt::makeFixture("config name=target\n", trg);
    dbt::writeFile(trg + "/dmprot", "");
    dbt::clearReports();
    EXPECT_EQ(engine.controller().dm_completeDbContainer(fromSource ? other.c_str() : nullptr, trg.c_str()),
              DM_ERR_FILE_SYSTEM);
    EXPECT_TRUE(dbt::reported(0x10004, 2, "DmFile,433,MakeDir("));
    EXPECT_TRUE(dbt::reported(0x10007, 0, trg + "/dmprot/: File exists"));
  }
}

TEST_F(Maintenance, ResetCacheLosesTheUnwrittenChange) {
  dbt::makeFixture(std::string(tableA) + "end\n", container);
  dbt::Engine engine(container);
  CController& c = engine.controller();
  T_TableId id = C_FREE_TABLE;
  ASSERT_TRUE(c.reInit(false));
  ASSERT_TRUE(c.getTableContainer().tableIdent("A", id));
  const std::string file = dbt::readFile(container + "/dm/A");
  T_RecordId rec = 0;
  ASSERT_EQ(c.dm_get_first_record(id, &rec), 0u);
  char record[12] = {};
  ASSERT_EQ(c.dm_get_record(rec, record), 0u);
  record[4] = 9;
  ASSERT_EQ(c.dm_put_record(rec, record), 0u);
  EXPECT_EQ(c.dm_reset_cache(), 0u);
  EXPECT_EQ(c.dm_table_sync(0xFFFF), 0u);
  EXPECT_EQ(dbt::readFile(container + "/dm/A"), file);
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

TEST_F(Maintenance, CleanDirectoryKeepsDirectoriesAndNeverFollowsLinks) {
  dbt::writeFile(dir.path() + "/outside", "keep");
  ASSERT_EQ(mkdir("d", 0777), 0);
  ASSERT_EQ(mkdir("d/sub", 0777), 0);
  dbt::writeFile("d/f", "x");
  dbt::writeFile("d/sub/g", "y");
  ASSERT_EQ(symlink((dir.path() + "/outside").c_str(), "d/sub/link"), 0);
  dbt::Engine engine(container);
  EXPECT_EQ(engine.controller().dm_clean_directory("d"), 0u);
  EXPECT_EQ(dbt::listDir("d"), std::vector<std::string>{"sub"});
  EXPECT_EQ(dbt::listDir("d/sub"), std::vector<std::string>{}) << "the link itself goes";
  EXPECT_EQ(dbt::readFile(dir.path() + "/outside"), "keep");
  dbt::ChildResult child = dbt::runChild([&] {
    dbt::Engine again(container);
    static_cast<void>(again.controller().dm_clean_directory(""));  // the run ends inside
  });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("user DM_ASRT, info directoryName[strlen(directoryName)-1]!='/'"), std::string::npos)
      << child.err;
}

TEST_F(Maintenance, ResetSafeCommands) {
  dbt::Engine engine(container);
  CController& c = engine.controller();
  d_ClassDescription cd = dbt::describe("RSTBL", E_DM_RESET_SAFE, 10, {{"s", E_DM_STRING, 8}});
  T_TableId id = C_FREE_TABLE;
  ASSERT_EQ(c.dm_create_class(cd, &id), 0u);
  EXPECT_EQ(c.dm_clear_resetsafe(), 0u);
  EXPECT_FALSE(c.getTableContainer().tableIdent("RSTBL", id));
  EXPECT_EQ(c.dm_clean_reset_safe_area(), 0u);
  EXPECT_FALSE(c.getRsMemoryPool().recoverMem());
  EXPECT_EQ(c.dm_garbage_collection(), 0u);
  EXPECT_EQ(c.dm_database_clean_reset(true, true, true), 0u);
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

TEST_F(Maintenance, RawDataPrint) {
  dbt::Engine engine(container);
  dm_trc_g = &trace;
  char text[3 * 2 + 1] = {};
  const char bytes[] = {0x1A, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, static_cast<char>(0xFF)};
  engine.controller().composeRawData(bytes, text, 2);
  EXPECT_STREQ(text, "1a 02 ");
  engine.controller().printParms(bytes, sizeof bytes);
  const std::string printed = trace.text();
  EXPECT_EQ(printed, "<<< 1a 02 03 04 05 06 07 08 \n\r<<< 09 ff \n\r");
}

}  // namespace
