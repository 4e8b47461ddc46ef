/*
 * Drives the engine's start and end. init checks the configuration, selects the first database
 * container and builds its folder paths, and sets up the reset-safe memory pool. It then scans the
 * read-only, protected and normal table folders into the table container, places the write-back
 * cache in the pool and either recovers it or starts it empty. If the first container cannot be
 * scanned, the second one is selected and scanned, and table files that fail to load are removed.
 * Reset-safe tables are reopened from the pool's named buffers last. reInit rescans the folders
 * later, and dm_close writes all dirty records before tables, files and the cache are given up.
 */
#include "datamngt/core/Controller.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "datamngt/core/Allocator.h"
#include "datamngt/core/Cache.h"
#include "datamngt/core/DmFile.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/IdConversion.h"
#include "datamngt/core/Record.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/RsTable.h"
#include "datamngt/core/Table.h"
#include "datamngt/error/DmConfigFile.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "datamngt/memory/Bitmap.h"
#include "datamngt/persloss/DmPersloss.h"
#include "platform/board/board_intr.h"
#include "platform/common/host_standins.h"
#include "platform/common/trc_printer.h"
#include "platform/fsapi/File.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_target.h"
#include "platform/kernel/kernel_api.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_sem.h"
#include "platform/xapi/xapi_time.h"

// Eight characters and a NUL; selectContainer logs it at every container selection.
const char datamngt_vers[9] = "4300.3.5";

namespace {

// The source name passed to assertions, notifications and file logs from this file.
const char controllerSource[] = "src/DATAMNGT/sources/core/Controller";
// Every container path holds this text until a container is selected.
const char notUsed[] = "not used";
// A file kept in table folders that is not a table; every scan skips it.
const char checksumFileName[] = "BU_EOT_CHECKSUM_FILE";
// A legacy table id passes only when its bits masked by 0x1C00 are at most this value.
constexpr std::uint32_t legacyLocationLimit = 0x1000;
constexpr std::size_t folderPathLimit = 132;
constexpr std::uint32_t conversionPriority = 200;

// Every path copy is cut to DM_MAX_PATH_NAME_LEN.
void copyPath(char* to, const char* from) { dm_copyText(to, from, DM_MAX_PATH_NAME_LEN); }

// to := base + tail, cut to the path limit.
void joinPath(char* to, const char* base, const char* tail) { copyPath(to, (std::string(base) + tail).c_str()); }

void log(const std::string& text) { CError::fileLog(text.c_str(), controllerSource, __LINE__); }

// Registered as the running-container hook. It copies the current container path and tells whether
// a container has been selected.
bool runningContainerOf(CController* engine, char* containerId) {
  copyPath(containerId, engine->getCurrentDbContainer());
  return engine->isContainerSelected();
}

// A container path of init: at most 100 characters, not empty, no trailing
// '/', room for the two directories behind it.
void checkContainerPath(const T_InitValues& v, const char* path, const char* field) {
  const std::string name = std::string("initval.") + field;
  // The limit plus one shows an overlong path without reading past it.
  const std::size_t len = strnlen(path, DM_MAX_PATH_NAME_LEN + 1);
  if (len > DM_MAX_PATH_NAME_LEN)
    CError::Assert(("strlen(" + name + ")<=DM_MAX_PATH_NAME_LEN").c_str(), controllerSource, __LINE__);
  // An empty path fails here too, because it has no last character; it is reported with the same
  // text as a trailing slash.
  if (len == 0 || path[len - 1] == '/')
    CError::Assert((name + "[strlen(" + name + ")-1]!='/'").c_str(), controllerSource, __LINE__);
  // The container length plus each subfolder's length must stay within DM_MAX_PATH_NAME_LEN.
  // initEngine sets the subfolders to "/dm/" and "/dmprot/" before it calls this check.
  for (const char* sub : {"PathDisk", "PathProtDisk"}) {
    const char* dir = std::strcmp(sub, "PathDisk") == 0 ? v.PathDisk : v.PathProtDisk;
    if (len + std::strlen(dir) > DM_MAX_PATH_NAME_LEN)
      CError::Assert(("(strlen(initval." + std::string(sub) + ")+strlen(" + name + "))<=DM_MAX_PATH_NAME_LEN").c_str(),
                     controllerSource, __LINE__);
  }
}

// Whether the folder is a directory or nothing at all (an empty folder):
// anything else at its name (a link put in the run's tree, which the file API
// never follows there) leaves the container unreadable, not empty.
// What stands there instead is named, with the host's words for it.
bool folderOrNothing(const char* disk) {
  const std::string folder = fsWithoutFinalSlash(disk);
  t_stat st{};
  // lstat looks at the entry itself, so a link is seen as a link and not as its target.
  const int rc = fsLstat(folder.c_str(), &st);
  const unsigned kind = st.st_mode & FS_S_IFMT;
  // A missing folder counts like an empty directory.
  if (rc == FS_ENOENT || (rc == FS_OK && kind == FS_S_IFDIR)) return true;
  // The reported code is the lstat error, or -ELOOP for a link, or -ENOTDIR for anything else.
  const int why = rc != FS_OK ? rc : kind == FS_S_IFLNK ? -ELOOP : -ENOTDIR;
  dmFileNote("CController::initScanDisk", folder.c_str(), why, controllerSource, __LINE__);
  return false;
}

// 1 where the entry is no table file, 0 where it is one, -1 where a look at
// it failed (reported).
int skippedEntry(const CDir& dir, const char* disk, const FsFileName& entry) {
  // The checksum file is skipped by name; every other entry is asked whether it is a directory.
  if (std::strcmp(entry, checksumFileName) == 0) return 1;
  return dir.lastIsDirectory(FsFileName(disk) + entry);
}

// Why the reset-safe memory of a warm start was not taken over.
const char* notRecoveredText(std::uint32_t reason) {
  // Resets that clear the data on purpose get their own text, ahead of the pelo and corruption
  // texts.
  if (reason == ERR_LRR_CLEAN_DATA || reason == ERR_LRR_EMERGENCY_BUILD || reason == ERR_LRR_POWERON_RESET)
    return "dm reset safe memory cleared due to special reset";
  if (CPersloss::wasPeloActive()) return "dm reset safe memory not recovered due to pelo ";
  return "dm reset safe memory corruption (ignore when preceded by eqpt delete tables)";
}

std::string elapsedText(std::uint32_t start) { return std::to_string(xtm_elapse(start)) + " milliseconds"; }

}  // namespace

