/*
 * Carries out the engine that Migrator.h describes: registrations fill migrSteps_m and
 * applications_m side by side and add edges to one MigrGraph per domain. migration() either clones
 * or walks hops(), where each hop goes nextEdges, then updateStepFromToVersion, then migrate().
 * migrate() runs stepMigration() and notifyClients() on a copy, and replaceCurrent() makes that
 * copy the current container. The fields from_m, to_m, fromDbContainer_m and toDbContainer_m carry
 * each hop's state into the next. consistencyCheck() refills clone_List_m through
 * chooseCheckSteps() and runs it in runChecks(). The services are resolved lazily, so a
 * default-built instance works as soon as the process singletons exist.
 */
#include "migrator/Migrator.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "migrator/MigrConfigFile.h"
#include "migrator/MigrContainerFiles.h"
#include "migrator/MigrErrors.h"
#include "migrator/MigrGraph.h"
#include "migrator/MigrUtility.h"
#include "platform/common/err_service.h"
#include "platform/common/run_stop.h"
#include "platform/log/LogStream.h"
#include "platform/nodecls/udro_assert.h"

namespace {

// The length of the main release prefix: "A4.500" and "A4.510" share "A4.5" and are one main
// release, while "A4.500" and "A4.600" are not.
constexpr std::size_t mainReleaseLength = 4;
const char* const hopRule = "---------------------------------------------------";
const char* const capabilitiesRule = "---------------------------------------------------------";
const char* const latestVersion = "A4.500";
constexpr int interfaceVersion = 1;
constexpr int capabilityIndent = 4;
constexpr int domainColumn = 20;
constexpr int fromColumn = 17;

// Both sides are cut to at most four characters, so texts shorter than that match only when they
// are wholly equal. Two empty texts count as the same main release.
bool sameMainRelease(const std::string& a, const std::string& b) {
  return a.compare(0, mainReleaseLength, b, 0, mainReleaseLength) == 0;
}

// A recoverable report of the engine; the caller turns it into the status.
void recoverable(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// vformat consumes the argument list, so va_end follows it before the report is made. The report
// carries the caller's line, not this one.
void recoverable(int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = MigrUtility::vformat(format, args);
  va_end(args);
  err_report(MIGR_ERR_ENGINE, ERR_CLASS_RECOV, MIGR_USER, __FILE__, line, text.c_str(),
             static_cast<unsigned short>(text.size()));
}

}  // namespace

// The default-built instance has all three services null, and they are filled on first use.
Migrator* Migrator::instance_m = nullptr;

Migrator* Migrator::getInstance() {
  if (instance_m == nullptr) instance_m = new Migrator;
  UDRO_PRECONDITION(instance_m);
  return instance_m;
}

// Deleting frees every adopted step and graph through their unique_ptr members. The next
// getInstance then builds a fresh migrator with no registrations.
void Migrator::deleteInstance() {
  delete instance_m;
  instance_m = nullptr;
}

Migrator::Migrator(MigrDatabaseFactory* databases, MigrContainerFiles* files, MigrConfigFile* paths)
    : databases_m(databases), files_m(files), paths_m(paths), cloneListCnt_m(0), actualVersionRegistered_m(false) {}

Migrator::~Migrator() = default;

// Each accessor keeps a service handed to the constructor, and otherwise takes the process's
// instance once and caches it.
MigrDatabaseFactory& Migrator::databases() {
  if (databases_m == nullptr) databases_m = MigrDatabaseFactory::instance();
  return *databases_m;
}

MigrContainerFiles& Migrator::files() {
  if (files_m == nullptr) files_m = MigrContainerFiles::instance();
  return *files_m;
}

MigrConfigFile& Migrator::paths() {
  if (paths_m == nullptr) paths_m = MigrConfigFile::getInstance();
  return *paths_m;
}

// ---- Registration ----

void Migrator::registerApplication(const char* domainName, MigrCode* step, const char* from, const char* to) {
  UDRO_PRECONDITION(step);
  UDRO_PRECONDITION(from);
  UDRO_PRECONDITION(to);
  UDRO_PRECONDITION(domainName);
  // Adoption comes before the configuration check, so a step whose registration is rejected is
  // still freed with the migrator.
  adopt(step);
  std::string dbFrom, dbTo;
  // Every from/to pair that the configuration enumerates for this registration becomes its own
  // registration, and all of them use the same step object.
  if (!paths().getFirstDBVersion(from, to, dbFrom, dbTo)) {
    recoverable(__LINE__, "!!WARNING!!Invalid Reg by %s from %s to %s", domainName, from, to);
    return;
  }
  do {
    addEdge(domainName, step, dbFrom, dbTo);
  } while (paths().getNextDBVersion(from, to, dbFrom, dbTo));
}

// migrSteps_m[i] and applications_m[i] describe the same registration. stepMigration and
// chooseCheckSteps index both vectors with one i, so the two must always grow together.
void Migrator::addEdge(const char* domainName, MigrCode* step, const std::string& dbFrom, const std::string& dbTo) {
  MigrGraph* graph = findGraph(domainName);
  if (graph == nullptr) graph = newGraph(domainName);
  graph->addEdge(dbFrom, dbTo);
  versions_m.insert(dbFrom);
  versions_m.insert(dbTo);
  migrSteps_m.emplace_back(domainName, dbFrom.c_str(), dbTo.c_str());
  applications_m.push_back(step);
}

// A step registered several times is owned once. Without this check a second unique_ptr would
// delete the same object twice.
void Migrator::adopt(MigrCode* step) {
  for (const auto& owned : ownedSteps_m) {
    if (owned.get() == step) return;
  }
  ownedSteps_m.emplace_back(step);
}

MigrGraph* Migrator::findGraph(const std::string& domainName) const {
  for (const auto& graph : versionGraph_m) {
    if (graph->getName() == domainName) return graph.get();
  }
  return nullptr;
}

// Every domain can clone within a main release along the configuration's
// cloning paths.
MigrGraph* Migrator::newGraph(const std::string& domainName) {
  // Every new graph gets the configuration's cloning edges. Their versions count towards
  // versions_m, which bounds the number of hops.
  versionGraph_m.push_back(std::make_unique<MigrGraph>(domainName));
  ++cloneListCnt_m;
  MigrGraph* graph = versionGraph_m.back().get();
  std::string from, to;
  for (int position = 0; paths().getCloningPaths(from, to, position);) {
    graph->addEdge(from, to);
    versions_m.insert(from);
    versions_m.insert(to);
  }
  return graph;
}

void Migrator::registerForKeldoNotification(MigrDbNotification* client) {
  UDRO_PRECONDITION(client);
  validateDbApp_m.push_back(client);
}

// out must have room for the version text and its terminator. Both texts are empty until migration
// or consistencyCheck sets them.
void Migrator::getTargetDatabaseVersion(char* out) { std::strcpy(out, desiredDatabaseVer_m.c_str()); }

void Migrator::getInitialDatabaseVersion(char* out) { std::strcpy(out, currentDatabaseVer_m.c_str()); }

void Migrator::setCurrentDbContainerId(const std::string& path, const std::string& baseDir) {
  fromDbContainer_m = path;
  fromRoot_m = baseDir;
}

void Migrator::setDesiredDbContainerId(const std::string& path, const std::string& baseDir) {
  toDbContainer_m = path;
  toRoot_m = baseDir;
}

// The database name read along with the version is discarded.
void Migrator::getDesiredDatabaseVersion(std::string& version) {
  std::string name;
  databases().getDatabaseVersion(toDbContainer_m, version, name);
}

// ---- Capabilities ----

void Migrator::printCapablities() {
  StatusStream out;
  printMigrationCapabilities(out);
  printCheckCapabilities(out);
  out << endl;
  out << "Latest version of Data base supported by the tool: " << latestVersion << endl;
  out << "Interface Version of the tool: " << interfaceVersion << endl;
  out << capabilitiesRule << endl;
}

void Migrator::printMigrationCapabilities(Ostream& out) const {
  out << endl << "Migration Capabilities:" << endl;
  out.increaseIndent(capabilityIndent);
  out << "Domain name       " << "From version      " << "To version" << endl;
  out << "-----------       " << "------------      " << "----------" << endl;
  // A step object registered for several pairs prints one row per pair. The columns are
  // left-aligned and padded to fixed widths.
  for (const MigrRegisteredVersions& step : migrSteps_m) {
    out << left << setw(domainColumn) << step.getName().c_str() << setw(fromColumn) << step.getFrom().c_str()
        << step.getTo().c_str() << endl;
  }
  out.decreaseIndent(capabilityIndent);
}

void Migrator::printCheckCapabilities(Ostream& out) const {
  out << endl << "Consistency Checking Capabilities:" << endl;
  out.increaseIndent(capabilityIndent);
  out << "Domain name       " << "Version" << endl;
  out << "-----------       " << "-------" << endl;
  for (const MigrRegisteredVersions& step : migrSteps_m) {
    // The version listed for each registration is its "to" version, which is the version its
    // consistency step checks.
    out << left << setw(domainColumn) << step.getName().c_str() << step.getTo().c_str() << endl;
  }
  out.decreaseIndent(capabilityIndent);
}

// ---- Migration ----

int Migrator::migration(const std::string& fromV, const std::string& toV, const std::string& databaseVersion,
                        const std::string& databaseName) {
  // Each run replaces any database objects left from an earlier run.
  desireDB_m.reset(databases().newDatabase());
  currentDB_m.reset(databases().newDatabase());
  UDRO_PRECONDITION(desireDB_m);
  UDRO_PRECONDITION(currentDB_m);
  desiredDatabaseVer_m = toV;
  currentDatabaseVer_m = fromV;
  // Inside one main release nothing is copied or converted: the source container is only checked
  // and stamped.
  if (sameMainRelease(fromV, toV)) return clone(fromV, databaseVersion, databaseName);
  int status = hops(toV);
  if (status != MIGR_OK) return status;
  status = consistencyCheck(toV);
  // The stamp goes to fromDbContainer_m. After the hops, replaceCurrent has pointed that at the
  // migrated container.
  if (status == MIGR_OK) databases().setDatabaseVersion(fromDbContainer_m, databaseVersion, databaseName);
  return status;
}

int Migrator::clone(const std::string& fromV, const std::string& databaseVersion, const std::string& databaseName) {
  StatusStream out;
  out << endl << "Cloning database from version " << fromV.c_str() << " to version " << databaseVersion.c_str() << endl;
  out << hopRule << endl;
  // Checking at fromV also sets both version fields to fromV when it is longer than three
  // characters.
  int status = consistencyCheck(fromV);
  if (status == MIGR_OK) databases().setDatabaseVersion(fromDbContainer_m, databaseVersion, databaseName);
  return status;
}

int Migrator::hops(const std::string& toV) {
  LogStream log;
  // Hops start from the container's recorded version, not from whatever an earlier run left in
  // from_m.
  from_m = currentDatabaseVer_m;
  std::size_t hopCount = 0;
  while (from_m != toV) {
    run_stop_point();
    // More hops than known versions can only mean a cycle. With five versions the sixth hop fails,
    // and with no registrations at all the first one does.
    if (++hopCount > versions_m.size()) return noRoutine(toV);
    log << endl << hopRule << endl;
    log << "Migrating from DB Version - " << from_m.c_str() << " to DB Version - " << toV.c_str() << endl;
    const std::vector<versionPair> edges = nextEdges(toV, log);
    // No edge from any domain is fatal only when leaving the main release. Inside the target's
    // main release, from_m jumps to toV without migrate(), which ends the loop.
    if (edges.empty()) {
      // Nothing to run inside the target's main release: straight to the target.
      if (!sameMainRelease(from_m, toV)) return noRoutine(toV);
      to_m = toV;
    } else {
      if (!updateStepFromToVersion(edges)) return MIGR_FAIL;
      // An edge back to the same version would repeat the hop without end.
      if (to_m == from_m) return noRoutine(toV);
      if (int status = migrate()) return status;
    }
    // from_m takes the hop's target, and to_m is cleared so that no stale target leaks into the
    // next hop.
    from_m = to_m;
    to_m.clear();
    log << hopRule << endl;
  }
  return MIGR_OK;
}

std::vector<versionPair> Migrator::nextEdges(const std::string& toV, Ostream& log) {
  std::string mainTarget;
  MigrUtility::getMainReleaseVersion(toV, mainTarget);
  std::vector<versionPair> path;
  // The first pass picks the mode for this hop. If any graph has an exact path to toV, every graph
  // is asked for an exact path. Otherwise every graph is asked for a path to the target's main
  // release, for example "A4.500" for "A4.5xx".
  actualVersionRegistered_m = false;
  for (const auto& graph : versionGraph_m) {
    if (graph->getShortestPathActualRelease(from_m, toV, path) > 0) {
      actualVersionRegistered_m = true;
      break;
    }
  }
  std::vector<versionPair> edges;
  for (const auto& graph : versionGraph_m) {
    const int found = actualVersionRegistered_m ? graph->getShortestPathActualRelease(from_m, toV, path)
                                                : graph->getShortestPathMainRelease(from_m, mainTarget, path);
    if (found > 0) {
      // Only the first edge of each domain's path is used, so the hop advances one step and the
      // paths are recomputed next time.
      edges.push_back({graph->getName(), path.front().from, path.front().to});
    } else if (!sameMainRelease(from_m, toV)) {
      log << "WARNING[migr]: " << "For subsystem " << graph->getName().c_str() << endl;
      log << "No migration path registered to migrate from version " << from_m.c_str() << " to version "
          << toV.c_str() << endl;
    }
  }
  return edges;
}

bool Migrator::updateStepFromToVersion(const std::vector<versionPair>& edges) {
  // The first domain's next version is the candidate. The reference stays valid because edges
  // outlives this call.
  const std::string& candidate = edges.front().to;
  for (std::size_t i = 1; i < edges.size(); ++i) {
    const versionPair& edge = edges[i];
    // A candidate that stays in from_m's main release is accepted from any domain whose next
    // version lies in the candidate's main release. From "A4.500", a candidate "A4.510" and
    // another domain's "A4.520" pass, and "A4.510" wins.
    if (sameMainRelease(candidate, from_m) && sameMainRelease(edge.to, candidate)) continue;
    // Otherwise every domain must name exactly the candidate. A candidate "A5.000" against
    // "A4.600" fails the hop.
    if (edge.to != candidate) {
      recoverable(__LINE__, "No Registered path for %s from version %s to version %s", edge.domainName.c_str(),
                  from_m.c_str(), candidate.c_str());
      return false;
    }
  }
  to_m = candidate;
  return true;
}

int Migrator::noRoutine(const std::string& toV) {
  recoverable(__LINE__, "No migration routine registered to migrate from version %s to version %s", from_m.c_str(),
              toV.c_str());
  return MIGR_FAIL;
}

int Migrator::migrate() {
  // The copy's location is derived from toRoot_m and the hop's target, so every hop builds a new
  // tree under the "to" directory.
  MigrUtility::constructPath(toRoot_m, to_m, toDbContainer_m);
  // The hop's tree is a work directory: one that cannot be laid out (a full
  // file system, a link put in the run's tree) ends the run as a work
  // directory that cannot be made does (status 3), not as a failed step.
  if (!files().createRoot(toRoot_m, toDbContainer_m) || !files().copyTree(fromDbContainer_m, toDbContainer_m)) {
    const std::string text = "Unable to copy the " + fromDbContainer_m + " directory";
    migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, text.c_str(), files().failure());
    return MIGR_FAIL;
  }
  // The copy is opened read-write and stamped with to_m, with an empty name, before any step
  // writes to it. The source is opened read-only.
  desireDB_m->openDB(toDbContainer_m, MigrDatabaseItf::readWrite);
  currentDB_m->openDB(fromDbContainer_m, MigrDatabaseItf::readOnly);
  databases().setDatabaseVersion(toDbContainer_m, to_m, "");
  LogStream log;
  log << endl << "Current Migration Step : from  DB Version - " << from_m.c_str() << " to DB Version - "
      << to_m.c_str() << endl;
  const int status = stepMigration();
  // Clients are notified, and both databases closed, even when a step failed, so a failing hop
  // does not leave them open.
  notifyClients();
  desireDB_m->closeDB();
  currentDB_m->closeDB();
  if (status != MIGR_OK) return status;
  log << endl << "Conversion Step Completed" << endl;
  // Only a hop whose steps all succeeded replaces the current tree.
  replaceCurrent();
  return MIGR_OK;
}

