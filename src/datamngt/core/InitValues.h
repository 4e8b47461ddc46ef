// The record an engine is opened with.
#ifndef KELDO_DATAMNGT_CORE_INITVALUES_H
#define KELDO_DATAMNGT_CORE_INITVALUES_H

#include <cstdint>

#include "datamngt/error/dm_types.h"
#include "datamngt/memory/RsMemoryPool.h"

enum TContainerStat : std::uint32_t { asIs = 0, def = 1, defWithPelo = 2 };

struct T_InitValues {
  std::uint32_t MaxNbrTables;    // table-object pool
  std::uint32_t MaxNbrFields;    // attribute-object pool
  std::uint32_t MaxNbrRecords;   // 0xFFFFFFFF: the format's maximum
  T_bool OnlyResetSafeSupport;
  char PathDisk[DM_MAX_PATH_NAME_LEN + 1];      // set to "/dm/" by the engine
  char PathProtDisk[DM_MAX_PATH_NAME_LEN + 1];  // set to "/dmprot/"
  std::uint32_t MaxRecordLen;
  void* ResetSafeZonePtr;  // null: the pool allocates the zone
  std::uint32_t ResetSafeZoneLen;
  T_RS_pool_desc* common_rs_pools;
  std::uint16_t nr_common_rs_pools;
  std::uint32_t CacheSize;
  T_bool InitCacheAlways;
  T_bool DiskWriteAccessControlEnabled;
  char dataBaseContainerId1[DM_MAX_PATH_NAME_LEN + 1];
  TContainerStat statusContainerId1;
  char dataBaseContainerId2[DM_MAX_PATH_NAME_LEN + 1];
  TContainerStat statusContainerId2;
  T_bool clearResetSafe;
};

#endif