CController::CController()
    : dmCacheP_m(nullptr),
      tableContainer_m(*this),
      statusCurrentDbContainer_m(asIs),
      tableIdFormat_m(E_DM_LEGACY_TABLE_ID_FORMAT),
      errorCount_m(0),
      nbrTableLocks_m(0),
      globalLock_m(false),
      initResult_m(false),
      initDone_m(false),
      isShutdown_m(false),
      readMutexId_m(0),
      writeMutexId_m(0),
      onlyResetSafeSupport_m(false),
      readWrite_m(false),
      dmRdonlyAccess_m(false),
      containerSelected_m(false) {
  // Every container path starts as "not used" until selectContainer fills it.
  for (char* path : {currentDbContainer_m, fullPathDisk_m, fullPathProtDisk_m, fullPathDiskRdonly_m, pathDisk_m,
                     pathProtDisk_m})
    copyPath(path, notUsed);
  copyPath(fullPathRamDisk_m, "/var/sessTbl/");
  // Both mutexes are required. If the first creation fails, the second is not attempted, and
  // either failure is an assertion.
  if (xsm_create_mutex("SEMr", &readMutexId_m) != 0 || xsm_create_mutex("SEMw", &writeMutexId_m) != 0)
    CError::Assert("sema_error==ERR_NO_ERROR", controllerSource, __LINE__);
  // The hook reads this controller's container fields through runningContainerOf.
  dm_setRunningContainerHook(runningContainerOf);
}

