// The object database's table files under load, inside the node: a table of
// 100,000 slots of 64 bytes with the engine's cache sizing (16 elements).
//   first access (the scan that builds the free-slot bitmap);
//   every record through getRecord, each a cache miss;
//   100,000 stores through the cache, then the flush.
// Each reports the host open calls per 1,000 records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "datamngt/core/Cache.h"
#include "datamngt/core/ClassDescription.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/TableFileFormat.h"
#include "datamngt/error/Error.h"
#include "migrator/MigrStart.h"
#include "open_counter.h"
#include "platform/common/os_calls.h"

namespace {

// Slot count of the table file: also the record count the scan must find and the divisor of every
// host_opens_per_1000 counter.
constexpr std::uint32_t slots = 100000;
// A 4-byte id, 14 longs of 4 bytes (56) and a 4-byte sum at the end: 64 bytes.
constexpr std::uint32_t recordLen = 64;


// Six pool entries, matching nr_common_rs_pools set in startEngine.
T_RS_pool_desc enginePools[] = {{3, 400}, {1, 4096}, {1, 9500}, {1, 28000}, {1, 60960}, {1, 150000}};
// The temporary directory made in root; both container ids and the table file path are built from
// it.
std::string container;
CController* engine = nullptr;
// Made by BM_FirstAccessScan and read by the two benchmarks after it, which rely on the scan
// having run first.
CFileTable* table = nullptr;

// The table's layout: 14 longs between the object id and the sumcheck.
d_ClassDescription layout() {
  d_ClassDescription cd;
  std::strcpy(cd.name_m, "BENCH");
  cd.persistencyLevel_m = E_DM_DISK;
  for (int i = 0; i < 14; ++i) {
    // Each pass appends at index nbrAttr_m and advances it.
    T_AttributeDes& a = cd.attrDescription_m[cd.nbrAttr_m++];
    std::snprintf(a.attrName, sizeof a.attrName, "f%d", i);
    a.attrType = E_DM_LONG;
    a.attrLength = 4;
    a.persistent = true;
  }
  return cd;
}

void startEngine() {
  static T_InitValues v{};
  v.MaxNbrTables = 800;
  v.MaxNbrFields = 6000;
  // The legacy record limit, matching the legacy format given to initEngine.
  v.MaxNbrRecords = E_DM_MAX_REC_LEGACY_TABLE_ID;
  v.MaxRecordLen = 512;
  v.ResetSafeZoneLen = 500000;
  v.common_rs_pools = enginePools;
  v.nr_common_rs_pools = 6;
  v.CacheSize = 5000;
  v.InitCacheAlways = 1;
  v.DiskWriteAccessControlEnabled = 1;
  std::snprintf(v.dataBaseContainerId1, sizeof v.dataBaseContainerId1, "%s", container.c_str());
  std::snprintf(v.dataBaseContainerId2, sizeof v.dataBaseContainerId2, "%s", container.c_str());
  engine = new CController;
  // Published as the global engine before it is initialised.
  dataMgnt_g = engine;
  engine->initEngine(v, true, E_DM_LEGACY_TABLE_ID_FORMAT);
  engine->selectContainer(1, v);
  // initResetSafe runs first, as its result is an argument of initCacheMemory; container 1 is
  // selected before the cache is set up.
  engine->initCacheMemory(v, engine->initResetSafe(v), false, false);
}

// The file of a full table, written directly: header and descriptors from
// the library, then every slot with its id and record sum.
void writeTableFile() {
  // Made only so the library writes the header and descriptors of the file.
  CFileTable* created = new CFileTable(engine, "BENCH", 0, E_DM_DISK, CAttributeList(layout()));
  created->setTableId(engine->getTableContainer().insertElement(created));
  if (!created->updateHeader()) std::abort();
  // Removed again once the header is written, so the scan benchmark can insert the reopened table
  // under the id held in the file.
  engine->getTableContainer().erase(created->getTableId());
  const std::string path = container + "/dm/BENCH";
  FILE* file = std::fopen(path.c_str(), "r+b");
  // Slots are appended after what updateHeader wrote.
  std::fseek(file, 0, SEEK_END);
  unsigned char slot[recordLen] = {};
  for (std::uint32_t i = 0; i < slots; ++i) {
    // Example i = 70000 (0x11170): low 16 bits 0x1170, bits 16–17 give 1 << 29 = 0x20000000, id
    // 0x24001170, written big-endian.
    dm_putBE32(slot, 0x04000000u | (i & 0xFFFF) | ((i >> 16) & 3) << 29);
    dm_putBE32(slot + 4, i);
    // The sum over the 64-byte slot goes into its last 4 bytes.
    dm_putBE32(slot + recordLen - 4, dm_recordSum(slot, recordLen));
    std::fwrite(slot, recordLen, 1, file);
  }
  std::fclose(file);
}

void BM_FirstAccessScan(benchmark::State& state) {
  for (auto _ : state) {
    table = new CFileTable(engine, true);
    if (table->open((container + "/dm/BENCH").c_str()) != CFileTable::openOk) state.SkipWithError("open failed");
    if (engine->getTableContainer().insertElementAt(table, table->getTableId()) == C_FREE_TABLE)
      state.SkipWithError("insert failed");
    // Reset after open and insert, so only the first-access scan's host opens are counted.
    hostOpens = 0;
    if (!table->getAccess(true) || table->getNbrRecords() != slots) state.SkipWithError("scan failed");
  }
  // Example: 5 host opens give 5 * 1000 / 100000 = 0.05.
  state.counters["host_opens_per_1000"] = hostOpens * 1000.0 / slots;
}
BENCHMARK(BM_FirstAccessScan)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GetRecordCacheMisses(benchmark::State& state) {
  char record[recordLen];
  for (auto _ : state) {
    hostOpens = 0;
    for (std::uint32_t i = 0; i < slots; ++i) {
      if (!table->getRecord(i, record)) state.SkipWithError("read failed");
    }
  }
  state.counters["host_opens_per_1000"] = hostOpens * 1000.0 / slots;
  // Reports how many reads the table's cache served from disk.
  state.counters["from_disk"] = table->getCacheUsage().get_from_disk;
}
BENCHMARK(BM_GetRecordCacheMisses)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StoreAndFlush(benchmark::State& state) {
  char record[recordLen] = {};
  for (auto _ : state) {
    hostOpens = 0;
    for (std::uint32_t i = 0; i < slots; ++i) {
      // The same id as in writeTableFile, but copied in host byte order rather than big-endian.
      T_RecordId id = 0x04000000u | (i & 0xFFFF) | ((i >> 16) & 3) << 29;
      std::memcpy(record, &id, 4);
      std::memcpy(record + 4, &i, 4);
      if (!table->putRecord(i, record)) state.SkipWithError("store failed");
    }
    // The flush is inside the timed loop, so its cost is part of the result.
    engine->getCache()->moveToDisk(C_FREE_TABLE);
  }
  state.counters["host_opens_per_1000"] = hostOpens * 1000.0 / slots;
}
BENCHMARK(BM_StoreAndFlush)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() {
  if (MigrRootStart() != 0) std::exit(2);
  // Called before the host file calls that follow.
  pmd_mode_disable();
  // mkdtemp replaces the six X's in place, so the name must be a writable array.
  char dir[] = "/tmp/keldo_dmbenchXXXXXX";
  if (mkdtemp(dir) == nullptr) std::exit(2);
  container = dir;
  startEngine();
  writeTableFile();
  benchmark::Initialize(&argcount, argarray);
  benchmark::RunSpecifiedBenchmarks();
  // The directory goes before exit(0), which keeps root from returning.
  std::filesystem::remove_all(container);
  std::exit(0);
}