// One step per domain and hop: the first due registration of a domain runs,
// unless the step just run was the same domain's.
int Migrator::stepMigration() {
  LogStream log;
  int status = MIGR_OK;
  std::string lastDomain;
  for (std::size_t i = 0; i < migrSteps_m.size(); ++i) {
    const MigrRegisteredVersions& step = migrSteps_m[i];
    const bool compatible = actualVersionRegistered_m ? step.areVersionCompatible(from_m, to_m)
                                                      : step.areMainVersionCompatible(from_m, to_m);
    // Versions are compared as strings, so the hop must lie within the registration's range:
    // "A4.500" to "A4.510" fits a step from "A4.500" to "A4.600".
    if (!compatible || step.isNameSame(lastDomain) || from_m < step.getFrom() || to_m > step.getTo()) continue;
    run_stop_point();
    log << endl << "Migrating data for subsystem: " << step.getName().c_str() << endl;
    const MigrCode::MigrationStatus result =
        applications_m[i]->migrationFunction(currentDB_m->getDB(), desireDB_m->getDB());
    if (result == MigrCode::migrStatOK) {
      log << "Conversion Completed" << endl;
    } else {
      recoverable(__LINE__, " %s migration  failed\n", step.getName().c_str());
      // A failing step only marks the status, and later domains still run.
      status = MIGR_FAIL;
    }
    // lastDomain is set whether the step succeeded or failed.
    lastDomain = step.getName();
  }
  return status;
}