// Tables and the cache go before the pool's zone, which holds the cache:
// nothing is left pointing into freed memory. Nothing is written.
CController::~CController() {
  tableContainer_m.eraseAll();
  delete dmCacheP_m;
  // Cleared so that a later dm_close or destructor does not delete the cache a second time.
  dmCacheP_m = nullptr;
  // An id of 0 means the mutex was never created.
  if (readMutexId_m != 0) xsm_delete_mutex(readMutexId_m);
  if (writeMutexId_m != 0) xsm_delete_mutex(writeMutexId_m);
}

void CController::requireInit() const {
  // Every public entry that needs a finished init calls this first.
  if (!initDone_m) udro_precondition_failed("initDone_m", controllerSource, __LINE__);
}

void CController::init(T_InitValues& initval, bool readWrite, T_DMtableIdFormat currentTableIdFormat) {
  const std::uint32_t start = xtm_gettime();
  // Set before the format test, so the unknown-format path also counts as initialised.
  initDone_m = true;
  readWrite_m = readWrite;
  tableIdFormat_m = currentTableIdFormat;
  containerSelected_m = false;
  // Only the legacy and extended formats go on. Any other format is recorded and the tables are
  // deleted.
  if (currentTableIdFormat != E_DM_LEGACY_TABLE_ID_FORMAT && currentTableIdFormat != E_DM_EXTENDED_TABLE_ID_FORMAT) {
    unknownFormat(initval, currentTableIdFormat);
    return;
  }
  // The order matters. Paths and the pool come before the scans, and the scans come before the
  // cache, because a scan that finds a folder empty or moves a table id decides whether the cache
  // may be recovered.
  initEngine(initval, readWrite, currentTableIdFormat);
  if (!FsDirectory::chdir("/")) *dm_trc_g << "FSchdir to root (/) failed in dm_init(...)" << endl;
  selectContainer(1, initval);
  const bool initCache = initResetSafe(initval);
  bool initCache_dm = false;
  bool initCache_dmProt = false;
  loadContainers(initval, initCache_dm, initCache_dmProt);
  initCacheMemory(initval, initCache, initCache_dm, initCache_dmProt);
  // Reset-safe tables are reopened after the cache is in its own pool buffer, so the walk over the
  // buffers meets it too and skips it by name.
  reopenResetSafeTables();
  // A pelo is raised at start only for a container in default-with-pelo status.
  CPersloss::fullInit(statusCurrentDbContainer_m == defWithPelo, false);
  log("Init time = " + elapsedText(start));
}

// No container is selected yet, so no directory is cleaned, and no mutex is
// held to be given back.
void CController::unknownFormat(T_InitValues& initval, T_DMtableIdFormat format) {
  const std::string text = "Unknown database format :" + std::to_string(static_cast<unsigned long>(format)) + " in " +
                           initval.dataBaseContainerId1;
  CError::notifyError(DM_ERR_NOTIFY, text.c_str(), controllerSource, __LINE__);
  // The unknown format is written to the first container's configuration before the tables are
  // deleted.
  CDmConfigFile(initval.dataBaseContainerId1).setTableIdFormat(format);
  dmi_delete_tables2(false, false, true, false, false);
}

