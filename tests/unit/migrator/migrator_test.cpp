// The migrator's registration and its decisions, with fake steps and fake
// database objects; the hops copy and replace real trees in the scratch
// directory, where "from_k" holds the current container.
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/log/MigrDbgDispatch.h"
#include "migr_test_support.h"
#include "migrator/MigrConfig.h"
#include "migrator/MigrConfigFile.h"
#include "migrator/MigrContainerFiles.h"
#include "migrator/MigrFactory.h"
#include "migrator/Migrator.h"
#include "platform/common/err_service.h"
#include "platform/log/LogStream.h"

namespace {

// What the fakes were asked to do, in order.
std::vector<std::string> calls_g;

// Records each open and close in calls_g; getDB hands back the fake itself, so containerOf can
// recover the container name from the pointer a step receives.
class FakeDatabase : public MigrDatabaseItf {
 public:
  void openDB(const std::string& container, Access access) override {
    container_m = container;
    calls_g.push_back("open " + container + (access == readWrite ? " rw" : " ro"));
  }
  void closeDB() override { calls_g.push_back("close " + container_m); }
  // Steps only pass it on; FakeStep turns it back into the fake.
  d_Database* getDB() override { return reinterpret_cast<d_Database*>(this); }
  std::string container_m;
};

// Only valid for pointers returned by FakeDatabase::getDB.
std::string containerOf(const d_Database* db) {
  return reinterpret_cast<const FakeDatabase*>(db)->container_m;
}

// Gives a new FakeDatabase on each call, records stamps, and reports every container as version
// A9.999 with the container as its name.
class FakeDatabases : public MigrDatabaseFactory {
 public:
  MigrDatabaseItf* newDatabase() override { return new FakeDatabase; }
  void setDatabaseVersion(const std::string& container, const std::string& version,
                          const std::string& name) override {
    // Hops stamp with an empty name, which is why the expected calls read "stamp to_k A3.400 "
    // with a trailing space.
    calls_g.push_back("stamp " + container + " " + version + " " + name);
  }
  void getDatabaseVersion(const std::string& container, std::string& version, std::string& name) override {
    version = "A9.999";
    name = container;
  }
};

// A step that leaves a file named after it in the desired container.
class FakeStep : public MigrCode {
 public:
  explicit FakeStep(const std::string& name, MigrationStatus migrate = migrStatOK, MigrationStatus check = migrStatOK)
      : name_m(name), migrate_m(migrate), check_m(check) {}
  // Writes a file named after the step into the desired container, so a test can tell which tree
  // the step's output ended up in after the hop.
  MigrationStatus migrationFunction(const d_Database* current, d_Database* desired) override {
    calls_g.push_back(name_m + " " + containerOf(current) + ">" + containerOf(desired));
    std::ofstream(containerOf(desired) + "/" + name_m) << name_m;
    return migrate_m;
  }
  MigrationStatus consistencyCheckFunction(d_Database* database) override {
    calls_g.push_back(name_m + " check " + containerOf(database));
    return check_m;
  }

