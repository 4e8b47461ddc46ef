/*
 * Implements d_Database over its own engine. Construction publishes the first instance in
 * instance_m and, when no engine is global yet, its own engine in dataMgnt_g. open initialises the
 * engine from given or default T_InitValues and starts the flush task "tran"; close and flushCache
 * require an open database. Every container "config" getter and setter goes through onConfig,
 * which checks the path, may make the directory, and runs one lambda on a CDmConfigFile; the
 * overloads without a container id use the engine's running container. Debug commands and help go
 * to hooks installed by dm_installDebugHooks, and do nothing until then.
 */
#include "datamngt/api/Database.h"

#include <cstring>
#include <string>

#include "datamngt/api/DmFlat.h"
#include "datamngt/core/DmFile.h"
#include "datamngt/error/DmConfigFile.h"
#include "datamngt/error/Error.h"
#include "datamngt/persloss/PersLoss.h"
#include "platform/fsapi/File.h"
#include "platform/log/MigrDbgDispatch.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/xapi/xapi_task.h"

// Set by the first d_Database constructed and cleared only by that object's destructor.
d_Database* d_Database::instance_m = nullptr;

namespace {

// All three hooks start null; every use checks its hook before calling it.
T_dmDebugHooks debugHooks = {nullptr, nullptr, nullptr};

const char databaseSource[] = "src/DATAMNGT/sources/core/d_Database";

// The flush task "tran".
constexpr std::uint32_t tranMode = 0x400;
constexpr std::uint32_t tranPriority = 100;
constexpr std::uint32_t tranStack = 4096;

// Seven pairs; nr_common_rs_pools is derived from the array size, so adding an entry needs no
// other change.
T_RS_pool_desc defaultPools[] = {{10, 100}, {10, 350}, {10, 700}, {10, 1000}, {10, 2000}, {1, 5000}, {1, 10000}};

// Returns the condition, so a caller can write "if (!assertion(...)) return"; a failure is
// reported with the text, this source name and the caller's line.
bool assertion(bool condition, const char* text, int line) {
  if (!condition) CError::Assert(text, databaseSource, line);
  return condition;
}

// A container path of the "config" operations; setters also refuse a
// trailing '/' (and an empty path).
bool containerPathOk(const char* containerId, bool slashTested) {
  if (!assertion(containerId != nullptr, "containerId", __LINE__)) return false;
  // Bounded at one past the limit: a result of DM_MAX_PATH_NAME_LEN + 1 means the path is too
  // long, found without reading further.
  const std::size_t len = strnlen(containerId, DM_MAX_PATH_NAME_LEN + 1);
  if (!assertion(len <= DM_MAX_PATH_NAME_LEN, "strlen(containerId)<=DM_MAX_PATH_NAME_LEN", __LINE__)) return false;
  // Getters pass false and accept an empty path; for setters a path such as "dir/" or "" is
  // refused.
  return !slashTested ||
         assertion(len != 0 && containerId[len - 1] != '/', "containerId[strlen(containerId)-1]!='/'", __LINE__);
}

// Runs op on the container's "config" file (made empty when missing); a
// named container's directory is made first when it does not exist.
template <typename Op>
std::uint32_t onConfig(const char* containerId, bool setter, bool makeDirectory, Op op) {
  // Every path answers 0: a refusal shows up through the assertion report, not through the result.
  if (!containerPathOk(containerId, setter)) return 0;
  // A look the host refused, or a directory not made, is a fault (reported): no "config" is made in
  // what could not be seen or is not there.
  if (makeDirectory) {
    const int there = CDir::exist(containerId);
    if (there < 0 || (there == 0 && !CDir::makeDir(containerId))) return 0;
  }
  // A fresh config object per call; op runs on it once.
  CDmConfigFile config(containerId);
  op(config);
  return 0;
}

// Every text field read out, shelf, nt and format included, is bounded by DM_VERSION_LEN.
void copyOut(char* out, const char* value) { dm_copyText(out, value, DM_VERSION_LEN); }

std::uint32_t versionOut(const char* c, bool make, char* version, char* name) {
  return onConfig(c, false, make, [&](CDmConfigFile& f) {
    copyOut(version, f.getDatabaseVersion());
    copyOut(name, f.getDatabaseName());
  });
}

std::uint32_t versionIn(const char* c, bool make, const char* version, const char* name) {
  return onConfig(c, true, make, [&](CDmConfigFile& f) { f.setDatabaseNameAndVersion(name, version); });
}

std::uint32_t shelfNtOut(const char* c, bool make, char* shelf, char* nt) {
  return onConfig(c, false, make, [&](CDmConfigFile& f) {
    copyOut(shelf, f.getDatabaseShelf());
    copyOut(nt, f.getDatabaseNt());
  });
}

std::uint32_t shelfNtIn(const char* c, bool make, const char* shelf, const char* nt) {
  return onConfig(c, true, make, [&](CDmConfigFile& f) { f.setDatabaseShelfAndNt(shelf, nt); });
}

std::uint32_t formatOut(const char* c, bool make, char* format) {
  return onConfig(c, false, make, [&](CDmConfigFile& f) { copyOut(format, f.getDatabaseFormat()); });
}

std::uint32_t formatIn(const char* c, bool make, const char* format) {
  return onConfig(c, true, make, [&](CDmConfigFile& f) { f.setDatabaseFormat(format); });
}

std::uint32_t tableIdFormatOut(const char* c, bool make, T_DMtableIdFormat* format) {
  return onConfig(c, false, make, [&](CDmConfigFile& f) { *format = f.getTableIdFormat(); });
}

std::uint32_t tableIdFormatIn(const char* c, bool make, T_DMtableIdFormat format) {
  // Passes false as setter, so this setter's path gets only the null and length checks.
  return onConfig(c, false, make, [&](CDmConfigFile& f) { f.setTableIdFormat(format); });
}

// A persistency loss of one object names its table and record index.
void splitObjectId(std::uint32_t objectId, std::uint32_t& tableId, std::uint32_t& recordIdx) {
  // Installed into PersLoss by every d_Database constructor.
  tableId = dm_getTableId(objectId);
  recordIdx = dm_getRecordIdx(objectId);
}

}  // namespace

