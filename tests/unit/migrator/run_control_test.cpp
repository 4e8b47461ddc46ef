// The run control over a real archive and real work directories, with a
// migrator of fake steps and a fake database that keeps version and name in
// the container's "config" file. Set-up faults are recorded, not ended on, so
// each case shows the one report and what the run left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "migr_test_support.h"
#include "migrator/MigrConfig.h"
#include "migrator/MigrConfigFile.h"
#include "migrator/MigrControl.h"
#include "migrator/MigrDmTar.h"
#include "migrator/MigrOutput.h"
#include "migrator/Migrator.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fshost/fs_walk.h"
#include "platform/log/LogStream.h"

namespace {

namespace fs = std::filesystem;

// Stands in for a database: openDB only records the container's path, and getDB hands back this
// object under the d_Database type so containerOf can recover the path.
class FakeDatabase : public MigrDatabaseItf {
 public:
  void openDB(const std::string& container, Access) override { container_m = container; }
  void closeDB() override {}
  d_Database* getDB() override { return reinterpret_cast<d_Database*>(this); }
  std::string container_m;
};

// Turns a pointer from FakeDatabase::getDB back into the fake to read the container it was opened
// on.
std::string containerOf(const d_Database* db) { return reinterpret_cast<const FakeDatabase*>(db)->container_m; }

// The "config" keys the run reads and stamps: "empty" and "NO_NAME" where
// the file has none.
class ConfigDatabases : public MigrDatabaseFactory {
 public:
  // Hands out a new fake per call, each learning its container from openDB.
  MigrDatabaseItf* newDatabase() override { return new FakeDatabase; }
  void setDatabaseVersion(const std::string& container, const std::string& version,
                          const std::string& name) override {
    // Writes name and version with CR LF endings, the same layout the test containers are built
    // with, so key reads back what was stamped.
    mt::writeText(container + "/config", "name=" + name + "\r\nversion=" + version + "\r\n");
  }
  void getDatabaseVersion(const std::string& container, std::string& version, std::string& name) override {
    // A container without a version line reads as "empty", which appears in the "FROM database
    // version empty" refusal.
    version = key(container, "version=", "empty");
    name = key(container, "name=", "NO_NAME");
  }
  // Returns the text after the first line starting with the key that has more characters than the
  // key; a trailing CR is removed first. For "version=A3.300\r" it returns "A3.300". A missing
  // file or line gives none, and so does a bare "version=".
  static std::string key(const std::string& container, const std::string& key, const std::string& none) {
    std::ifstream in(container + "/config");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.compare(0, key.size(), key) == 0 && line.size() > key.size()) return line.substr(key.size());
    }
    return none;
  }
};

// Appends its release to "steps" in the desired container.
class ReleaseStep : public MigrCode {
 public:
  explicit ReleaseStep(const std::string& release) : release_m(release) {}
  // Appends "release;" to the desired container's "steps" even when it then reports failure, so a
  // migration from A3.300 to A3.500 leaves "3.4;3.5;".
  MigrationStatus migrationFunction(const d_Database*, d_Database* desired) override {
    std::ofstream(containerOf(desired) + "/steps", std::ios::app) << release_m << ";";
    return failMigration ? migrStatFail : migrStatOK;
  }
  MigrationStatus consistencyCheckFunction(d_Database*) override { return failCheck ? migrStatFail : migrStatOK; }
  bool failMigration = false;
  bool failCheck = false;

 private:
  std::string release_m;
};

// A printf format with one %s at the end of migrpaths; extra pairs are passed with a leading ", ".
// The cloning path from A4.400 to A4.407 serves the release-four case.
const char* const pathBlock =
    "START_PATH_CFG\n"
    "releasetodbversion = [ {3.3,A3.300}, {3.4,A3.400}, {3.5,A3.500}, {4.4,A4.400}, {4.4.07,A4.407}, {4.5,A4.500} ]\n"
    "cloningpaths = [ {A4.400,A4.407} ]\n"
    "migrpaths = [ {A3.300,A3.400}, {A3.400,A3.500}, {A3.500,A4.400}, {A4.400,A4.500}%s ]\n"
    "END_PATH_CFG\n";
// The -name default's form; with a container that stores no name it stamps
// "NoName_6002.460_A3.300".
const std::string defaultName = "dmMigr_6002.460_";