 private:
  std::string name_m;
  MigrationStatus migrate_m;
  MigrationStatus check_m;
};

// The hop's file work, made to fail where a case asks.
class Files : public MigrContainerFiles {
 public:
  // When the flag is set, the base class is never called, so nothing on disk changes.
  bool copyTree(const std::string& from, const std::string& to) override {
    return !failCopy && MigrContainerFiles::copyTree(from, to);
  }
  bool replaceTree(const std::string& source, const std::string& target) override {
    return !failReplace && MigrContainerFiles::replaceTree(source, target);
  }
  bool failCopy = false;
  bool failReplace = false;
};

// releasetodbversion rows, cloningpaths rows and migrpaths rows.
std::string configText(const std::string& releases, const std::string& cloning, const std::string& paths) {
  // Wraps the three lists between START_PATH_CFG and END_PATH_CFG.
  return "START_PATH_CFG\nreleasetodbversion = [ " + releases + " ]\ncloningpaths = [ " + cloning +
         " ]\nmigrpaths = [ " + paths + " ]\nEND_PATH_CFG\n";
}

// The test domain's configuration.
const std::string testConfig =
    configText("{3.3,A3.300}, {3.4,A3.400}, {3.5,A3.500}, {4.4,A4.400}, {4.4.07,A4.407}, {4.5,A4.500}",
               "{A4.400,A4.407}", "{A3.300,A3.400}, {A3.400,A3.500}, {A3.500,A4.400}, {A4.400,A4.500}");

// A line of 51 dashes; the cloning log test expects it after its entry.
const std::string rule(51, '-');

class MigratorTest : public mt::ScratchTest {
 protected:
  // from_k's config ends in CRLF, so finding it unchanged later shows it was carried over byte for
  // byte.
  void SetUp() override {
    ScratchTest::SetUp();
    calls_g.clear();
    ASSERT_EQ(0, LogStream::init("logfile.log", true));
    ::mkdir("from_k", 0777);
    ::mkdir("to_k", 0777);
    std::ofstream("from_k/config") << "version=A3.300\r\n";
    setConfig(testConfig);
  }
  void TearDown() override {
    LogStream::close();
    ScratchTest::TearDown();
  }
  // Rebuilds the config reader, the path file and the Migrator on the current fakes, dropping
  // every earlier registration, so tests that change the configuration call it before they
  // register any step.
  void setConfig(const std::string& text) {
    mt::writeText("t.cfg", text);
    MigrConfig::setConfigFielName("t.cfg");
    MigrConfig reader;
    paths_m = std::make_unique<MigrConfigFile>(reader);
    migrator_m = std::make_unique<Migrator>(&databases_m, &files_m, paths_m.get());
    migrator_m->setCurrentDbContainerId("from_k", "from_k");
    migrator_m->setDesiredDbContainerId("to_k", "to_k");
  }
  // A step for the migrator to take over.
  FakeStep* step(const std::string& name, MigrCode::MigrationStatus migrate = MigrCode::migrStatOK,
                 MigrCode::MigrationStatus check = MigrCode::migrStatOK) {
    return new FakeStep(name, migrate, check);
  }
  void registerStep(const char* domain, const char* name, const char* from, const char* to,
                    MigrCode::MigrationStatus migrate = MigrCode::migrStatOK) {
    migrator_m->registerApplication(domain, step(name, migrate), from, to);
  }
  // Checks that every report carries type 0x1000B and user "migr", and gives each one as "<class>
  // <info>".
  std::vector<std::string> reportTexts() const {
    std::vector<std::string> texts;
    for (const mt::Report& r : mt::reports()) {
      EXPECT_EQ(0x1000Bu, r.type);
      EXPECT_EQ("migr", r.user);
      texts.push_back(std::to_string(r.cls) + " " + r.info);
    }
    return texts;
  }
  static bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }
  // Reads the whole trace file on each call.
  static bool traceHas(const std::string& text) { return mt::readText("trc.log").find(text) != std::string::npos; }

  FakeDatabases databases_m;
  Files files_m;
  std::unique_ptr<MigrConfigFile> paths_m;
  std::unique_ptr<Migrator> migrator_m;
};

using Calls = std::vector<std::string>;
using Texts = std::vector<std::string>;

// 9.9 is not a configured release, so nothing registers and one class-1 warning follows.
TEST_F(MigratorTest, UnknownReleaseRegistersNothing) {
  registerStep("D", "s", "9.9", "9.10");
  EXPECT_EQ(0, migrator_m->registrationCount());
  EXPECT_EQ(Texts{"1 !!WARNING!!Invalid Reg by D from 9.9 to 9.10"}, reportTexts());
}