void CController::initEngine(T_InitValues& initval, bool readWrite, T_DMtableIdFormat currentTableIdFormat) {
  initDone_m = true;
  readWrite_m = readWrite;
  tableIdFormat_m = currentTableIdFormat;
  containerSelected_m = false;
  tableContainer_m.init(tableIdFormat_m);
  // The highest record count the chosen format can address; it is the default and the upper bound
  // for MaxNbrRecords.
  const std::uint32_t formatMax =
      dm_isLegacy(tableIdFormat_m) ? E_DM_MAX_REC_LEGACY_TABLE_ID : E_DM_MAX_REC_EXTENDED_TABLE_ID;
  // Fixed folder names replace whatever initval held; the path checks below rely on them.
  copyPath(initval.PathDisk, "/dm/");
  copyPath(initval.PathProtDisk, "/dmprot/");
  if (initval.common_rs_pools == nullptr) CError::Assert("initval.common_rs_pools!=0", controllerSource, __LINE__);
  if (initval.nr_common_rs_pools == 0) CError::Assert("initval.nr_common_rs_pools!=0", controllerSource, __LINE__);
  checkContainerPath(initval, initval.dataBaseContainerId1, "dataBaseContainerId1");
  checkContainerPath(initval, initval.dataBaseContainerId2, "dataBaseContainerId2");
  // 0xFFFFFFFF means no configured maximum, and the format's maximum is then used. Any other value
  // must lie above E_DM_MAX_REC_INVALID and not above the format's maximum.
  if (initval.MaxNbrRecords != 0xFFFFFFFF) {
    if (initval.MaxNbrRecords <= E_DM_MAX_REC_INVALID)
      CError::Assert("(unsigned long)E_DM_MAX_REC_INVALID<initval.MaxNbrRecords", controllerSource, __LINE__);
    if (initval.MaxNbrRecords > formatMax)
      CError::Assert("initval.MaxNbrRecords<=(unsigned long)maxNbrRecPossible", controllerSource, __LINE__);
  }
  std::uint32_t traceId = 0;
  trc_register("DMDM", 150, &traceId);
  dm_trcStream_g.setTraceId(traceId);
  dm_trcStream_g.setTaskCheck(0);
  // The engine's trace stream is usable only from here on, so the checks above report through
  // assertions instead.
  dm_trc_g = &dm_trcStream_g;
  CAllocator::getInstance()->init(initval);
  CTable::setMaxNbrRecordsConfig(initval.MaxNbrRecords == 0xFFFFFFFF ? formatMax : initval.MaxNbrRecords);
  CRecord::setMaxRecordLen(initval.MaxRecordLen);
  // The init values are numbers, so any value other than 0 turns the option on.
  onlyResetSafeSupport_m = initval.OnlyResetSafeSupport != 0;
  disk_m.setWriteControl(initval.DiskWriteAccessControlEnabled != 0);
  bmm_Init();
}

bool CController::logDirectory(const char* path) {
  // A negative answer means a failed look, 0 means no folder, and anything else means the folder
  // exists.
  const int there = CDir::exist(path);
  if (there < 0) return false;  // a look that failed is a fault, already reported
  // A missing folder is created, and makeDirLogged reports the outcome itself.
  if (there == 0) return CDir::makeDirLogged(path);
  log(std::string("Directory ") + path + " detected");
  return true;
}

void CController::selectContainer(unsigned short nbr, T_InitValues& initval) {
  const char* container = nbr == 1 ? initval.dataBaseContainerId1 : initval.dataBaseContainerId2;
  // Interrupts stay off while the paths, the status and the selected flag change, so these fields
  // change together.
  board_disable_intrs();
  copyPath(pathDisk_m, initval.PathDisk);
  copyPath(pathProtDisk_m, initval.PathProtDisk);
  // Each full path is the container plus a subfolder: container "/sd1" gives "/sd1/dmprot/",
  // "/sd1/dm/" and "/sd1/dmrdonly/".
  joinPath(fullPathProtDisk_m, container, initval.PathProtDisk);
  joinPath(fullPathDisk_m, container, initval.PathDisk);
  joinPath(fullPathDiskRdonly_m, container, "/dmrdonly/");
  // The status belongs to the container chosen by nbr, so the first and the second container can
  // start differently.
  statusCurrentDbContainer_m = nbr == 1 ? initval.statusContainerId1 : initval.statusContainerId2;
  copyPath(currentDbContainer_m, container);
  containerSelected_m = true;
  board_enable_intrs();
  CError::readErrorLoggingStatus();
  CTraceLog::init(currentDbContainer_m, this);
  log(std::string("///// Data management (") + datamngt_vers + ")");
  log(std::string("Selected database container : ") + currentDbContainer_m);
  if (statusCurrentDbContainer_m == def)
    log(std::string("Container status = default(clear ") + fullPathDisk_m + ")");
  if (statusCurrentDbContainer_m == defWithPelo)
    log(std::string("Container status = default with pelo alarm(clear ") + fullPathDisk_m + ")");
  // A folder not made, or one the emptying left, is a fault already reported: no default database
  // is said to start.
  if (!logDirectory(fullPathProtDisk_m) || !logDirectory(fullPathDisk_m)) return;
  // Only a default status empties the normal folder; the protected folder is kept. The startup
  // text is logged only when the cleaning succeeded.
  if (statusCurrentDbContainer_m != asIs && CDir::clean(fullPathDisk_m, true)) {
    log((statusCurrentDbContainer_m == def ? "Startup with default database :"
                                           : "Startup with default database and raise PELO alarm :") +
        std::string(fullPathDisk_m));
  }
}