// Values open uses when it is given none; the container ids stay zeroed here and open fills both
// with the database name.
T_InitValues defaultInitValues() {
  T_InitValues v{};
  v.MaxNbrTables = 200;
  v.MaxNbrFields = 3000;
  // open replaces this with the limit for the format in the container's config.
  v.MaxNbrRecords = E_DM_MAX_REC_LEGACY_TABLE_ID;
  v.OnlyResetSafeSupport = 0;
  dm_copyText(v.PathDisk, "/dm/", DM_MAX_PATH_NAME_LEN);
  dm_copyText(v.PathProtDisk, "/dmProt/", DM_MAX_PATH_NAME_LEN);
  v.MaxRecordLen = 512;
  v.ResetSafeZonePtr = nullptr;
  v.ResetSafeZoneLen = 60000;
  v.common_rs_pools = defaultPools;
  v.nr_common_rs_pools = sizeof defaultPools / sizeof defaultPools[0];
  v.CacheSize = 5000;
  v.statusContainerId1 = asIs;
  v.statusContainerId2 = asIs;
  return v;
}

void dm_installDebugHooks(const T_dmDebugHooks& hooks) { debugHooks = hooks; }

// cacheWatchdog_m takes the engine pointer from dataMgnt_m, so that member must be constructed
// first, which follows from the order in which the two are declared.
d_Database::d_Database() : accessStatus_m(readOnly), open_m(false), cacheWatchdog_m(dataMgnt_m.get()) {
  if (instance_m == nullptr) instance_m = this;
  if (dataMgnt_g == nullptr) {
    dataMgnt_g = dataMgnt_m.get();
    // The build hook runs only when this object's engine becomes the global one.
    if (debugHooks.build != nullptr) debugHooks.build(dataMgnt_g, datamngt_vers);
  }
  PersLoss::setObjectIdSplit(splitObjectId);
}