// "5.x" expands to each 5 release with an edge to 5.2, giving A5.000>A5.200 and A5.100>A5.200 in
// release order; 5.2 gets no edge to itself.
TEST_F(MigratorTest, WildcardReleaseGivesOneEdgePerPair) {
  setConfig(configText("{5.0,A5.000}, {5.1,A5.100}, {5.2,A5.200}", "{A5.000,A5.100}",
                       "{A5.000,A5.200}, {A5.100,A5.200}, {A5.000,A5.100}"));
  registerStep("D", "s", "5.x", "5.2");
  ASSERT_EQ(2, migrator_m->registrationCount());
  EXPECT_EQ("A5.000", migrator_m->registration(0).getFrom());
  EXPECT_EQ("A5.100", migrator_m->registration(1).getFrom());
  EXPECT_EQ("A5.200", migrator_m->registration(1).getTo());
  EXPECT_TRUE(mt::reports().empty());
}

// Migrations are listed in registration order, checks by each step's to-version, and the latest
// version is the last configured release.
TEST_F(MigratorTest, CapabilityTables) {
  registerStep("TestDom", "s1", "3.3", "3.4");
  registerStep("TestDom", "s2", "3.4", "3.5");
  migrator_m->printCapablities();
  EXPECT_EQ(
      "\n"
      "Migration Capabilities:\n"
      "    Domain name       From version      To version\n"
      "    -----------       ------------      ----------\n"
      "    TestDom             A3.300           A3.400\n"
      "    TestDom             A3.400           A3.500\n"
      "\n"
      "Consistency Checking Capabilities:\n"
      "    Domain name       Version\n"
      "    -----------       -------\n"
      "    TestDom             A3.400\n"
      "    TestDom             A3.500\n"
      "\n"
      "Latest version of Data base supported by the tool: A4.500\n"
      "Interface Version of the tool: 1\n" +
          std::string(57, '-') + "\n",
      mt::readText("logfile.log"));
}

TEST_F(MigratorTest, HopsRunEachStepAndReplaceTheContainer) {
  registerStep("TestDom", "s1", "3.3", "3.4");
  registerStep("TestDom", "s2", "3.4", "3.5");
  // Two hops, each opening to_k read-write and from_k read-only, stamping to_k with the hop's
  // version, running the step and closing both; then one check on from_k with s2, whose step ends
  // at A3.500, and a final stamp carrying the name.
  EXPECT_EQ(MIGR_OK, migrator_m->migration("A3.300", "A3.500", "A3.500", "NAME"));
  EXPECT_EQ((Calls{"open to_k rw", "open from_k ro", "stamp to_k A3.400 ", "s1 from_k>to_k", "close to_k",
                   "close from_k",  //
                   "open to_k rw", "open from_k ro", "stamp to_k A3.500 ", "s2 from_k>to_k", "close to_k",
                   "close from_k",  //
                   "open from_k ro", "s2 check from_k", "close from_k", "stamp from_k A3.500 NAME"}),
            calls_g);
  // After each hop, to_k's contents move into from_k, so both outputs end in from_k and
  // to_k/config is gone.
  EXPECT_TRUE(exists("from_k/s1"));
  EXPECT_TRUE(exists("from_k/s2"));
  EXPECT_EQ("version=A3.300\r\n", mt::readText("from_k/config"));  // copied along; the stamp is the fake's
  EXPECT_FALSE(exists("to_k/config"));  // moved: the work directory itself stays, empty
  EXPECT_TRUE(traceHas("Migrating from DB Version - A3.300 to DB Version - A3.500\n"));
  EXPECT_TRUE(traceHas("\nCurrent Migration Step : from  DB Version - A3.400 to DB Version - A3.500\n"));
  EXPECT_TRUE(traceHas("\nMigrating data for subsystem: TestDom\nConversion Completed\n"));
  EXPECT_TRUE(traceHas("Calling the callback DbInvalidation routines...\nConversion Step Completed\n"));
  EXPECT_TRUE(traceHas("\nChecking consistency of database for the database version A3.500\n"
                       "\nConsistency checking of data for the subsystem: TestDom\nConsistency checking successful\n"));
  EXPECT_TRUE(mt::reports().empty());
}