// The options configure passes on: the source and target versions, the -name value, and the flag
// the "-nt, -ext, -chain" refusal is about.
struct Args {
  std::string from;
  std::string to;
  std::string name = defaultName;
  bool nce = false;
};

class RunControlTest : public mt::ScratchTest {
 protected:
  // Each test starts with the log open, the plain path block, and an archive of a container at
  // A3.300.
  void SetUp() override {
    ScratchTest::SetUp();
    ASSERT_EQ(0, LogStream::init("logfile.log", true));
    setConfig("", "");
    makeContainer("db", "version=A3.300\r\n");
    pack("db", "in.tar");
  }
  void TearDown() override {
    // The log is closed before the scratch directory it lives in is removed.
    LogStream::close();
    ScratchTest::TearDown();
  }
  // The path block with extra migration paths, then the other lines.
  void setConfig(const std::string& extraPaths, const std::string& lines) {
    // Without extra paths the block is a few hundred characters, so 1024 bytes leave room for the
    // one extra pair used below.
    char block[1024];
    std::snprintf(block, sizeof block, pathBlock, extraPaths.c_str());
    mt::writeText("t.cfg", block + lines);
    // The file name is set before the reader and the path table are built from it.
    MigrConfig::setConfigFielName("t.cfg");
    MigrConfig reader;
    paths_m = std::make_unique<MigrConfigFile>(reader);
    migrator_m = std::make_unique<Migrator>(&databases_m, nullptr, paths_m.get());
    // The old pointers belonged to the migrator just replaced, so the list starts over with the
    // new steps.
    steps_m.clear();
    // Four steps, one per migration path of the block, each registered under "TestDom" from one
    // release to the next and named by its target release. No step ends at 3.3.
    const char* const releases[][2] = {{"3.3", "3.4"}, {"3.4", "3.5"}, {"3.5", "4.4"}, {"4.4", "4.5"}};
    for (const auto& r : releases) {
      steps_m.push_back(new ReleaseStep(r[1]));
      migrator_m->registerApplication("TestDom", steps_m.back(), r[0], r[1]);
    }
  }
  static void makeContainer(const std::string& dir, const std::string& config) {
    // A dm table makes the container more than its "config" file.
    fs::create_directories(dir + "/dm");
    mt::writeText(dir + "/dm/TESTTBL", "records");
    // An empty config leaves the file out, which is the "no config" case in SetUpFaultsStopTheRun.
    if (!config.empty()) mt::writeText(dir + "/config", config);
  }
  static void pack(const std::string& dir, const std::string& archive) {
    MigrDmTar tar;
    ASSERT_EQ(0, tar.createDmTar(archive, dir));
  }
  MigrControl& control() {
    // Every call builds a fresh control with the key "k", which is why the work directories are
    // from_k and to_k.
    control_m = std::make_unique<MigrControl>("k", migrator_m.get(), &databases_m, paths_m.get());
    return *control_m;
  }
  MigrControl& configure(const Args& run, const std::string& input = "in.tar") {
    MigrControl& c = control();
    // Faults during configure are recorded as reports and do not end the process, so a test reads
    // them afterwards.
    c.configure("t.cfg", input, run.from, run.to, run.name, 0, run.nce);
    return c;
  }
  static std::string log() { return mt::readText("logfile.log"); }
  static bool logHas(const std::string& text) { return log().find(text) != std::string::npos; }
  // symlink_status counts a dangling link as existing.
  static bool exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }
  // The one report made since the first reports, class and text.
  static std::string onlyReport(std::size_t first = 0) {
    // Anything but exactly one new report yields the count, so a mismatch shows how many were
    // made.
    if (mt::reports().size() != first + 1) return "reports: " + std::to_string(mt::reports().size() - first);
    const mt::Report& r = mt::reports()[first];
    return std::to_string(r.type) + " " + std::to_string(r.cls) + " " + r.user + " " + r.info;
  }
  static std::string unpacked(const std::string& archive, const std::string& file) {
    MigrDmTar tar;
    std::string container;
    // Earlier extractions are removed so the file read comes from this archive alone.
    fs::remove_all("back");
    EXPECT_EQ(0, tar.extractFromTar(archive, "back", container));
    return mt::readText(container + "/" + file);
  }

  ConfigDatabases databases_m;
  std::unique_ptr<MigrConfigFile> paths_m;
  std::unique_ptr<Migrator> migrator_m;
  std::vector<ReleaseStep*> steps_m;  // the migrator's
  std::unique_ptr<MigrControl> control_m;
};

