// The engine's container maintenance: checking a container's table files,
// completing a container from another, the cleaning and reset commands, the
// cache commands and the raw-data print.
#include <cstdio>
#include <cstring>
#include <string>

#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/DmFile.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/error/DmConfigFile.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "platform/common/err_service.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fsapi/fsapi.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/trace/Ostream.h"

namespace {

// Checks the table files in a container's dm and dmprot directories by opening each one and
// turning open, access and record-sum failures into results; the running container is locked and
// its cache flushed to disk first. Completes a target container from a source: the config file is
// copied, or its table id format is updated, and then the target's dmprot directory is emptied or
// created before the source's is copied into it. The cleaning, reset-safe and cache commands run
// through asWriter, and the two that remove files close every open table file first. Raw data is
// traced as hex, eight bytes per line.
const char containerSource[] = "src/DATAMNGT/sources/core/Controller";
const char checksumFileName[] = "BU_EOT_CHECKSUM_FILE";
const char dmDirectory[] = "/dm/";
const char dmprotDirectory[] = "/dmprot/";
constexpr T_DMresult DM_ERR_INVALID_MAGIC = 0x35017;
constexpr T_DMresult DM_ERR_HEADER_SUMCHECK = 0x35038;
constexpr T_DMresult DM_ERR_RECORD_SUMCHECK = 0x3503C;
constexpr std::uint32_t MIGR_RECORD_SUM_ERROR = 0x1000B;
constexpr unsigned long rawBytesPerLine = 8;

// A container path with room for its location directory, without a final
// '/' (an empty path is refused before any character is read).
bool containerPathOk(const char* path, const char* lengthText, std::size_t room, int line) {
  const std::size_t len = std::strlen(path);
  // room is the length of the directory to be appended: "/dmprot/" adds 8, so a 60-character path
  // needs 68 to fit within DM_MAX_PATH_NAME_LEN.
  if (len + room > DM_MAX_PATH_NAME_LEN) {
    CError::Assert(lengthText, containerSource, line);
    return false;
  }
  if (len == 0 || path[len - 1] == '/') {
    CError::Assert("containerId[strlen(containerId)-1]!='/'", containerSource, line);
    return false;
  }
  return true;
}

// The result of a table file that does not open.
T_DMresult openFailure(int openResult) {
  switch (openResult) {
    case CFileTable::openMagic: return DM_ERR_INVALID_MAGIC;
    case CFileTable::openSumcheck: return DM_ERR_HEADER_SUMCHECK;
    case CFileTable::openCorrupt: return DM_ERR_FILE_CORRUPT;
    case CFileTable::openNoFile: return DM_ERR_FILE_SYSTEM;
    // An unexpected open result asserts and falls back to a file system error.
    default: CError::Assert("1==2", containerSource, __LINE__); return DM_ERR_FILE_SYSTEM;
  }
}

// The folder made where no directory stands; a look the host refused, or a
// folder not made, is a fault already reported, and completes nothing.
T_DMresult madeDirectory(const std::string& dir) {
  const int there = CDir::exist(dir.c_str());
  if (there < 0 || (there == 0 && !CDir::makeDir(dir.c_str()))) return DM_ERR_FILE_SYSTEM;
  return DM_OK;
}

// A copy of a container's "config" file; one that failed is a fault, named
// with the side that failed and the host's reason.
bool copiedConfig(const std::string& from, const std::string& to) {
  FsCopyFailure failure;
  if (FsFile::copy(from.c_str(), to.c_str(), failure)) return true;
  return dmFileFault("CController::dmi_completeDbContainer", failure.path.c_str(), failure.code, containerSource,
                     __LINE__);
}

}  // namespace

// Each plain file is opened in its own CFileTable, which is deleted before the next entry is read.
// A later failing file overwrites an earlier result, while a later good file leaves it unchanged.
// A listing or directory-test error returns at once, and a read error of the directory counts only
// when no table failed.
T_DMresult CController::checkTableFiles(const std::string& directory, bool cleanCache, bool reportRecordSums) {
  CDir dir;
  if (!dir.open(directory.c_str(), false)) return DM_ERR_FILE_SYSTEM;
  T_DMresult result = DM_OK;
  FsFileName entry;
  while (dir.read(entry)) {
    const FsFileName path = FsFileName(directory.c_str()) + entry;
    // The checksum file is skipped before the directory test, so it is never opened as a table.
    if (std::strcmp(entry, checksumFileName) == 0) continue;
    const int isDir = dir.lastIsDirectory(path);
    if (isDir < 0) return DM_ERR_FILE_SYSTEM;
    if (isDir == 1) continue;
    CFileTable* table = new CFileTable(this, cleanCache);
    if (table == nullptr) return DM_ERR_FILE_SYSTEM;
    const int opened = table->open(path);
    if (opened != CFileTable::openOk) {
      result = openFailure(opened);
    } else if (!table->getAccess(false)) {
      result = DM_ERR_FILE_SYSTEM;
    } else if (table->isSumcheckErr()) {
      result = DM_ERR_RECORD_SUMCHECK;
      if (reportRecordSums) {
        err_printf(MIGR_RECORD_SUM_ERROR, ERR_CLASS_NON_RECOV, "migr", containerSource, __LINE__,
                   "Table  %.80s with record check sum error", table->getTableName());
      }
    }
    delete table;
  }
  if (dir.error() != 0 && result == DM_OK) result = DM_ERR_FILE_SYSTEM;
  dir.close();
  return result;
}