bool CController::initResetSafe(T_InitValues& initval) {
  // Persloss learns about a requested clear before the pool is set up.
  CPersloss::init(initval.clearResetSafe != 0);
  rsMemoryPool_m.setZone(initval.ResetSafeZonePtr, initval.ResetSafeZoneLen);
  if (initval.clearResetSafe != 0) log("Reset safe memory of datamngt cleared on request of SWMGNT");
  const std::uint32_t reason = CError::resetReason();
  log("Reset reason :" + std::to_string(reason));
  // Recovery is tried after every reset except power-on, unless a clear was requested.
  const bool recoveryTried = reason != ERR_LRR_POWERON && initval.clearResetSafe == 0;
  bool initCache = false;
  // Without recovery the pool is set up fresh, and the returned flag then tells initCacheMemory to
  // start the cache empty.
  if (recoveryTried && rsMemoryPool_m.recoverMem()) {
    log("Reset safe memory recovered");
  } else {
    log("Reset safe memory initialized (poweron,forced reset or corruption)");
    rsMemoryPool_m.init(initval.nr_common_rs_pools, initval.common_rs_pools);
    initCache = true;
    // The lost memory is reported only when recovery was attempted and failed, not after power-on
    // or a requested clear.
    if (recoveryTried) CError::notifyError(DM_ERR_CACHE_CORRUPT, notRecoveredText(reason), controllerSource, __LINE__);
  }
  // Data asked to be cleaned and left is no clean start: the fault is already reported.
  initResult_m = reason != ERR_LRR_CLEAN_DATA || CDir::clean(fullPathDisk_m, true);
  return initCache;
}

bool CController::scanContainer(bool& initCache_dm, bool& initCache_dmProt, bool recover) {
  bool notUsedFlag = false;
  // The read-only folder never invalidates the cache and never removes files. The && chain stops
  // at the first folder that fails.
  return initScanDisk(fullPathDiskRdonly_m, notUsedFlag, false) &&
         initScanDisk(fullPathProtDisk_m, initCache_dmProt, recover) &&
         initScanDisk(fullPathDisk_m, initCache_dm, recover);
}

void CController::loadContainers(T_InitValues& initval, bool& initCache_dm, bool& initCache_dmProt) {
  if (scanContainer(initCache_dm, initCache_dmProt, false)) return;
  // Tables loaded from the failed first container are dropped before the second container is
  // selected.
  tableContainer_m.eraseAll();
  selectContainer(2, initval);
  // The second scan removes table files that fail to load, so the next start does not meet them
  // again.
  if (scanContainer(initCache_dm, initCache_dmProt, true)) return;
  const std::string paths =
      std::string(fullPathProtDisk_m) + " , " + fullPathDisk_m + " , " + fullPathDiskRdonly_m + DM_ENDL;
  CError::notifyError(DM_ERR_NOTIFY, ("Unsucc cont init:" + paths).c_str(), controllerSource, __LINE__);
  CPersloss::dmPelo("unsuccessful container initialization", controllerSource, __LINE__, C_FREE_TABLE, 0xFFFF);
  // Both containers failed, so a pelo has been raised and init reports failure.
  initResult_m = false;
}