TEST_F(MigratorTest, DomainsLeavingTheMainReleaseMustAgree) {
  setConfig(configText("{3.3,A3.300}, {4.4,A4.400}, {4.5,A4.500}", "{A4.400,A4.500}",
                       "{A3.300,A4.400}, {A3.300,A4.500}, {A4.400,A4.500}"));
  // D1 leaves 3.3 for 4.4 and D2 for 4.5; the next version is A4.400, and D2 has no path to it, so
  // the run fails before any database is opened.
  registerStep("D1", "s1", "3.3", "4.4");
  registerStep("D2", "s2", "3.3", "4.5");
  EXPECT_EQ(MIGR_FAIL, migrator_m->migration("A3.300", "A4.500", "A4.500", "NAME"));
  EXPECT_EQ(Texts{"1 No Registered path for D2 from version A3.300 to version A4.400"}, reportTexts());
  EXPECT_TRUE(calls_g.empty());
}

// Inside the main release the first domain's next version wins; a domain
// without a path is skipped with a warning in the trace.
TEST_F(MigratorTest, InsideTheMainReleaseTheFirstDomainWins) {
  // D1 registers first and reaches A4.407, so the first hop goes there; D2 has only A4.402, so it
  // has no path from A4.407 and is skipped with a warning. a2 and b2 both end at A5.000, so both
  // run the check.
  setConfig(configText("{4.4,A4.400}, {4.4.02,A4.402}, {4.4.07,A4.407}, {5.0,A5.000}, {5.0.01,A5.001}",
                       "{A5.000,A5.001}", "{A4.400,A4.402}, {A4.400,A4.407}, {A4.402,A5.000}, {A4.407,A5.000}"));
  registerStep("D1", "a1", "4.4", "4.4.07");
  registerStep("D1", "a2", "4.4.07", "5.0");
  registerStep("D2", "b1", "4.4", "4.4.02");
  registerStep("D2", "b2", "4.4.02", "5.0");
  // Overwrites from_k's config with the starting version of this case.
  std::ofstream("from_k/config") << "version=A4.400\r\n";
  EXPECT_EQ(MIGR_OK, migrator_m->migration("A4.400", "A5.000", "A5.000", "N"));
  EXPECT_EQ((Calls{"open to_k rw", "open from_k ro", "stamp to_k A4.407 ", "a1 from_k>to_k", "close to_k",
                   "close from_k",  //
                   "open to_k rw", "open from_k ro", "stamp to_k A5.000 ", "a2 from_k>to_k", "close to_k",
                   "close from_k",  //
                   "open from_k ro", "a2 check from_k", "b2 check from_k", "close from_k",
                   "stamp from_k A5.000 N"}),
            calls_g);
  EXPECT_TRUE(traceHas("WARNING[migr]: For subsystem D2\n"
                       "No migration path registered to migrate from version A4.407 to version A5.000\n"));
  EXPECT_TRUE(mt::reports().empty());
}

TEST_F(MigratorTest, ADuplicateEdgeRunsOnce) {
  registerStep("D", "first", "3.3", "3.4");
  // Both registrations share one edge: only the first migrates, and the check is made by the
  // second.
  registerStep("D", "second", "3.3", "3.4");
  EXPECT_EQ(MIGR_OK, migrator_m->migration("A3.300", "A3.400", "A3.400", "N"));
  EXPECT_EQ((Calls{"open to_k rw", "open from_k ro", "stamp to_k A3.400 ", "first from_k>to_k", "close to_k",
                   "close from_k", "open from_k ro", "second check from_k", "close from_k",
                   "stamp from_k A3.400 N"}),
            calls_g);
}