void Migrator::notifyClients() {
  LogStream log;
  log << "Calling the callback DbInvalidation routines...";
  for (MigrDbNotification* client : validateDbApp_m) {
    UDRO_PRECONDITION(client);
    // Each client is told of the source first, then of the copy.
    client->notify(currentDB_m->getDB());
    client->notify(desireDB_m->getDB());
  }
}

// The migrated tree becomes the current one, or the run cannot go on.
void Migrator::replaceCurrent() {
  if (!files().replaceTree(toRoot_m, fromRoot_m)) {
    migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, "Unable to replace the current container with the migrated one",
              files().failure());
    return;
  }
  // The next hop and the final stamp use the container at its new version under fromRoot_m.
  MigrUtility::constructPath(fromRoot_m, to_m, fromDbContainer_m);
}

// ---- Consistency check ----

int Migrator::consistencyCheck(const std::string& version) {
  // A text of three characters or fewer, such as "", leaves both version fields as an earlier
  // migration set them.
  if (version.size() > 3) {
    desiredDatabaseVer_m = version;
    currentDatabaseVer_m = version;
  }
  // The database object is made here when consistencyCheck is called without a migration before
  // it.
  if (!desireDB_m) desireDB_m.reset(databases().newDatabase());
  UDRO_PRECONDITION(desireDB_m);
  desireDB_m->openDB(fromDbContainer_m, MigrDatabaseItf::readOnly);
  std::string mainRelease;
  // The main release comes from desiredDatabaseVer_m, which holds version whenever version is
  // longer than three characters.
  MigrUtility::getMainReleaseVersion(desiredDatabaseVer_m, mainRelease);
  LogStream log;
  log << endl << "Checking consistency of database for the database version " << version.c_str() << endl;
  bool found = false;
  chooseCheckSteps(version, mainRelease, found);
  int status = runChecks();
  desireDB_m->closeDB();
  // Even when no registration matches, the chosen checks have already run and the database is
  // closed. The result is then CONSISTENCY_CHECKING_FAIL.
  if (found) return status;
  recoverable(__LINE__, "No Registered routine found to check the consistency of the database for version %s",
              version.c_str());
  return CONSISTENCY_CHECKING_FAIL;
}