void CController::initCacheMemory(T_InitValues& initval, bool initCache, bool initCache_dm, bool initCache_dmProt) {
  // Placement new puts the cache into the pool buffer of CacheSize bytes and reuses a buffer that
  // has exactly that size.
  dmCacheP_m = new (this, initval.CacheSize) CCache(this);
  if (dmCacheP_m == nullptr) udro_precondition_failed("dmCacheP_m", controllerSource, __LINE__);
  dmCacheP_m->setCacheSize(initval.CacheSize);
  // The cache starts empty after a fresh pool, when always requested, or when both folders were
  // empty or invalidated it. With only one flag set, recovery keeps the other folder's records:
  // initCache_dm alone gives "Cache recovered, except dm records".
  const bool empty = initCache || initval.InitCacheAlways != 0 || (initCache_dm && initCache_dmProt);
  const bool recovered = !empty && dmCacheP_m->recovery(initCache_dm, initCache_dmProt);
  if (recovered) {
    log(initCache_dm ? "Cache recovered, except dm records"
                     : (initCache_dmProt ? "Cache recovered, except dmProt records" : "Cache recovered"));
    return;
  }
  log("Cache init(rs memory init, cache corruption or container empty)");
  dmCacheP_m->init();
  // Corruption is reported only when a recovery was attempted and failed.
  if (!empty) CError::notifyError(DM_ERR_CACHE_CORRUPT, "dm cache corruption", controllerSource, __LINE__);
}

// Reset-safe tables keep their buffers under their own names; the cache's
// buffer name begins with '_'.
void CController::reopenResetSafeTables() {
  // All names are gathered first and tables opened afterwards, so buffers given back by retMem do
  // not disturb the walk through the pool.
  std::vector<std::string> names;
  char name[sizeof(T_BufDescript::name) + 1] = {};
  for (bool more = rsMemoryPool_m.getFirstBuffer(name); more;) {
    names.push_back(name);
    // The next buffer is found from the previous name, so the stored copy is passed.
    more = rsMemoryPool_m.getNextBuffer(names.back().c_str(), name);
  }
  for (std::string& n : names) {
    // Only names that begin with a letter are tables; "_dm_cache" and any other name that does not
    // begin with a letter are skipped.
    if (!std::isalpha(static_cast<unsigned char>(n[0]))) continue;
    void* buffer = nullptr;
    // The name came from the pool itself, so failing to find it is a precondition failure.
    if (!rsMemoryPool_m.getBufferByName(&buffer, n.c_str()))
      udro_precondition_failed("found", controllerSource, __LINE__);
    // A table that does not open gives its buffer back to the pool.
    if (!initReadRsTable(&n[0], buffer)) rsMemoryPool_m.retMem(buffer);
  }
}

bool CController::initScanDisk(const char* disk, bool& initCache, bool recover) {
  initCache = false;
  // A negative answer means a failed look, 0 means no files, and a positive answer means there are
  // files to read.
  const int has = CDir::hasFiles(disk, false);
  if (has < 0) return false;
  // An empty or missing folder marks the cache for this folder as invalid but counts as a
  // successful scan.
  if (has == 0) {
    if (!folderOrNothing(disk)) return false;
    log(std::string("Directory") + disk + " is empty");
    initCache = true;
    return true;
  }
  CDir dir;
  // A folder that vanished between the file check and the open counts as a success with nothing
  // read.
  if (!dir.open(disk, false)) return dir.error() == 0 || dir.error() == FS_ENOENT;
  FsFileName entry;
  while (dir.read(entry)) {
    const int skipped = skippedEntry(dir, disk, entry);
    // A failed look at an entry ends the scan as a failure.
    if (skipped < 0) return false;
    if (skipped == 1) continue;
    const FsFileName path = FsFileName(disk) + entry;
    // The first file that fails to load stops the scan, and with recover set it is removed as
    // well.
    if (!initReadFileTable(path, initCache)) {
      const std::string text = std::string("Unsucc db file init:") + static_cast<const char*>(path) + DM_ENDL;
      CError::notifyError(DM_ERR_NOTIFY, text.c_str(), controllerSource, __LINE__);
      // A table file that stays is named: the next start meets it again.
      if (int code = 0; recover && !FsFile::remove(path, code))
        dmFileNote("CController::initScanDisk", path, code, controllerSource, __LINE__);
      dir.close();
      return false;
    }
  }
  // A read that stopped on an error leaves the folder only partly loaded, which fails the scan.
  const bool whole = dir.error() == 0;
  dir.close();
  return whole;
}