// A database object outliving the process's use of it (exit has begun) is
// left alone; otherwise the global pointers never name a destroyed object.
d_Database::~d_Database() {
  if (MigrSweeper::exitBegun()) return;
  if (open_m) close();
  if (instance_m == this) instance_m = nullptr;
  if (dataMgnt_g == dataMgnt_m.get()) dataMgnt_g = nullptr;
}

d_Database* d_Database::instance() {
  if (instance_m == nullptr) {
    // Constructed once, on the first call that finds instance_m null; its constructor sets
    // instance_m. If another database was made before, that one is answered and this static is not
    // created.
    static d_Database dm_database;
    (void)dm_database;
  }
  return instance_m;
}

void d_Database::open(const char* databaseName, AccessStatus access, T_InitValues* values) {
  accessStatus_m = access;
  if (open_m) udro_precondition_failed("open_m==false", databaseSource, __LINE__);
  open_m = true;
  T_InitValues defaults;
  T_InitValues* v = values;
  // Two forms: a non-empty name with no values opens on defaults with both container ids set to
  // the name; with values given, the name must be "".
  if (values == nullptr) {
    if (!assertion(databaseName != nullptr, "databaseName", __LINE__) ||
        !assertion(std::strlen(databaseName) > 0, "strlen(databaseName)>0", __LINE__))
      return;
    defaults = defaultInitValues();
    dm_copyText(defaults.dataBaseContainerId1, databaseName, DM_MAX_PATH_NAME_LEN);
    dm_copyText(defaults.dataBaseContainerId2, databaseName, DM_MAX_PATH_NAME_LEN);
    v = &defaults;
  } else if (!assertion(databaseName != nullptr && databaseName[0] == '\0', "strlen(databaseName)==0", __LINE__)) {
    return;
  }
  T_DMtableIdFormat format = E_DM_LEGACY_TABLE_ID_FORMAT;
  // format stays legacy if onConfig refuses the path; the container's directory is made when
  // missing, as the getter passes true.
  getDatabaseTableIdFormat(v->dataBaseContainerId1, &format);
  // Written through v, so a caller's T_InitValues is changed as well.
  v->MaxNbrRecords =
      format == E_DM_EXTENDED_TABLE_ID_FORMAT ? E_DM_MAX_REC_EXTENDED_TABLE_ID : E_DM_MAX_REC_LEGACY_TABLE_ID;
  dataMgnt_m->init(*v, access == readWrite, format);
  MigrDbgDispatch::getInstance()->dbgLink("dm", dm_trb_help, dm_trb_cmd);
  // The flush task is started only after the engine is initialised.
  cacheWatchdog_m->startThread("tran", tranMode, tranPriority, tranStack, 0, 0, TG_PLATFORM);
}

void d_Database::close() {
  if (!open_m) udro_precondition_failed("open_m==true", databaseSource, __LINE__);
  open_m = false;
  // The engine is closed before the flush task is deleted.
  dataMgnt_m->dm_close();
  cacheWatchdog_m->deleteThread();
}

void d_Database::flushCache() {
  if (!open_m) udro_precondition_failed("open_m==true", databaseSource, __LINE__);
  // The sync of every table answers DM_OK: a table's write fault is reported, and ends the run,
  // where it happens.
  static_cast<void>(dataMgnt_m->dm_table_sync(C_FREE_TABLE));
}

// The flush task is stopped under "SEMr", so that it is not stopped while it
// holds the engine.
std::uint32_t d_Database::disableWriteAccess() {
  dataMgnt_m->readLock();
  if (cacheWatchdog_m->isStarted()) cacheWatchdog_m->suspendThreadRec();
  dataMgnt_m->readUnlock();
  return dataMgnt_m->dm_disable_writing_access_to_disk();
}

std::uint32_t d_Database::enableWriteAccess() {
  // Resumed only when started, matching the suspend in disableWriteAccess.
  if (cacheWatchdog_m->isStarted()) cacheWatchdog_m->resumeThreadRec();
  return dataMgnt_m->dm_enable_writing_access_to_disk();
}