// Each domain's check is the step of its last registration ending at or
// below the version; a registration ending at the target or its main release
// overrides that, as does, among the same domain's registrations right after
// it, one ending at the target.
void Migrator::chooseCheckSteps(const std::string& version, const std::string& mainRelease, bool& found) {
  clone_List_m.clear();
  // There is one entry per graph, in graph order, so checks run in the order in which the domains
  // first registered.
  for (const auto& graph : versionGraph_m) clone_List_m.push_back({graph->getName(), nullptr});
  for (std::size_t i = 0; i < migrSteps_m.size(); ++i) {
    // Registrations are scanned in order and each later one overwrites the entry. The result is
    // the domain's last step whose "to" version is not above version in string order.
    if (migrSteps_m[i].getTo() <= version) checkEntry(migrSteps_m[i].getName()).pointer = applications_m[i];
  }
  found = false;
  for (std::size_t i = 0; i < migrSteps_m.size();) {
    const MigrRegisteredVersions& step = migrSteps_m[i];
    if (!step.isToVersionCompatible(mainRelease) && !step.isToVersionCompatible(desiredDatabaseVer_m)) {
      ++i;
      continue;
    }
    found = true;
    MigrCode* taken = applications_m[i];
    std::size_t next = i + 1;
    // The inner scan covers only the consecutive registrations of the same domain. i then jumps
    // past them, so each such run sets its entry once.
    for (; next < migrSteps_m.size() && migrSteps_m[next].isNameSame(step.getName()); ++next) {
      if (migrSteps_m[next].isToVersionCompatible(desiredDatabaseVer_m)) taken = applications_m[next];
    }
    checkEntry(step.getName()).pointer = taken;
    i = next;
  }
}

