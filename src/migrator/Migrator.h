// The migration engine proper. Each application registers its release steps
// at start-up; every registration becomes an edge of its domain's version
// graph. A run then walks the container from its version to the target one
// hop at a time:
//   - every domain's graph is asked for its next edge towards the target
//     (exactly, or else by main release: the first four characters);
//   - the domains agree on the next version: when the step leaves the
//     current main release they must name the same one, inside it the first
//     domain's choice wins;
//   - the current container is copied under the "to" work directory, both
//     are opened (the copy read-write, stamped with the next version), each
//     due step runs (one per domain, in registration order; a failure does
//     not stop the others), the notification clients are told, and on
//     success the new tree replaces the old one.
// A hop never repeats: a next version equal to the current one, or more hops
// than there are versions in all graphs, fails the run. At the target each
// domain's consistency check runs and the container is stamped. Two versions
// of one main release only go through the check and the stamp (cloning).
//
// Hop and step progress goes to the trace file (LogStream); the capability
// tables and cloning lines to the log file (StatusStream); failures are
// recoverable reports 0x1000B "migr" that become the run's status.
#ifndef KELDO_MIGRATOR_MIGRATOR_H
#define KELDO_MIGRATOR_MIGRATOR_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "migrator/MigrCode.h"
#include "migrator/MigrDatabaseItf.h"
#include "migrator/MigrItf.h"
#include "migrator/MigrRegisteredVersions.h"

class MigrConfigFile;
class MigrContainerFiles;
class MigrGraph;
class Ostream;
struct versionPair;

// Results of migration and consistencyCheck.
enum { MIGR_OK = 0, MIGR_FAIL = 1, CONSISTENCY_CHECKING_FAIL = 2 };

class Migrator : public MigrItf {
 public:
  // One domain's consistency step, chosen afresh by every check.
  struct List {
    std::string subSystem;
    MigrCode* pointer;  // null: no step of the domain ends at or below the version
  };

  // The process's migrator, made on first use.
  static Migrator* getInstance();
  static void deleteInstance();

  // Null services are the process's: the object database, the file proxy and
  // the configuration's path tables (read on first use).
  explicit Migrator(MigrDatabaseFactory* databases = nullptr, MigrContainerFiles* files = nullptr,
                    MigrConfigFile* paths = nullptr);
  Migrator(const Migrator&) = delete;
  Migrator& operator=(const Migrator&) = delete;
  ~Migrator() override;

  // The migrator takes the step object over (see ownedSteps_m).
  void registerApplication(const char* domainName, MigrCode* step, const char* from, const char* to) override;
  void registerForKeldoNotification(MigrDbNotification* client) override;
  void getTargetDatabaseVersion(char* out) override;
  void getInitialDatabaseVersion(char* out) override;

  // The container of the run and its work directory ("from_" + run key),
  // and where desired containers are built ("to_" + run key).
  void setCurrentDbContainerId(const std::string& path, const std::string& baseDir);
  void setDesiredDbContainerId(const std::string& path, const std::string& baseDir);
  const std::string& getCurrentContainerId() const { return fromDbContainer_m; }
  // The version in the desired container's "config" file.
  void getDesiredDatabaseVersion(std::string& version);

  // The migration and consistency-check capabilities, into the log file.
  void printCapablities();

  // From fromV to toV; at the end the container is stamped with
  // databaseVersion and databaseName. MIGR_OK, MIGR_FAIL or
  // CONSISTENCY_CHECKING_FAIL.
  int migration(const std::string& fromV, const std::string& toV, const std::string& databaseVersion,
                const std::string& databaseName);
  // Every domain's check of the current container at version: MIGR_OK or
  // CONSISTENCY_CHECKING_FAIL.
  int consistencyCheck(const std::string& version);

  // The registrations, in order.
  int registrationCount() const { return static_cast<int>(migrSteps_m.size()); }
  const MigrRegisteredVersions& registration(int i) const { return migrSteps_m[static_cast<std::size_t>(i)]; }

 private:
  MigrDatabaseFactory& databases();
  MigrContainerFiles& files();
  MigrConfigFile& paths();

  void adopt(MigrCode* step);
  void addEdge(const char* domainName, MigrCode* step, const std::string& dbFrom, const std::string& dbTo);
  MigrGraph* findGraph(const std::string& domainName) const;
  MigrGraph* newGraph(const std::string& domainName);
  void printMigrationCapabilities(Ostream& out) const;
  void printCheckCapabilities(Ostream& out) const;

  int clone(const std::string& fromV, const std::string& databaseVersion, const std::string& databaseName);
  int hops(const std::string& toV);
  // Every domain's first edge of its path from from_m towards toV, in the
  // hop's mode (chosen here).
  std::vector<versionPair> nextEdges(const std::string& toV, Ostream& log);
  bool updateStepFromToVersion(const std::vector<versionPair>& edges);
  int noRoutine(const std::string& toV);
  int migrate();
  int stepMigration();
  void notifyClients();
  void replaceCurrent();

  void chooseCheckSteps(const std::string& version, const std::string& mainRelease, bool& found);
  List& checkEntry(const std::string& domain);
  int runChecks();

  MigrDatabaseFactory* databases_m;
  MigrContainerFiles* files_m;
  MigrConfigFile* paths_m;

  std::unique_ptr<MigrDatabaseItf> currentDB_m;
  std::unique_ptr<MigrDatabaseItf> desireDB_m;
  std::vector<MigrCode*> applications_m;
  // Every step object registered, once each: one may stand behind several
  // registrations, or behind none when the configuration has no path for it.
  // The applications make them for the whole run; the migrator frees them when
  // it goes (at the run's end, or when a test is done with it), so that the
  // leak check finds none of them.
  std::vector<std::unique_ptr<MigrCode>> ownedSteps_m;
  std::vector<MigrDbNotification*> validateDbApp_m;
  std::vector<MigrRegisteredVersions> migrSteps_m;
  int cloneListCnt_m;
  std::vector<List> clone_List_m;
  std::vector<std::unique_ptr<MigrGraph>> versionGraph_m;
  // Every version of every graph: a run has at most this many hops.
  std::set<std::string> versions_m;
  std::string toDbContainer_m;
  std::string fromDbContainer_m;
  std::string toRoot_m;
  std::string fromRoot_m;
  std::string from_m;
  std::string to_m;
  std::string currentDatabaseVer_m;
  std::string desiredDatabaseVer_m;
  bool actualVersionRegistered_m;

  static Migrator* instance_m;
};

#endif