bool CController::initReadFileTable(const FsFileName& fileName, bool& initCache) {
  CFileTable* table = new CFileTable(this, true);
  if (table == nullptr) return false;
  if (table->open(fileName) != CFileTable::openOk) {
    delete table;
    return false;
  }
  const T_TableId stored = table->getTableId();
  // insertElementAt returns the id the table got. C_FREE_TABLE means the table was not placed, so
  // it is deleted here.
  const T_TableId id = tableContainer_m.insertElementAt(table, stored);
  if (id == C_FREE_TABLE) {
    delete table;
    return false;
  }
  // A table placed at another id rewrites its header and the id in every record. It also sets
  // initCache, because cached records carry the old id.
  if (id != stored) {
    const std::string name = table->getTableName();
    log("Data file " + name + " migrated from " + dm_hex(stored) + " to " + dm_hex(id));
    table->setTableId(id);
    // A header that could not be written is a fault the table reports itself: the table is not taken.
    if (!table->updateHeader() || !table->updateTableIdsInAllRecords()) {
      // The table stays in the container only if both rewrites succeeded.
      tableContainer_m.erase(id);
      return false;
    }
    CError::RecError(DM_ERR_RESOURCE, ("Table links invalid:" + name + DM_ENDL).c_str(), controllerSource, __LINE__);
    initCache = true;
    CError::RecError(DM_ERR_RESOURCE, "cache invalid because of tableId change", controllerSource, __LINE__);
  }
  if (CError::fileLogWanted()) log("Valid data structure " + std::string(fileName) + "(" + dm_hex(id) + ")");
  return true;
}

bool CController::initReadRsTable(char* tableName, void* ZonePtr) {
  CRsTable* table = new CRsTable(this);
  if (table == nullptr) return false;
  if (table->open(tableName, ZonePtr) != CRsTable::openOk) {
    delete table;
    return false;
  }
  const T_TableId stored = table->getTableId();
  // Placement works as for file tables. A refused reset-safe table must not free its pool buffer,
  // because the caller gives that back.
  const T_TableId id = tableContainer_m.insertElementAt(table, stored);
  if (id == C_FREE_TABLE) {
    table->forgetStorage();  // the caller gives the buffer back
    delete table;
    return false;
  }
  if (id != stored) {
    log("RS table migrated from " + std::to_string(stored) + " to " + std::to_string(id));
    table->setTableId(id);
    // A reset-safe table's header is its own memory: only a table without its id fails to write it, an assertion.
    if (!table->updateHeader()) return false;
    CError::RecError(DM_ERR_RESOURCE, "table links invalid", controllerSource, __LINE__);
  }
  if (CError::fileLogWanted()) log(std::string("Valid rs data structure ") + tableName + "(" + dm_hex(id) + ")");
  return true;
}

bool CController::reInit(bool recoveryTest) {
  const std::uint32_t start = xtm_gettime();
  // Only file tables are dropped; reset-safe tables stay as they are.
  tableContainer_m.eraseFileTables();
  bool notUsedFlag = false;
  bool initCache_dmProt = false;
  bool initCache_dm = false;
  // A read-only folder that cannot be scanned would come back without its tables: it fails the
  // reinit as the other two do (init already treats all three alike).
  if (!initScanDisk(fullPathDiskRdonly_m, notUsedFlag, true) ||
      !initScanDisk(fullPathProtDisk_m, initCache_dmProt, true) || !initScanDisk(fullPathDisk_m, initCache_dm, true)) {
    const std::string text =
        std::string("Unsucc cont reinit:") + fullPathProtDisk_m + " , " + fullPathDisk_m + DM_ENDL;
    CError::notifyError(DM_ERR_NOTIFY, text.c_str(), controllerSource, __LINE__);
    CPersloss::dmPelo(text.c_str(), controllerSource, __LINE__, C_FREE_TABLE, 0xFFFF);
    return false;
  }
  if (dmCacheP_m == nullptr) udro_precondition_failed("dmCacheP_m", controllerSource, __LINE__);
  // The cache is recovered only when that was asked for and not both folders invalidated it;
  // otherwise it starts empty.
  const bool recovered = recoveryTest && !(initCache_dm && initCache_dmProt) &&
                         dmCacheP_m->recovery(initCache_dm, initCache_dmProt);
  if (recovered) {
    log("Cache recovered ");
  } else {
    dmCacheP_m->init();
    log("Initialize cache");
  }
  log("Reinit time = " + elapsedText(start));
  return true;
}

