// The object database as a migration step uses it, inside the node: one
// table of 64-byte records in a container opened with the migration
// engine's values.
//   100,000 objects made, saved and flushed (read-write);
//   the same objects walked one by one (read-only).
// Each reports the host open calls per 1,000 records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "migrator/MigrStart.h"
#include "open_counter.h"
#include "platform/common/os_calls.h"
#include "platform/fsapi/File.h"

namespace {

constexpr std::uint32_t objects = 100000;


// Identity, 14 longs and the sumcheck: 64 bytes.
class Bench64 : public d_Object {
 public:
  [[nodiscard]] d_ClassDescription getClassDescription(const void* object) const override {
    auto* self = static_cast<Bench64*>(const_cast<void*>(object));
    d_ClassDescription cd(object, "BENCH64", E_DM_DISK, 0);
    static const char* const names[] = {"f0", "f1", "f2", "f3", "f4",  "f5",  "f6",
                                        "f7", "f8", "f9", "f10", "f11", "f12", "f13"};
    for (int i = 0; i < 14; ++i) cd.reg(self->f[i], names[i], false);
    return cd;
  }
  void d_activate() override {}

  d_ULong f[14] = {};
};

T_RS_pool_desc migrationPools[] = {{3, 400}, {1, 4096}, {1, 9500}, {1, 28000}, {1, 60960}, {1, 150000}};
std::string container;

void openBench(d_Database& db, d_Database::AccessStatus access) {
  T_InitValues v{};
  v.MaxNbrTables = 800;
  v.MaxNbrFields = 6000;
  v.MaxNbrRecords = 105000;
  v.MaxRecordLen = 512;
  v.ResetSafeZoneLen = 500000;
  v.common_rs_pools = migrationPools;
  v.nr_common_rs_pools = 6;
  v.CacheSize = 5000;
  v.InitCacheAlways = 1;
  v.DiskWriteAccessControlEnabled = 1;
  dm_copyText(v.dataBaseContainerId1, container.c_str(), DM_MAX_PATH_NAME_LEN);
  dm_copyText(v.dataBaseContainerId2, container.c_str(), DM_MAX_PATH_NAME_LEN);
  db.open("", access, &v);
}

// The objects made and saved in a read-write open; false with the reason set
// on state when one could not be.
bool makeObjects(d_Database* db, benchmark::State& state) {
  d_Extent<Bench64> extent(db);
  for (std::uint32_t i = 0; i < objects; ++i) {
    d_Ref<Bench64> o = extent.newObject();
    if (!o.isValid()) {
      state.SkipWithError("newObject failed");
      return false;
    }
    o->f[0] = i;
    if (!extent.saveObject(o)) {
      state.SkipWithError("saveObject failed");
      return false;
    }
  }
  return true;
}

bool made = false;  // the container holds the objects

void BM_NewSaveFlush(benchmark::State& state) {
  for (auto _ : state) {
    d_Database* db = new d_Database;
    openBench(*db, d_Database::readWrite);
    hostOpens = 0;
    made = makeObjects(db, state);
    db->flushCache();
    state.counters["host_opens_per_1000"] = hostOpens * 1000.0 / objects;
    db->close();
    delete db;
  }
}
BENCHMARK(BM_NewSaveFlush)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IterateReadOnly(benchmark::State& state) {
  for (auto _ : state) {
    if (!made) {
      // Run alone (a filter): the objects are made first, untimed.
      state.PauseTiming();
      d_Database* maker = new d_Database;
      openBench(*maker, d_Database::readWrite);
      made = makeObjects(maker, state);
      maker->flushCache();
      maker->close();
      delete maker;
      state.ResumeTiming();
    }
    d_Database* db = new d_Database;
    openBench(*db, d_Database::readOnly);
    hostOpens = 0;
    std::uint32_t seen = 0;
    {
      d_Extent<Bench64> extent(db);
      for (d_Ref<Bench64> o = extent.getFirst(); o.isValid(); o = extent.getNext()) {
        if (o->f[0] != seen) state.SkipWithError("records out of order");
        ++seen;
      }
    }
    if (seen != objects) state.SkipWithError("records missing");
    state.counters["host_opens"] = static_cast<double>(hostOpens);
    state.counters["host_opens_per_1000"] = hostOpens * 1000.0 / objects;
    db->close();
    delete db;
  }
}
BENCHMARK(BM_IterateReadOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() {
  if (MigrRootStart() != 0) std::exit(2);
  pmd_mode_disable();
  char dir[] = "/tmp/keldo_dmengineXXXXXX";
  if (mkdtemp(dir) == nullptr) std::exit(2);
  container = std::string(dir) + "/c";
  benchmark::Initialize(&argcount, argarray);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(dir);
  std::exit(0);
}