// When no running container can be read, checkRunningContainer stays true, so the check locks and
// flushes anyway.
T_DMresult CController::dm_checkContainer(const char* containerId) {
  requireInit();
  char running[DM_MAX_PATH_NAME_LEN + 1] = {};
  bool checkRunningContainer = true;
  if (dm_getRunningContainerId(running))
    checkRunningContainer = std::strncmp(running, containerId, DM_MAX_PATH_NAME_LEN + 1) == 0;
  // The path is checked before any mutex is taken, so this early return leaves nothing held.
  if (!containerPathOk(containerId, "(strlen(dmprot_directoryName_c)+strlen(containerId))<=DM_MAX_PATH_NAME_LEN",
                       std::strlen(dmprotDirectory), __LINE__))
    return DM_ERR_FILE_SYSTEM;
  if (checkRunningContainer) {
    // The write mutex is taken before the read mutex and both are released in reverse order; the
    // flush makes the files on disk match the cache before they are read.
    writeLock();
    readLock();
    flushAll();
  }
  T_DMresult result = checkTableFiles(std::string(containerId) + dmDirectory, checkRunningContainer, true);
  // dmprot is checked only when dm passed, and record-sum errors are reported only for the dm
  // directory.
  if (result == DM_OK) result = checkTableFiles(std::string(containerId) + dmprotDirectory, checkRunningContainer, false);
  if (checkRunningContainer) {
    readUnlock();
    writeUnlock();
  }
  return result;
}

// Works on container directories only, none of the engine's state: no mutex.
T_DMresult CController::dm_completeDbContainer(const char* srcCont, const char* trgCont) {
  requireInit();
  return dmi_completeDbContainer(srcCont, trgCont);
}

// A null source only makes sure the target's dmprot directory exists.
T_DMresult CController::dmi_completeDbContainer(const char* srcCont, const char* trgCont) {
  if (trgCont == nullptr) {
    CError::Assert("trgCont", containerSource, __LINE__);
    return DM_ERR_FILE_SYSTEM;
  }
  const std::string trgProt = std::string(trgCont) + dmprotDirectory;
  if (srcCont == nullptr) return madeDirectory(trgProt);
  if (!containerPathOk(srcCont, "(strlen(dmprot_directoryName_c)+strlen(srcCont))<=DM_MAX_PATH_NAME_LEN",
                       std::strlen(dmprotDirectory), __LINE__) ||
      !containerPathOk(trgCont, "strlen(trgCont)<=DM_MAX_PATH_NAME_LEN", 0, __LINE__))
    return DM_ERR_FILE_SYSTEM;
  // A look the host refuses is a fault, never "not there": a container is not
  // completed from what could not be seen.
  const std::string trgConfig = std::string(trgCont) + "/config";
  const int configThere = CDmFile::exist(trgConfig.c_str());
  if (configThere < 0) return DM_ERR_FILE_SYSTEM;
  // When the target already has a config file, only the source's table id format is written into
  // it as the target's dmprot format; otherwise the source's whole config file is copied over.
  if (configThere == 1) {
    CDmConfigFile source(srcCont);
    CDmConfigFile target(trgCont);
    target.setDmProtTableIdFormat(source.getTableIdFormat());
  } else if (!copiedConfig(std::string(srcCont) + "/config", trgConfig)) {
    return DM_ERR_FILE_SYSTEM;
  }
  const std::string srcProt = std::string(srcCont) + dmprotDirectory;
  const int srcThere = CDir::exist(srcProt.c_str());
  // A source without a dmprot directory completes successfully once the config step is done.
  if (srcThere <= 0) return srcThere < 0 ? DM_ERR_FILE_SYSTEM : DM_OK;
  const int trgThere = CDir::exist(trgProt.c_str());
  if (trgThere < 0) return DM_ERR_FILE_SYSTEM;
  if (trgThere == 1) {
    tableFiles_m.closeAll();  // the target may be the running container
    // A table the emptying left would stay among the copied ones.
    if (!CDir::clean(trgProt.c_str(), true)) return DM_ERR_FILE_SYSTEM;
  } else if (!CDir::makeDir(trgProt.c_str())) {
    return DM_ERR_FILE_SYSTEM;
  }
  // The copy's failure is named with the host's reason; its result is the caller's to answer.
  FsCopyFailure failure;
  if (FsDirectory::copy(srcProt.c_str(), trgProt.c_str(), true, failure)) return DM_OK;
  dmFileNote("FsDirectory::copy", failure.path.c_str(), failure.code, containerSource, __LINE__);
  return DM_ERR_FILE_SYSTEM;
}