TEST_F(MigratorTest, AFailingStepFailsTheHopAfterTheOthersRan) {
  registerStep("D1", "s1", "3.3", "3.4");
  // s2 fails, yet s3 still runs; the hop then closes without replacing from_k, so s1's file is
  // missing there while s3's stays in to_k.
  registerStep("D2", "s2", "3.3", "3.4", MigrCode::migrStatFail);
  registerStep("D3", "s3", "3.3", "3.4");
  EXPECT_EQ(MIGR_FAIL, migrator_m->migration("A3.300", "A3.400", "A3.400", "N"));
  EXPECT_EQ((Calls{"open to_k rw", "open from_k ro", "stamp to_k A3.400 ", "s1 from_k>to_k", "s2 from_k>to_k",
                   "s3 from_k>to_k", "close to_k", "close from_k"}),
            calls_g);
  EXPECT_EQ(Texts{"1  D2 migration  failed\n"}, reportTexts());
  EXPECT_FALSE(exists("from_k/s1"));  // the current container stays as it was
  EXPECT_TRUE(exists("to_k/s3"));
}

TEST_F(MigratorTest, NoEntryInsideTheTargetsMainReleaseJumpsToTheTarget) {
  setConfig(configText("{3.3,A3.300}, {4.4,A4.400}, {4.4.07,A4.407}, {4.5,A4.500}, {4.5.02,A4.502}",
                       "{A4.500,A4.502}", "{A3.300,A4.400}"));
  registerStep("D", "s", "3.3", "4.4");
  EXPECT_EQ(MIGR_OK, migrator_m->migration("A3.300", "A4.407", "A4.407", "N"));
  EXPECT_EQ((Calls{"open to_k rw", "open from_k ro", "stamp to_k A4.400 ", "s from_k>to_k", "close to_k",
                   "close from_k", "open from_k ro", "s check from_k", "close from_k", "stamp from_k A4.407 N"}),
            calls_g);
}

// A branch release (4.5.02) with its own edge past a version it cannot reach
// (4.6): the hop takes that edge; the engine checks the target with s2, as it
// chooses the check of a release.
TEST_F(MigratorTest, ABranchReleaseTakesItsOwnEdge) {
  setConfig(configText("{4.5,A4.500}, {4.5.02,A4.502}, {4.6,A4.600}, {5.0,A5.000}", "{A4.500,A4.502}",
                       "{A4.502,A5.000}, {A4.600,A5.000}"));
  registerStep("D", "s1", "4.5.02", "5.0");
  registerStep("D", "s2", "4.6", "5.0");
  EXPECT_EQ(MIGR_OK, migrator_m->migration("A4.502", "A5.000", "A5.000", "N"));
  EXPECT_TRUE(reportTexts().empty());
  EXPECT_EQ((Calls{"open to_k rw", "open from_k ro", "stamp to_k A5.000 ", "s1 from_k>to_k", "close to_k",
                   "close from_k", "open from_k ro", "s2 check from_k", "close from_k", "stamp from_k A5.000 N"}),
            calls_g);
}

TEST_F(MigratorTest, NoPathAcrossMainReleases) {
  // Only 3.4 to 3.5 is registered, so nothing leaves A3.300 and the run fails with one report.
  registerStep("D", "s", "3.4", "3.5");
  EXPECT_EQ(MIGR_FAIL, migrator_m->migration("A3.300", "A3.500", "A3.500", "N"));
  EXPECT_EQ(Texts{"1 No migration routine registered to migrate from version A3.300 to version A3.500"},
            reportTexts());
}

TEST_F(MigratorTest, ADomainWithoutACheckStepIsSkipped) {
  registerStep("D1", "s1", "3.3", "3.4");
  registerStep("D2", "s2", "3.4", "3.5");
  // D2's step ends at 3.5 and has no check for A3.400, so D2 is skipped, though its subsystem
  // heading is still traced.
  EXPECT_EQ(MIGR_OK, migrator_m->consistencyCheck("A3.400"));
  EXPECT_EQ((Calls{"open from_k ro", "s1 check from_k", "close from_k"}), calls_g);
  EXPECT_TRUE(traceHas("\nConsistency checking of data for the subsystem: D2\n"));
}

