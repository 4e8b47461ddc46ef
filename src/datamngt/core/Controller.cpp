#include "datamngt/core/Controller.h"

#include <cstring>
#include <string>

#include "datamngt/core/Allocator.h"
#include "datamngt/core/Cache.h"
#include "datamngt/core/Record.h"
#include "datamngt/core/Table.h"
#include "datamngt/core/TraceLog.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "datamngt/memory/Bitmap.h"
#include "datamngt/persloss/DmPersloss.h"
#include "platform/board/board_intr.h"
#include "platform/common/trc_printer.h"
#include "platform/fsapi/File.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/xapi/xapi_sem.h"

namespace {

const char controllerSource[] = "src/DATAMNGT/sources/core/Controller";
const char notUsed[] = "not used";
const char datamngt_vers[9] = "4300.3.5";
constexpr std::uint32_t legacyLocationLimit = 0x1000;

void copyPath(char* to, const char* from) { dm_copyText(to, from, DM_MAX_PATH_NAME_LEN); }

// to := base + tail, cut to the path limit.
void joinPath(char* to, const char* base, const char* tail) { copyPath(to, (std::string(base) + tail).c_str()); }

void log(const std::string& text) { CError::fileLog(text.c_str(), controllerSource, __LINE__); }

bool runningContainerOf(CController* engine, char* containerId) {
  copyPath(containerId, engine->getCurrentDbContainer());
  return engine->isContainerSelected();
}

bool pathOk(const char* path) {
  const std::size_t len = std::strlen(path);
  return len <= DM_MAX_PATH_NAME_LEN && (len == 0 || path[len - 1] != '/');
}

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
  for (char* path : {currentDbContainer_m, fullPathDisk_m, fullPathProtDisk_m, fullPathDiskRdonly_m, pathDisk_m,
                     pathProtDisk_m})
    copyPath(path, notUsed);
  copyPath(fullPathRamDisk_m, "/var/sessTbl/");
  if (xsm_create_mutex("SEMr", &readMutexId_m) != 0 || xsm_create_mutex("SEMw", &writeMutexId_m) != 0)
    CError::Assert("sema_error==ERR_NO_ERROR", controllerSource, __LINE__);
  dm_setRunningContainerHook(runningContainerOf);
}

// Tables and the cache go before the pool's zone, which holds the cache:
// nothing is left pointing into freed memory. Nothing is written.
CController::~CController() {
  tableContainer_m.eraseAll();
  delete dmCacheP_m;
  dmCacheP_m = nullptr;
  if (readMutexId_m != 0) xsm_delete_mutex(readMutexId_m);
  if (writeMutexId_m != 0) xsm_delete_mutex(writeMutexId_m);
}

void CController::initEngine(T_InitValues& initval, bool readWrite, T_DMtableIdFormat currentTableIdFormat) {
  initDone_m = true;
  readWrite_m = readWrite;
  tableIdFormat_m = currentTableIdFormat;
  tableContainer_m.init(tableIdFormat_m);
  const std::uint32_t formatMax =
      dm_isLegacy(tableIdFormat_m) ? E_DM_MAX_REC_LEGACY_TABLE_ID : E_DM_MAX_REC_EXTENDED_TABLE_ID;
  copyPath(initval.PathDisk, "/dm/");
  copyPath(initval.PathProtDisk, "/dmprot/");
  if (initval.common_rs_pools == nullptr) CError::Assert("initval.common_rs_pools!=0", controllerSource, __LINE__);
  if (initval.nr_common_rs_pools == 0) CError::Assert("initval.nr_common_rs_pools!=0", controllerSource, __LINE__);
  for (const char* container : {initval.dataBaseContainerId1, initval.dataBaseContainerId2}) {
    if (!pathOk(container)) CError::Assert("container path", controllerSource, __LINE__);
    if (std::strlen(container) + std::strlen(initval.PathProtDisk) > DM_MAX_PATH_NAME_LEN)
      CError::Assert("strlen(PathProtDisk)+strlen(container)<=DM_MAX_PATH_NAME_LEN", controllerSource, __LINE__);
  }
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
  dm_trc_g = &dm_trcStream_g;
  CAllocator::getInstance()->init(initval);
  CTable::setMaxNbrRecordsConfig(initval.MaxNbrRecords == 0xFFFFFFFF ? formatMax : initval.MaxNbrRecords);
  CRecord::setMaxRecordLen(initval.MaxRecordLen);
  onlyResetSafeSupport_m = initval.OnlyResetSafeSupport != 0;
  disk_m.setWriteControl(initval.DiskWriteAccessControlEnabled != 0);
  bmm_Init();
}