TEST_F(RunControlTest, AMigrationIsPackedAndReported) {
  Args run;
  run.to = "A3.500";
  MigrControl& c = configure(run);
  // A set-up with no fault records no report.
  EXPECT_TRUE(mt::reports().empty());
  EXPECT_EQ(0, c.initMigration("EMPTY"));
  const std::string expected =
      "Input database tar file name : in.tar\n"
      "\n"
      "Can't find CDE_FILE_PATH at configure file\n"
      "\n"
      "************ Status Report *************\n"
      "Conversion & consistency checking of the database is Completed \n"
      "\n"
      "Output database tar file name: dmMigrated.tar\n"
      "The tool is exiting with status 0\n"
      "\n" +
      std::string(52, '#') + "\n## End Time :";
  EXPECT_EQ(expected, log().substr(0, expected.size()));
  // The exit line appears exactly once in the log.
  EXPECT_EQ(log().find("The tool is exiting"), log().rfind("The tool is exiting"));
  // The container stored no name and the option kept its default, so the stamped name ends in the
  // source version; the version is the target.
  EXPECT_EQ("name=NoName_6002.460_A3.300\r\nversion=A3.500\r\n", unpacked("dmMigrated.tar", "config"));
  // Only the steps from A3.300 to A3.500 ran, in order.
  EXPECT_EQ("3.4;3.5;", unpacked("dmMigrated.tar", "steps"));
  // The work directories go once cleanup runs.
  MigrControl::cleanupTempDirs();
  EXPECT_FALSE(exists("from_k"));
  EXPECT_FALSE(exists("to_k"));
}