TEST_F(MigratorTest, AFailingCheckFailsButTheOthersStillRun) {
  // s1's check fails, s2's still runs, and the run returns CONSISTENCY_CHECKING_FAIL with one
  // report naming D1.
  migrator_m->registerApplication("D1", step("s1", MigrCode::migrStatOK, MigrCode::migrStatFail), "3.3", "3.4");
  registerStep("D2", "s2", "3.3", "3.4");
  EXPECT_EQ(CONSISTENCY_CHECKING_FAIL, migrator_m->consistencyCheck("A3.400"));
  EXPECT_EQ((Calls{"open from_k ro", "s1 check from_k", "s2 check from_k", "close from_k"}), calls_g);
  EXPECT_EQ(Texts{"1  D1 consistency checking failed\n"}, reportTexts());
}

// No registration ends at A3.500 or its main release: the steps below it
// still check, and the run fails.
TEST_F(MigratorTest, NoCheckRegisteredForTheVersion) {
  registerStep("D", "s", "3.3", "3.4");
  EXPECT_EQ(CONSISTENCY_CHECKING_FAIL, migrator_m->consistencyCheck("A3.500"));
  EXPECT_EQ((Calls{"open from_k ro", "s check from_k", "close from_k"}), calls_g);
  EXPECT_EQ(Texts{"1 No Registered routine found to check the consistency of the database for version A3.500"},
            reportTexts());
}

TEST_F(MigratorTest, CloningOnlyChecksAndStamps) {
  // A4.400 to A4.407 is a cloning path, so to_k is never opened; s, registered into 4.4, makes the
  // check, and the log holds the cloning line and the rule.
  registerStep("D", "s", "3.5", "4.4");
  EXPECT_EQ(MIGR_OK, migrator_m->migration("A4.400", "A4.407", "A4.407", "NAME"));
  EXPECT_EQ((Calls{"open from_k ro", "s check from_k", "close from_k", "stamp from_k A4.407 NAME"}), calls_g);
  EXPECT_EQ("\nCloning database from version A4.400 to version A4.407\n" + rule + "\n",
            mt::readText("logfile.log"));
}

// A hop's tree that cannot be laid out, or cannot take the current tree's
// place, ends the run (status 3) with one report of the engine; a tree that
// could not be laid out ran no step.
TEST_F(MigratorTest, AHopTreeThatCannotBeLaidOutOrPutInPlaceEndsTheRun) {
  registerStep("D", "s", "3.3", "3.4");
  // A pointer to member selects which Files flag each case sets.
  const struct {
    bool Files::*fault;
    const char* info;
    bool stepRan;
  } cases[] = {
      {&Files::failCopy, "Unable to copy the from_k directory", false},
      {&Files::failReplace, "Unable to replace the current container with the migrated one", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    // Runs in a forked child because the failure ends the process; the flag is set only in the
    // child's copy, so the parent's files_m is unchanged for the next case, while the files on
    // disk are shared.
    mt::Ended ended = mt::runEnding([&] {
      files_m.*c.fault = true;
      migrator_m->migration("A3.300", "A3.400", "A3.400", "N");
    });
    EXPECT_EQ(3, ended.status);
    ASSERT_EQ(1u, ended.reports.size());
    EXPECT_EQ(2u, ended.reports[0].cls);
    EXPECT_EQ(0x1000Bu, ended.reports[0].type);
    EXPECT_EQ(c.info, ended.firstInfo());
    // s's file in to_k shows whether the step ran before the failure.
    EXPECT_EQ(c.stepRan, exists("to_k/s"));
  }
}

TEST_F(MigratorTest, NotificationClientsSeeBothDatabasesEvenAfterAFailure) {
  // Records the container of each database it is notified about.
  struct Client : MigrDbNotification {
    void notify(d_Database* database) override { calls_g.push_back("notify " + containerOf(database)); }
  } client;
  migrator_m->registerForKeldoNotification(&client);
  registerStep("D", "s", "3.3", "3.4", MigrCode::migrStatFail);
  EXPECT_EQ(MIGR_FAIL, migrator_m->migration("A3.300", "A3.400", "A3.400", "N"));
  // After a failed step, both databases are notified, from_k first, before either is closed.
  EXPECT_EQ((Calls{"open to_k rw", "open from_k ro", "stamp to_k A3.400 ", "s from_k>to_k", "notify from_k",
                   "notify to_k", "close to_k", "close from_k"}),
            calls_g);
}

// Uses the real MigrContainerFiles with no faults injected.
class ContainerFilesTest : public mt::ScratchTest {
 protected:
  static bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }
  MigrContainerFiles files_m;
};