T_DMresult CController::dm_clean_directory(const char* dir) {
  return asWriter([&] { return dmi_clean_directory(dir); });
}

// A null path or a path that is empty or ends in '/' asserts but still returns DM_OK, and nothing
// is removed.
T_DMresult CController::dmi_clean_directory(const char* dir) {
  if (CTraceLog::match(0))
    CTraceLog::log((std::string("Function clean_directory called for directory = ") + (dir ? dir : "")).c_str(),
                   CTraceLog::writeinfo);
  if (dir == nullptr) {
    CError::Assert("directoryName", containerSource, __LINE__);
    return DM_OK;
  }
  const std::size_t len = std::strlen(dir);
  if (len == 0 || dir[len - 1] == '/') {
    CError::Assert("directoryName[strlen(directoryName)-1]!='/'", containerSource, __LINE__);
    return DM_OK;
  }
  tableFiles_m.closeAll();  // no descriptor stays open on a removed file
  return CDir::clean(dir, true) ? DM_OK : DM_ERR_FILE_SYSTEM;
}

T_DMresult CController::dm_clear_resetsafe() {
  return asWriter([&] { return dmi_clear_resetsafe(); });
}

// The cache is reinitialised before the reset-safe tables are erased.
T_DMresult CController::dmi_clear_resetsafe() {
  trace(0, CTraceLog::writeinfo, "Function clear_resetsafe called");
  if (dmCacheP_m == nullptr) udro_precondition_failed("dmCacheP_m", containerSource, __LINE__);
  dmCacheP_m->init();
  tableContainer_m.eraseRsTables();
  return DM_OK;
}

T_DMresult CController::dm_clean_reset_safe_area() {
  return asWriter([&] { return dmi_clean_reset_safe_area(); });
}

T_DMresult CController::dmi_clean_reset_safe_area() {
  trace(0, CTraceLog::writeinfo, "Function clean_reset_safe_area called.");
  rsMemoryPool_m.unvalidateResetSafeMem();
  return DM_OK;
}

T_DMresult CController::dm_database_clean_reset(bool, bool, bool) { return DM_OK; }

void CController::dmi_database_clean_reset(bool, bool, bool) {
  CError::Assert("1==2", containerSource, __LINE__);
}

T_DMresult CController::dm_reset_cache() {
  return asWriter([&] { return dmi_reset_cache(); });
}

T_DMresult CController::dmi_reset_cache() {
  trace(0, CTraceLog::writeinfo, "Function reset_cache called.");
  if (dmCacheP_m == nullptr) udro_precondition_failed("dmCacheP_m", containerSource, __LINE__);
  dmCacheP_m->init();
  return DM_OK;
}

T_DMresult CController::dm_garbage_collection() {
  return asWriter([] { return FSgc(1) == FS_OK ? DM_OK : DM_ERR_FILE_SYSTEM; });
}

// Each byte takes three characters, "xx ", and the NUL written by each snprintf is overwritten by
// the next byte, so String needs 3*Length+1 bytes: the bytes 0x0a and 0xff give "0a ff ".
void CController::composeRawData(const char* bufP, char* String, unsigned long Length) const {
  for (unsigned long i = 0; i < Length; ++i)
    std::snprintf(String + 3 * i, 4, "%02x ", static_cast<unsigned>(static_cast<unsigned char>(bufP[i])));
  String[3 * Length] = '\0';
}

// A 20-byte buffer prints as lines of 8, 8 and 4 bytes; TempLine holds the 25 characters of a full
// line.
void CController::printParms(const void* buffer, unsigned long length) {
  const char* bytes = static_cast<const char*>(buffer);
  char TempLine[3 * rawBytesPerLine + 1];
  for (unsigned long at = 0; at < length; at += rawBytesPerLine) {
    const unsigned long n = length - at < rawBytesPerLine ? length - at : rawBytesPerLine;
    composeRawData(bytes + at, TempLine, n);
    *dm_trc_g << "<<< " << TempLine << endl;
  }
}
