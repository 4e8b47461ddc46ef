// The engine's disk write-access switches, the database wipe and the
// running container's identity.
#include <cstring>
#include <string>

#include "datamngt/core/DmFile.h"
#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/error/Error.h"
#include "datamngt/persloss/DmPersloss.h"
#include "platform/fsapi/File.h"

namespace {

const char diskSource[] = "src/DATAMNGT/sources/core/Controller";

std::string flag(bool value) { return value ? "1" : "0"; }

}  // namespace

// The public switch runs its dmi_ implementation inside asReader; the message loop's kinds 30 to
// 34 call the same implementations directly, without the mutexes.
T_DMresult CController::dm_enable_writing_access_to_disk() {
  return asReader([&] { return dmi_enable_writing_access_to_disk(); });
}

T_DMresult CController::dm_disable_writing_access_to_disk() {
  return asReader([&] { return dmi_disable_writing_access_to_disk(); });
}

T_DMresult CController::dm_enable_writing_access_to_dm_dir() {
  return asReader([&] { return dmi_enable_writing_access_to_dm_dir(); });
}

T_DMresult CController::dm_disable_writing_access_to_dm_dir() {
  return asReader([&] { return dmi_disable_writing_access_to_dm_dir(); });
}

// Reads the static CDisk state rather than disk_m, so the answer is true exactly when
// CDisk::isWriteAccessEnabled() reports false.
bool CController::is_dm_writing_access_disabled() { return !CDisk::isWriteAccessEnabled(); }

T_DMresult CController::dmi_enable_writing_access_to_disk() {
  trace(0, CTraceLog::writeinfo, "Function enable_writing_access_to_disk called.");
  disk_m.enableWriteAccess();
  return DM_OK;
}

T_DMresult CController::dmi_disable_writing_access_to_disk() {
  trace(0, CTraceLog::writeinfo, "Function disable_writing_access_to_disk called.");
  // flushAll runs before the switch is turned off, so anything still held in memory is written
  // while writing is still allowed.
  flushAll();
  disk_m.disableWriteAccess();
  return DM_OK;
}

T_DMresult CController::dmi_enable_writing_access_to_dm_dir() {
  trace(0, CTraceLog::writeinfo, "Function enable_writing_access_to_dm_dir called.");
  disk_m.enableDmDirWritingAccess();
  return DM_OK;
}

T_DMresult CController::dmi_disable_writing_access_to_dm_dir() {
  trace(0, CTraceLog::writeinfo, "Function disable_writing_access_to_dm_dir called.");
  // As with the whole disk, flushAll comes before disableDmDirWritingAccess, so pending data
  // reaches the directory first.
  flushAll();
  disk_m.disableDmDirWritingAccess();
  return DM_OK;
}

void CController::dm_delete_tables2(bool raisePelo, bool deleteRsTables, bool deleteDmTables,
                                    bool deleteDmProtTables) {
  requireInit();
  // The write mutex is taken before the read mutex. Passing true as locksHeld makes
  // dmi_delete_tables2 release both, in the reverse order, before it reports.
  writeLock();
  readLock();
  dmi_delete_tables2(raisePelo, deleteRsTables, deleteDmTables, deleteDmProtTables, true);
}

// Only the directories of a container selected by this open are cleaned.
// The mutexes go back before either report, which ends the run.
void CController::dmi_delete_tables2(bool raisePelo, bool deleteRsTables, bool deleteDmTables,
                                     bool deleteDmProtTables, bool locksHeld) {
  trace(0, CTraceLog::writeinfo, [&] {
    return "delete tables ,pelo=" + flag(raisePelo) + " ,resetSafe " + flag(deleteRsTables) +
           " ,dm=" + flag(deleteDmTables) + " ,dmprot=" + flag(deleteDmProtTables); });
  // The cache writes back every table (C_FREE_TABLE) and is then reinitialised, so it holds no
  // record of a table whose files are removed below.
  if (dmCacheP_m != nullptr) {
    dmCacheP_m->moveToDisk(C_FREE_TABLE);
    dmCacheP_m->init();
  }
  // A folder the emptying left is a fault CDir::clean reports itself; the other folder is emptied still.
  if (containerSelected_m && deleteDmTables) static_cast<void>(CDir::clean(fullPathDisk_m, true));
  if (containerSelected_m && deleteDmProtTables) static_cast<void>(CDir::clean(fullPathProtDisk_m, true));
  // The reset-area request is served whether or not a container is selected; only the two
  // directory cleanings depend on containerSelected_m.
  if (deleteRsTables) rsMemoryPool_m.unvalidateResetSafeMem();
  // The message loop passes false here because it never holds the mutexes; releasing them there
  // would unlock mutexes that were not taken.
  if (locksHeld) {
    readUnlock();
    writeUnlock();
  }
  // raisePelo picks the report: a persistency-loss deletion naming the three table groups, or a
  // warm reset with DM_ERR_ASSERTION.
  if (raisePelo) {
    CPersloss::dmPeloDel("Call to dm_delete_tables2()", diskSource, __LINE__, deleteRsTables, deleteDmTables,
                         deleteDmProtTables);
  } else {
    CError::WarmReset(DM_ERR_ASSERTION, "database deleted on request of Pelo or Eqpt", diskSource, __LINE__);
  }
}

// The caller's buffer must hold DM_MAX_PATH_NAME_LEN characters. An empty id, or one ending in
// '/', such as "db/", raises the assertion. The value returned is initResult_m, not the check.
bool CController::dm_getRunningContainerId(char* containerId) {
  requireInit();
  dm_copyText(containerId, currentDbContainer_m, DM_MAX_PATH_NAME_LEN);
  const std::size_t len = std::strlen(containerId);
  if (len == 0 || containerId[len - 1] == '/')
    CError::Assert("containerId[strlen(containerId)-1]!='/'", diskSource, __LINE__);
  return initResult_m;
}