TEST_F(ContainerFilesTest, CreateRootEmptiesTheRootAndMakesEveryLevelBelowIt) {
  ::mkdir("to_k", 0700);
  ::mkdir("to_k/data", 0777);
  mt::writeText("to_k/stale", "x");
  mt::writeText("to_k/data/stale", "x");
  EXPECT_TRUE(files_m.createRoot("to_k", "to_k/data/4.4.0.0"));
  EXPECT_TRUE(exists("to_k/data/4.4.0.0"));
  EXPECT_FALSE(exists("to_k/stale"));
  EXPECT_FALSE(exists("to_k/data/stale"));
  mt::writeText("to_k/data", "x");  // a file in the way is deleted too
  EXPECT_TRUE(files_m.createRoot("to_k", "to_k/data"));
  // "to_k/data/." exists only when data is a directory.
  EXPECT_TRUE(exists("to_k/data/."));
  // The root itself is the one the run made: emptied, never made anew.
  struct stat st {};
  ASSERT_EQ(::stat("to_k", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // When the leaf is the root itself, the root is emptied and nothing is made below it.
  EXPECT_TRUE(files_m.createRoot("to_k", "to_k"));
  EXPECT_FALSE(exists("to_k/data"));
  // A missing root gives false and is not created.
  EXPECT_FALSE(files_m.createRoot("missing", "missing/data"));
}

TEST_F(ContainerFilesTest, ReplaceTreeMovesTheSourcesEntriesIntoTheEmptiedTarget) {
  ::mkdir("from_k", 0777);
  mt::writeText("from_k/old", "old");
  ::mkdir("to_k", 0777);
  ::mkdir("to_k/data", 0777);
  mt::writeText("to_k/data/new", "new");
  // to_k is the source and from_k the target: from_k is emptied, so old is gone, to_k's entries
  // move into it, and to_k itself remains.
  EXPECT_TRUE(files_m.replaceTree("to_k", "from_k"));
  EXPECT_TRUE(exists("to_k/."));
  EXPECT_FALSE(exists("to_k/data"));
  EXPECT_FALSE(exists("from_k/old"));
  EXPECT_EQ("new", mt::readText("from_k/data/new"));
  // to_k is now empty, so the call returns false and from_k keeps what it holds.
  EXPECT_FALSE(files_m.replaceTree("to_k", "from_k"));  // nothing to move: the target stays
  EXPECT_EQ("new", mt::readText("from_k/data/new"));
}

class MigrFactoryTest : public mt::ScratchTest {};

TEST_F(MigrFactoryTest, TheEnginesInterfaces) {
  mt::writeText("t.cfg", testConfig);
  MigrConfig::setConfigFielName("t.cfg");
  // Each factory accessor must give the same object as the class's own singleton accessor,
  // compared as the interface pointer.
  EXPECT_EQ(static_cast<MigrItf*>(Migrator::getInstance()), MigrFactory::getItfInstance());
  EXPECT_EQ(static_cast<MigrFileItf*>(MigrConfig::getFileInstance()), MigrFactory::getFileInstance());
  EXPECT_EQ(static_cast<MigrDbgItf*>(MigrDbgDispatch::getInstance()), MigrFactory::getDbgInstance());
  // Frees both singletons so neither outlives this test.
  Migrator::deleteInstance();
  MigrConfig::deleteFileInstance();
}

}  // namespace