TEST_F(RunControlTest, TheStatusOfEachRun) {
  const struct {
    const char* title;
    const char* version;  // of the container
    const char* to;
    // An index into steps_m; 1 is the step to 3.5.
    int failStep;  // the step failing, -1 none
    bool failCheck;
    int status;
    const char* line;
  } cases[] = {
      {"check only", "A3.400", "A3.400", -1, false, 0, "Consistency checking on the database is successful"},
      {"check only fails", "A3.400", "A3.400", -1, true, 2, "Consistency ckecking failed"},
      {"no check for the version", "A3.300", "A3.300", -1, false, 2, "Consistency ckecking failed"},
      {"a step fails", "A3.300", "A3.500", 1, false, 1, "Migration failed"},
      {"the check fails", "A3.300", "A3.500", -1, true, 2, "Consistency ckecking failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    setConfig("", "");
    // The log is emptied so logHas sees only this case's lines.
    mt::writeText("logfile.log", "");
    fs::remove_all("db");
    makeContainer("db", "version=" + std::string(c.version) + "\r\n");
    pack("db", "in.tar");
    if (c.failStep >= 0) steps_m[static_cast<std::size_t>(c.failStep)]->failMigration = true;
    for (auto& step : steps_m) step->failCheck = c.failCheck;
    Args run;
    run.to = c.to;
    MigrControl& control = configure(run);
    EXPECT_EQ(c.status, control.initMigration("EMPTY"));
    EXPECT_TRUE(logHas("************ Status Report *************\n" + std::string(c.line) + "\n"));
    EXPECT_TRUE(logHas("The tool is exiting with status " + std::to_string(c.status) + "\n"));
    // A failed run neither names nor leaves an output archive.
    EXPECT_FALSE(logHas("Output database tar file name"));
    EXPECT_FALSE(exists("dmMigrated.tar"));
    MigrControl::cleanupTempDirs();
    // The log is opened again for the next case.
    LogStream::init("logfile.log", true);
  }
}

TEST_F(RunControlTest, TheNameToStamp) {
  const struct {
    const char* storedName;  // "" none
    std::string option;
    std::string stamped;
  } cases[] = {
      {"", defaultName, "NoName_6002.460_A3.300"},
      {"name=NO_NAME\r\n", "ab", "NoName00"},
      {"name=site\r\n", "ab", "abA3.300"},
      {"name=site\r\n", std::string(30, 'n'), std::string(27, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamped);
    fs::remove_all("db");
    makeContainer("db", std::string(c.storedName) + "version=A3.300\r\n");
    pack("db", "in.tar");
    Args run;
    run.to = "A3.400";
    run.name = c.option;
    EXPECT_EQ(c.stamped, configure(run).dataBaseName());
    EXPECT_TRUE(mt::reports().empty());
    MigrControl::cleanupTempDirs();
  }
}

TEST_F(RunControlTest, AReleaseFourContainerTakesItsStoredVersion) {
  makeContainer("r4/data/4.4.0.0", "version=A4.400\r\n");
  pack("r4", "r4.tar");
  Args run;
  run.to = "A4.407";
  // The -nt style flag is allowed here, unlike the "tags" case for an A3.300 container.
  run.nce = true;
  MigrControl& c = configure(run, "r4.tar");
  EXPECT_TRUE(mt::reports().empty());
  EXPECT_EQ("A4.400", c.currentVersion());
  EXPECT_EQ("A4.407", c.desiredVersion());
  // The stamped name ends in "04.400" rather than in the version string itself.
  EXPECT_EQ("NoName_6002.460_04.400", c.dataBaseName());
  MigrControl::cleanupTempDirs();
}

TEST_F(RunControlTest, SetUpFaultsStopTheRun) {
  const std::string downward =
      "65548 2 migr The TO version supplied (A3.300) is lower than FROM version supplied (A3.400). Refusing "
      "downwards migration\n";
  const struct {
    const char* title;
    std::string config;  // container's "config", "-" none
    std::string input;   // the archive's bytes, "" the container's, "-" the container's without end record
    std::string extraPaths;
    Args run;
    std::string report;
  } cases[] = {
      {"random bytes", "version=A3.300\r\n", std::string(2048, '\x7e'), "", {},
       "65547 2 migr Input Tarfile is corrupted, not able untar the file\narchive: damaged header (checksum)"},
      {"no end record", "version=A3.300\r\n", "-", "", {},
       "65547 2 migr Input Tarfile is corrupted, not able untar the file\narchive truncated"},
      {"wrong format", "version=A3.300\r\n", "", "", {"", "A4.50"},
       "65548 2 migr Target version supplied (A4.50) has the wrong format must be like A4.500"},
      {"unknown target", "version=A3.300\r\n", "", "", {"", "A9.900"},
       "65548 2 migr The TO database version A9.900 is not supported\n"},
      {"other from", "version=A3.300\r\n", "", "", {"A3.400", ""},
       "65548 2 migr Version supplied (A3.400) and version of database(A3.300) are different\n"},
      {"no config", "-", "", "", {"", "A3.400"}, "65548 2 migr The FROM database version empty is not supported\n"},
      {"downward", "version=A3.400\r\n", "", ", {A3.400,A3.300}", {"", "A3.300"}, downward.substr(0, 13 + 79)},
      {"tags", "version=A3.300\r\n", "", "", {"", "", defaultName, true},
       "65548 2 migr Cannot Specify the tags -nt, -ext, -chain for R5.x i/p DB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // setConfig also rebuilds the migrator, so the extra downward path holds only for this case.
    setConfig(c.extraPaths, "");
    fs::remove_all("db");
    makeContainer("db", c.config == "-" ? "" : c.config);
    pack("db", "in.tar");
    if (c.input == "-") fs::resize_file("in.tar", fs::file_size("in.tar") - 512);  // the end record cut off
    else if (!c.input.empty()) mt::writeText("in.tar", c.input);
    // Reports from earlier cases stay in the list, so this case's are counted from here.
    const std::size_t first = mt::reports().size();
    configure(c.run);
    EXPECT_EQ(c.report, onlyReport(first));
    MigrControl::cleanupTempDirs();
    EXPECT_FALSE(exists("from_k"));
    EXPECT_FALSE(exists("to_k"));
  }
}

// An entry of the work directory's name that the run did not make stays.
TEST_F(RunControlTest, AWorkDirectoryThatExistsIsNotTheRuns) {
  // An entry under to_k existing beforehand makes creating the work directory fail with "File
  // exists".
  fs::create_directories("to_k/keep");
  configure(Args());
  EXPECT_EQ("65547 2 migr Unable to create the to_k directory\nto_k: File exists", onlyReport());
  MigrControl::cleanupTempDirs();
  EXPECT_FALSE(exists("from_k"));
  // from_k, which the run made, goes, while to_k, which it did not make, stays with its contents.
  EXPECT_TRUE(exists("to_k/keep"));
}

TEST_F(RunControlTest, AnOutputArchiveThatCannotBeWrittenEndsTheRun) {
  Args run;
  run.to = "A3.400";
  MigrControl& c = configure(run);
  c.initMigration("nodir/o.tar");
  // The line after the text names the archive and the host's reason.
  EXPECT_EQ("65547 2 migr Unable to create the output tar file\nnodir/o.tar: No such file or directory", onlyReport());
  // The run does not create the missing directory to place the archive.
  EXPECT_FALSE(exists("nodir"));
  MigrControl::cleanupTempDirs();
}

// A line lost after the output archive took its name ends the run with
// status 3, and the archive stays: the old one is gone already. Before, a
// log already lost commits no archive, and the footer names the status.
TEST_F(RunControlTest, ALogLineLostLateKeepsTheArchive) {
  mt::writeText("out.tar", "archive");
  // Any earlier failure is cleared so the archive starts out still wanted.
  LogStream::forgetFailure();
  EXPECT_TRUE(MigrArchiveStillWanted());
  // runEnding catches the run's end and its status instead of the process exiting.
  mt::Ended ended = mt::runEnding([] {
    LogStream::noteFailure("trc.log", -28);
    // Once a log failure is recorded, no archive is wanted any more.
    EXPECT_FALSE(MigrArchiveStillWanted());
    MigrEndIfLogLost();
  });
  EXPECT_EQ(3, ended.status);
  // The existing archive keeps its bytes.
  EXPECT_EQ("archive", mt::readText("out.tar"));
  // Cleared again so later tests start without a lost log.
  LogStream::forgetFailure();
}

// The listing of "cde" that the host fails (from 1), 0 for none, and the
// listings of it begun so far.
int cdeListingToFail = 0;
// Counts the listings of "cde" started, used by failCdeListing.
int cdeListingsBegun = 0;
// Host listing hook: a directory not ending in "cde" always gets 0, and a listing counts as begun
// when no entry has been read yet. Every call within the chosen listing gets -EIO, so with 2 the
// first listing succeeds and the second fails.
int failCdeListing(const FsDir& dir, std::size_t entriesRead) {
  if (!dir.path().ends_with("cde")) return 0;
  if (entriesRead == 0) ++cdeListingsBegun;
  return cdeListingsBegun == cdeListingToFail ? -EIO : 0;
}

// A CDE directory the host would not list is no absent one: the step logs
// its line and the report that ends the run names the directory and the
// host's reason; nothing is deleted. A directory that is not there is
// only logged.
TEST_F(RunControlTest, ACdeListingTheHostFailsEndsTheRun) {
  const struct {
    const char* title;
    int listing;
    std::string line;
    std::string report;
    std::vector<std::string> left;
  } cases[] = {
      {"the first listing", 1, "\n==Get CDE file list fail!!!\n",
       "65543 2 migr Get CDE file list fail!!!\ncde: Input/output error", {"CDEA0001.tar", "key1"}},
      {"the listing after the unpack", 2, "\n==Get CDE file list fail2!!!\n",
       "65543 2 migr Get CDE file list fail2!!!\ncde: Input/output error", {"CDEA0001.tar", "CDMG0001.txt", "key1"}},
  };
  // The host's own hook is saved and restored right after configure, so the cleanup listings that
  // follow are not failed.
  const auto hostOwn = fsHostListingFault;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    fs::create_directories("stage");
    mt::writeText("stage/CDMG0001.txt", "mg");
    fs::create_directories("cde");
    pack("stage", "cde/CDEA0001.tar");
    mt::writeText("cde/key1", "old secret");
    setConfig("", "CDE_FILE_PATH cde\n");
    Args run;
    run.to = "A3.400";
    const std::size_t first = mt::reports().size();
    cdeListingToFail = c.listing;
    cdeListingsBegun = 0;
    fsHostListingFault = failCdeListing;
    configure(run);
    fsHostListingFault = hostOwn;
    EXPECT_EQ(c.report, onlyReport(first));
    EXPECT_TRUE(logHas(c.line)) << log();
    std::vector<std::string> left;
    // Directory order is unspecified, so the names are sorted before comparing.
    for (const auto& e : fs::directory_iterator("cde")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(c.left, left);
    MigrControl::cleanupTempDirs();
    fs::remove_all("cde");
    fs::remove_all("stage");
    // The log is emptied so the next case's lines are checked alone.
    mt::writeText("logfile.log", "");
  }
}

TEST_F(RunControlTest, TheCdeArchive) {
  // The archive of profiles, with key material inside and beside it.
  auto goodArchive = [] {
    fs::create_directories("stage");
    mt::writeText("stage/CDMG0001.txt", "mg");
    mt::writeText("stage/CDT10001.txt", "dt");
    mt::writeText("stage/key1", "secret");
    fs::create_directories("cde");
    pack("stage", "cde/CDEA0001.tar");
    mt::writeText("cde/key1", "old secret");
    mt::writeText("cde/key9", "old secret");
  };
  // Beside the archive a name with its tag that it does not hold.
  auto anotherName = [goodArchive] {
    goodArchive();
    // The copy starts with the archive's name but is a different name, and it stays.
    fs::copy_file("cde/CDEA0001.tar", "cde/CDEA0001.tar.old");
  };
  // The archive without its end record: no proof that it is whole.
  auto cutArchive = [goodArchive] {
    goodArchive();
    // Cutting 512 bytes removes the end record, so the archive is kept and key1 is not deleted.
    fs::resize_file("cde/CDEA0001.tar", fs::file_size("cde/CDEA0001.tar") - 512);
  };
  // An archive of one profile, named NAME.
  auto oneProfile = [](const char* name) {
    fs::create_directories("stage");
    mt::writeText("stage/CDMG0001.txt", "mg");
    pack("stage", std::string("cde/") + name);
  };
  // The tag inside the archive's name; beside the profile a key file and a
  // name that begins with the tag but is no archive.
  auto tagInside = [oneProfile] {
    // key1 and CDEAnotes.txt are staged before oneProfile adds the profile, so the archive holds
    // all three.
    fs::create_directories("stage");
    mt::writeText("stage/key1", "secret");
    mt::writeText("stage/CDEAnotes.txt", "notes");
    oneProfile("XCDEA001.tar");
  };
  // The profile's name in the directory is a hard link of a file of the run.
  auto overARunFile = [oneProfile] {
    oneProfile("CDEA0001.tar");
    mt::writeText("held.cfg", "mine");
    // The profile's target path is a hard link to held.cfg, which is then registered as a run
    // file; extraction must refuse to write through it, and held.cfg keeps "mine".
    ASSERT_EQ(0, ::link("held.cfg", "cde/CDMG0001.txt"));
    fsRunFileAdd("held.cfg", "the configuration file");
  };
  auto overAFifo = [oneProfile] {
    oneProfile("CDEA0001.tar");
    // A FIFO where a profile would be written makes the extraction fail and the archive is kept.
    ASSERT_EQ(0, mkfifo("cde/CDMG0001.txt", 0600));
  };
  auto archiveOfTheRun = [oneProfile] {
    oneProfile("CDEA0001.tar");
    // Registering the archive as the input database lets it be extracted while it stays in place.
    fsRunFileAdd("cde/CDEA0001.tar", "the input database");
  };
  const struct {
    const char* title;
    std::string line;  // the configuration file's line
    std::function<void()> prepare;
    std::vector<std::string> logLines;
    std::vector<std::string> left;  // the CDE directory's names afterwards
  } cases[] = {
      {"unpacked", "CDE_FILE_PATH cde  \t\n", goodArchive,
       {"CDE_FILE_PATH at configure file is:cde\n", "\n==Got CDE tar file: cde/CDEA0001.tar\n",
        "\n==extractFromTarFile ok!\n", "\n==extracted CDE files list: \n", "\nkey1delete ok!\n"},
       {"CDMG0001.txt", "CDT10001.txt", "key9"}},
      {"a name of the tag it does not hold", "CDE_FILE_PATH cde\n", anotherName, {"\n==extractFromTarFile ok!\n"},
       {"CDEA0001.tar.old", "CDMG0001.txt", "CDT10001.txt", "key9"}},
      {"without its end record", "CDE_FILE_PATH cde\n", cutArchive,
       {"\n==extractFromTarFile Failed!\n", "\n==CDE tar file kept: cde/CDEA0001.tar\n"},
       {"CDEA0001.tar", "CDMG0001.txt", "CDT10001.txt", "key1", "key9"}},
      {"commented out", "#CDE_FILE_PATH cde\n", goodArchive, {"\nCan't find CDE_FILE_PATH at configure file\n"},
       {"CDEA0001.tar", "key1", "key9"}},
      {"part of a word", "MY_CDE_FILE_PATH cde\n", goodArchive, {"\nCan't find CDE_FILE_PATH at configure file\n"},
       {"CDEA0001.tar", "key1", "key9"}},
      {"no archive", "CDE_FILE_PATH cde\n", [] { mt::writeText("cde/CDEA01.tar", ""); },
       {"\n==Can't got CDE tar file:  or file number exceed max 6 in directory:cde\n"}, {"CDEA01.tar"}},
      {"broken archive", "CDE_FILE_PATH cde\n", [] { mt::writeText("cde/CDEA0001.tar", std::string(700, 'x')); },
       {"\n==extractFromTarFile Failed!\n", "\n==CDE tar file kept: cde/CDEA0001.tar\n"}, {"CDEA0001.tar"}},
      {"a FIFO for an archive", "CDE_FILE_PATH cde\n", [] { ASSERT_EQ(0, mkfifo("cde/CDEA0001.tar", 0600)); },
       {"\n==Got CDE tar file: cde/CDEA0001.tar\n", "\n==extractFromTarFile Failed!\n"}, {"CDEA0001.tar"}},
      {"the tag inside the archive's name", "CDE_FILE_PATH cde\n", tagInside,
       {"\n==Got CDE tar file: cde/XCDEA001.tar\n", "\nXCDEA001.tardelete ok!\n"}, {"CDEAnotes.txt", "CDMG0001.txt"}},
      {"an entry over a file of the run", "CDE_FILE_PATH cde\n", overARunFile,
       {"\n==extractFromTarFile Failed!\n", "\n==CDMG0001.txt: is also the configuration file\n",
        "\n==CDE tar file kept: cde/CDEA0001.tar\n"},
       {"CDEA0001.tar", "CDMG0001.txt"}},
      {"an entry over a FIFO", "CDE_FILE_PATH cde\n", overAFifo,
       {"\n==extractFromTarFile Failed!\n", "\n==CDMG0001.txt: not a regular file\n",
        "\n==CDE tar file kept: cde/CDEA0001.tar\n"},
       {"CDEA0001.tar", "CDMG0001.txt"}},
      {"the archive a file of the run", "CDE_FILE_PATH cde\n", archiveOfTheRun,
       {"\n==extractFromTarFile ok!\n", "\nCDEA0001.tar kept: is also the input database\n"},
       {"CDEA0001.tar", "CDMG0001.txt"}},
      {"no directory", "CDE_FILE_PATH nodir\n", [] {}, {"\n==Get CDE file list fail!!!\n"}, {}},
      {"too long", "CDE_FILE_PATH " + std::string(1023, 'c') + "\n", [] {},
       {"\nCDE_FILE_PATH at configure file length exceed max 128\n"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // cde is created before prepare because most preparations write into it directly.
    fs::create_directories("cde");
    c.prepare();
    // The config is set after prepare, and this also rebuilds the migrator for the case.
    setConfig("", c.line);
    Args run;
    run.to = "A3.400";
    configure(run);
    // CDE faults here are only logged, unlike a failed listing, which ends the run with a report.
    EXPECT_TRUE(mt::reports().empty());
    for (const std::string& line : c.logLines) EXPECT_TRUE(logHas(line)) << line << "\n" << log();
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator("cde")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(c.left, left);
    if (fs::exists("held.cfg")) {
      EXPECT_EQ("mine", mt::readText("held.cfg"));
    }
    // Run files registered by a preparation are cleared so they cannot refuse writes in the next
    // case.
    fsRunFilesClear();
    MigrControl::cleanupTempDirs();
    fs::remove_all("cde");
    fs::remove_all("stage");
    fs::remove("held.cfg");
    mt::writeText("logfile.log", "");
  }
}

}  // namespace