bool d_Database::is_dm_writing_access_disabled() const { return CController::is_dm_writing_access_disabled(); }

std::uint32_t d_Database::getClassDescription(const char* tableName, d_ClassDescription& cd) {
  return dataMgnt_m->dm_create_description(tableName, cd);
}

bool d_Database::getRunningContainerId(char* containerId) { return dataMgnt_m->dm_getRunningContainerId(containerId); }

// Overloads taking a container id pass true, so the directory is made if missing; those on the
// running container pass false.
std::uint32_t d_Database::getDatabaseVersion(const char* containerId, char* version, char* name) {
  return versionOut(containerId, true, version, name);
}
std::uint32_t d_Database::setDatabaseVersion(const char* containerId, const char* version, const char* name) {
  return versionIn(containerId, true, version, name);
}
std::uint32_t d_Database::getDatabaseShelfNt(const char* containerId, char* shelf, char* nt) {
  return shelfNtOut(containerId, true, shelf, nt);
}
std::uint32_t d_Database::setDatabaseShelfNt(const char* containerId, const char* shelf, const char* nt) {
  return shelfNtIn(containerId, true, shelf, nt);
}
std::uint32_t d_Database::getDatabaseFormat(const char* containerId, char* format) {
  return formatOut(containerId, true, format);
}
std::uint32_t d_Database::setDatabaseFormat(const char* containerId, const char* format) {
  return formatIn(containerId, true, format);
}
std::uint32_t d_Database::getDatabaseTableIdFormat(const char* containerId, T_DMtableIdFormat* format) {
  return tableIdFormatOut(containerId, true, format);
}
std::uint32_t d_Database::setDatabaseTableIdFormat(const char* containerId, T_DMtableIdFormat format) {
  return tableIdFormatIn(containerId, true, format);
}

namespace {

std::string runningContainer(CController* engine) {
  // Zero-filled and one byte longer than the longest path, so the name is terminated even when
  // nothing is copied.
  char container[DM_MAX_PATH_NAME_LEN + 1] = {};
  // Only the name: the engine copies it whatever its start answered.
  static_cast<void>(engine->dm_getRunningContainerId(container));
  // The std::string returned lives until the end of the caller's full expression, which covers the
  // whole onConfig call using its c_str().
  return container;
}

}  // namespace

std::uint32_t d_Database::getDatabaseVersion(char* version, char* name) {
  return versionOut(runningContainer(getEngine()).c_str(), false, version, name);
}
std::uint32_t d_Database::setDatabaseVersion(const char* version, const char* name) {
  return versionIn(runningContainer(getEngine()).c_str(), false, version, name);
}
std::uint32_t d_Database::getDatabaseShelfNt(char* shelf, char* nt) {
  return shelfNtOut(runningContainer(getEngine()).c_str(), false, shelf, nt);
}
std::uint32_t d_Database::setDatabaseShelfNt(const char* shelf, const char* nt) {
  return shelfNtIn(runningContainer(getEngine()).c_str(), false, shelf, nt);
}
std::uint32_t d_Database::getDatabaseFormat(char* format) {
  return formatOut(runningContainer(getEngine()).c_str(), false, format);
}
std::uint32_t d_Database::setDatabaseFormat(const char* format) {
  return formatIn(runningContainer(getEngine()).c_str(), false, format);
}
std::uint32_t d_Database::getDatabaseTableIdFormat(T_DMtableIdFormat* format) {
  return tableIdFormatOut(runningContainer(getEngine()).c_str(), false, format);
}
std::uint32_t d_Database::setDatabaseTableIdFormat(T_DMtableIdFormat format) {
  return tableIdFormatIn(runningContainer(getEngine()).c_str(), false, format);
}

std::uint32_t dm_trb_cmd(char* line, int* index, char* cmdWord) {
  // Answers 0 until a command hook is installed.
  return debugHooks.cmd != nullptr ? debugHooks.cmd(line, index, cmdWord) : 0;
}

void dm_trb_help() {
  if (debugHooks.help != nullptr) debugHooks.help();
}