bool CController::migrateTables(const char* container, bool migrateDmProt) {
  std::uint32_t task = 0;
  std::uint32_t oldPriority = 0;
  // The calling task runs the migration at conversionPriority, and its old priority is restored at
  // the end.
  t_ident_fast(&task);
  t_setpri(task, conversionPriority, &oldPriority);
  bool ok = true;
  for (const char* folder : {"/dm/", "/dmprot/"}) {
    // Stops after the first failing folder; "/dmprot/" is left out unless migrateDmProt is set.
    if (!ok || (!migrateDmProt && std::strcmp(folder, "/dmprot/") == 0)) break;
    // The folder path is cut at folderPathLimit characters.
    const std::string dir = (std::string(container) + folder).substr(0, folderPathLimit);
    const int has = CDir::hasFiles(dir.c_str(), false);
    // A folder without files is no failure. A failed look sets ok to false, and the next pass then
    // ends the loop.
    if (has <= 0) {
      if (has < 0) ok = false;
      if (has == 0) log(std::string("Directory") + container + " is empty");
      continue;
    }
    CDir entries;
    if (!entries.open(dir.c_str(), false)) {
      ok = entries.error() == 0 || entries.error() == FS_ENOENT;
      continue;
    }
    FsFileName entry;
    while (ok && entries.read(entry)) {
      const int skipped = skippedEntry(entries, dir.c_str(), entry);
      if (skipped < 0) ok = false;
      // Every table file is converted in place, and the first failure ends the read loop.
      if (skipped == 0) ok = dmi_migrateTableHeaderAndRecordIdTo50(FsFileName(dir.c_str()) + entry);
    }
    // A read that ended on an error fails the migration even when every file read so far
    // converted.
    if (entries.error() != 0) ok = false;
    entries.close();
  }
  std::uint32_t unused = 0;
  t_setpri(task, oldPriority, &unused);
  return ok;
}

bool CController::isTableIdValid(T_TableId& tableId) const {
  // Legacy ids need the low 10 bits below 1000 and the bits under 0x1C00 at most 0x1000. 0x0C05
  // gives 5 and 0x0C00, so it passes.
  if (tableIdFormat_m == E_DM_LEGACY_TABLE_ID_FORMAT)
    return (tableId & 0x3FFu) < 1000 && (tableId & 0x1C00u) <= legacyLocationLimit;
  // Every extended id passes, and any other format rejects all ids.
  return tableIdFormat_m == E_DM_EXTENDED_TABLE_ID_FORMAT;
}

// Dirty records first: a table drops its cached records when it is destroyed.
void CController::dm_close() {
  requireInit();
  // A close without a cache, for example a second close, is a precondition failure.
  if (dmCacheP_m == nullptr) udro_precondition_failed("dmCacheP_m", controllerSource, __LINE__);
  dmCacheP_m->moveToDisk(C_FREE_TABLE);
  tableContainer_m.eraseFileTables();
  // The open table files are closed only after the tables that use them have been erased.
  tableFiles_m.closeAll();
  delete dmCacheP_m;
  dmCacheP_m = nullptr;
  // The thread is deleted after the cache, once nothing remains for it to flush.
  deleteThread();
  CTraceLog::close();
}

