// The engine of one open database container: it owns the table container,
// the write-back cache, the disk write-access flags, the reset-safe buffer
// pool and the change notification, and packs record and table ids in the
// container's format.
//
// This holds the engine's members, its set-up steps in the order its init
// runs them, and the id helpers; the record and table operations come with
// the engine's own code.
#ifndef KELDO_DATAMNGT_CORE_CONTROLLER_H
#define KELDO_DATAMNGT_CORE_CONTROLLER_H

#include <cstdint>

#include "datamngt/core/Disk.h"
#include "datamngt/core/InitValues.h"
#include "datamngt/core/Notify.h"
#include "datamngt/core/RecordId.h"
#include "datamngt/core/TableContainer.h"
#include "datamngt/error/dm_types.h"
#include "datamngt/memory/RsMemoryPool.h"
#include "platform/nodecls/udro_thread.h"

class CCache;

class CController : public CUdroThreadWithMsgQueue {
 public:
  // Paths "not used" until a container is selected; creates "SEMr" and "SEMw".
  CController();
  // Neither closes the container nor deletes the cache.
  ~CController() override;

  // Set-up, in the order init runs it:
  // the format, the table container, the engine-wide limits, the disk write
  // control, the bitmap commands and the database allocator.
  void initEngine(T_InitValues& initval, bool readWrite, T_DMtableIdFormat currentTableIdFormat);
  // Makes container 1 or 2 the current one, reads its logging settings and
  // makes its dm and dmprot directories.
  void selectContainer(unsigned short nbr, T_InitValues& initval);
  // The persistency-loss state and the reset-safe zone; true when the zone
  // was laid out afresh, so the cache must start empty.
  bool initResetSafe(T_InitValues& initval);
  // The cache in its pool buffer, started empty or recovered.
  void initCacheMemory(T_InitValues& initval, bool initCache, bool initCache_dm, bool initCache_dmProt);

  // Legacy: the number below 1000 and the location at most 4; extended: any.
  bool isTableIdValid(T_TableId& tableId) const;
  // Copies the running container's path; the engine's initialisation result.
  bool dm_getRunningContainerId(char* containerId);
  // Writes the dirty cached records of every table under "SEMw" and "SEMr".
  T_DMresult dm_trigger_empty_cache();

  CTableContainer& getTableContainer() { return tableContainer_m; }
  const char* getFullPathDisk() const { return fullPathDisk_m; }
  const char* getFullPathProtDisk() const { return fullPathProtDisk_m; }
  const char* getFullPathDiskRdonly() const { return fullPathDiskRdonly_m; }
  const char* getFullPathRamDisk() const { return fullPathRamDisk_m; }
  const char* getCurrentDbContainer() const { return currentDbContainer_m; }
  bool isContainerSelected() const { return containerSelected_m; }
  CDisk& getDisk() { return disk_m; }
  CCache* getCache() const { return dmCacheP_m; }
  CNotifyTable& getNotifyTable() { return notify_m; }
  CRsMemoryPool& getRsMemoryPool() { return rsMemoryPool_m; }
  T_DMtableIdFormat getTableIdFormat() const { return tableIdFormat_m; }
  bool isReadWrite() const { return readWrite_m; }
  void enableDmRdonlyAccess() { dmRdonlyAccess_m = true; }
  void disableDmRdonlyAccess() { dmRdonlyAccess_m = false; }

  std::uint32_t getRecordIdx(T_RecordId id) const { return dm_recordIdx(tableIdFormat_m, id); }
  void setRecordIdx(T_RecordId& id, std::uint32_t idx) const { id = dm_packRecordIdx(tableIdFormat_m, idx); }
  T_TableId getTableId(T_RecordId id) const { return dm_tableId(tableIdFormat_m, id); }
  void setTableId(T_RecordId& id, T_TableId table) const { id = dm_addTableId(tableIdFormat_m, id, table); }
  static bool isCrashBitSet(T_RecordId id) { return dm_isCrashBitSet(id); }
  static void resetCrashBit(T_RecordId& id) { id &= ~DM_CRASH_BIT; }
  std::uint32_t getTableType(T_TableId table) const { return dm_tableType(tableIdFormat_m, table); }
  std::uint32_t getTableLoc(T_TableId table) const { return dm_tableLoc(tableIdFormat_m, table); }

  // The flush task's locks.
  void readLock();
  void readUnlock();
  void writeLock();
  void writeUnlock();

 private:
  void logDirectory(const char* path);

  CCache* dmCacheP_m;
  CDisk disk_m;
  CTableContainer tableContainer_m;
  TContainerStat statusCurrentDbContainer_m;
  char currentDbContainer_m[DM_MAX_PATH_NAME_LEN + 1];
  char fullPathDisk_m[DM_MAX_PATH_NAME_LEN + 1];
  char fullPathProtDisk_m[DM_MAX_PATH_NAME_LEN + 1];
  char fullPathDiskRdonly_m[DM_MAX_PATH_NAME_LEN + 1];
  char fullPathRamDisk_m[DM_MAX_PATH_NAME_LEN + 1];
  char pathDisk_m[DM_MAX_PATH_NAME_LEN + 1];
  char pathProtDisk_m[DM_MAX_PATH_NAME_LEN + 1];
  CRsMemoryPool rsMemoryPool_m;
  T_DMtableIdFormat tableIdFormat_m;
  std::uint32_t errorCount_m;
  int nbrTableLocks_m;
  bool globalLock_m;
  CNotifyTable notify_m;
  bool initResult_m;
  bool initDone_m;
  bool isShutdown_m;
  std::uint32_t readMutexId_m;
  std::uint32_t writeMutexId_m;
  bool onlyResetSafeSupport_m;
  bool readWrite_m;
  bool dmRdonlyAccess_m;
  bool containerSelected_m;
};

#endif