Migrator::List& Migrator::checkEntry(const std::string& domain) {
  std::size_t i = 0;
  while (i < clone_List_m.size() && clone_List_m[i].subSystem != domain) ++i;
  // addEdge makes a graph for every registered domain, so a registration's name always has an
  // entry here.
  UDRO_PRECONDITION(i < clone_List_m.size());  // every registered domain has a graph
  return clone_List_m[i];
}

// A domain without a check step is passed over: nothing of it can be checked.
int Migrator::runChecks() {
  LogStream log;
  int status = MIGR_OK;
  for (const List& entry : clone_List_m) {
    run_stop_point();
    log << endl << "Consistency checking of data for the subsystem: " << entry.subSystem.c_str() << endl;
    // The subsystem line is logged before this test, so domains without a step still appear in the
    // trace.
    if (entry.pointer == nullptr) continue;
    if (entry.pointer->consistencyCheckFunction(desireDB_m->getDB()) == MigrCode::migrStatOK) {
      log << "Consistency checking successful" << endl;
    } else {
      recoverable(__LINE__, " %s consistency checking failed\n", entry.subSystem.c_str());
      // A failing check only marks the status, and the remaining domains are still checked.
      status = CONSISTENCY_CHECKING_FAIL;
    }
  }
  return status;
}