void CController::logDirectory(const char* path) {
  if (FsDirectory::exist(path)) {
    log(std::string("Directory ") + path + " detected");
  } else {
    log(std::string("Directory ") + path + (FsDirectory::makeDir(path) ? " created" : " NOT created"));
  }
}

void CController::selectContainer(unsigned short nbr, T_InitValues& initval) {
  const char* container = nbr == 1 ? initval.dataBaseContainerId1 : initval.dataBaseContainerId2;
  board_disable_intrs();
  copyPath(pathDisk_m, initval.PathDisk);
  copyPath(pathProtDisk_m, initval.PathProtDisk);
  joinPath(fullPathProtDisk_m, container, initval.PathProtDisk);
  joinPath(fullPathDisk_m, container, initval.PathDisk);
  joinPath(fullPathDiskRdonly_m, container, "/dmrdonly/");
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
  logDirectory(fullPathProtDisk_m);
  logDirectory(fullPathDisk_m);
  if (statusCurrentDbContainer_m != asIs) {
    FsDirectory::clean(fullPathDisk_m, true);
    log((statusCurrentDbContainer_m == def ? "Startup with default database :"
                                           : "Startup with default database and raise PELO alarm :") +
        std::string(fullPathDisk_m));
  }
}

bool CController::initResetSafe(T_InitValues& initval) {
  CPersloss::init(initval.clearResetSafe != 0);
  rsMemoryPool_m.setZone(initval.ResetSafeZonePtr, initval.ResetSafeZoneLen);
  if (initval.clearResetSafe != 0) log("Reset safe memory of datamngt cleared on request of SWMGNT");
  const std::uint32_t reason = CError::resetReason();
  log("Reset reason :" + std::to_string(reason));
  bool initCache = false;
  if (reason != 0 && initval.clearResetSafe == 0 && rsMemoryPool_m.recoverMem()) {
    log("Reset safe memory recovered");
  } else {
    log("Reset safe memory initialized (poweron,forced reset or corruption)");
    rsMemoryPool_m.init(initval.nr_common_rs_pools, initval.common_rs_pools);
    initCache = true;
  }
  initResult_m = true;
  return initCache;
}

void CController::initCacheMemory(T_InitValues& initval, bool initCache, bool initCache_dm, bool initCache_dmProt) {
  dmCacheP_m = new (this, initval.CacheSize) CCache(this);
  if (dmCacheP_m == nullptr) {
    UdroAssert("dmCacheP_m", controllerSource, __LINE__);
    return;
  }
  dmCacheP_m->setCacheSize(initval.CacheSize);
  const bool empty = initCache || initval.InitCacheAlways != 0 || (initCache_dm && initCache_dmProt);
  const bool recovered = !empty && dmCacheP_m->recovery(initCache_dm, initCache_dmProt);
  if (recovered) {
    log(initCache_dm ? "Cache recovered, except dm records"
                     : (initCache_dmProt ? "Cache recovered, except dmProt records" : "Cache recovered"));
    return;
  }
  log("Cache init(rs memory init, cache corruption or container empty)");
  dmCacheP_m->init();
  if (!empty) CError::notifyError(DM_ERR_CACHE_CORRUPT, "dm cache corruption", controllerSource, __LINE__);
}

bool CController::isTableIdValid(T_TableId& tableId) const {
  if (tableIdFormat_m == E_DM_LEGACY_TABLE_ID_FORMAT)
    return (tableId & 0x3FFu) < 1000 && (tableId & 0x1C00u) <= legacyLocationLimit;
  return tableIdFormat_m == E_DM_EXTENDED_TABLE_ID_FORMAT;
}

bool CController::dm_getRunningContainerId(char* containerId) {
  if (!initDone_m) UdroAssert("initDone_m", controllerSource, __LINE__);
  copyPath(containerId, currentDbContainer_m);
  const std::size_t len = std::strlen(containerId);
  if (len != 0 && containerId[len - 1] == '/')
    CError::Assert("containerId[strlen(containerId)-1]!='/'", controllerSource, __LINE__);
  return initResult_m;
}

void CController::readLock() { xsm_p_mutex(readMutexId_m, 0, 0); }
void CController::readUnlock() { xsm_v_mutex(readMutexId_m); }
void CController::writeLock() { xsm_p_mutex(writeMutexId_m, 0, 0); }
void CController::writeUnlock() { xsm_v_mutex(writeMutexId_m); }

T_DMresult CController::dm_trigger_empty_cache() {
  if (isShutdown_m) return DM_OK;
  writeLock();
  readLock();
  if (dmCacheP_m != nullptr) dmCacheP_m->moveToDisk(C_FREE_TABLE);
  readUnlock();
  writeUnlock();
  return DM_OK;
}
