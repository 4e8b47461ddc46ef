/*
 * Supplies the migration engine's open values and a byte counter for XAPI APPL memory.
 * migrationValues fills a T_InitValues with fixed limits, the "/dm/" and "/dmprot/" paths, the
 * reset-safe pools and the same directory as both containers, and openDb hands them to
 * d_Database::open with an empty name. ApplMemoryCounter puts a CountingAllocator in front of
 * whatever appl_mem_ifc is current and puts the previous interface back when it is destroyed. The
 * running total lives in the file-scope counter_g, so constructing a second counter replaces the
 * one inUse reads.
 */
#include "db_test_database.h"

#include "platform/xapi/xapi_memory.h"

namespace dbt {

namespace {

// The same six pool entries as the engine values in the support file; migrationValues stores a
// pointer to this array, so it has to outlive every open that uses those values.
T_RS_pool_desc migrationPools[] = {{3, 400}, {1, 4096}, {1, 9500}, {1, 28000}, {1, 60960}, {1, 150000}};

// Counts the bytes of every block it hands out and takes back.
class CountingAllocator : public MemMngt::Allocator_ifc {
 public:
  // Every call goes to next, so allocation, sync and printing behave exactly as they would without
  // the counter.
  explicit CountingAllocator(MemMngt::Allocator_ifc* next) : next_m(next) {}
  MemMngt::Status malloc(std::size_t size, void*& buffer, MemMngt::Options options, MemMngt::Time timeout,
                         MemMngt::ProtectionContext* protCtxt) override {
    const MemMngt::Status status = next_m->malloc(size, buffer, options, timeout, protCtxt);
    // Adds the size that next's getSize reports for the new block, which need not be the size that
    // was asked for, so the total matches what free later subtracts.
    if (status == MemMngt::Status_OK) inUse_m += static_cast<long long>(sizeOf(buffer));
    return status;
  }
  MemMngt::Status free(void* buffer, MemMngt::Options options, MemMngt::ProtectionContext* protCtxt) override {
    // The size has to be read before the block is freed, because once next has taken it back it
    // can no longer be asked about it.
    const std::size_t size = sizeOf(buffer);
    const MemMngt::Status status = next_m->free(buffer, options, protCtxt);
    // Subtracts for every block freed successfully through the counter, whoever allocated it, so
    // inUse can drop below zero.
    if (status == MemMngt::Status_OK) inUse_m -= static_cast<long long>(size);
    return status;
  }
  MemMngt::Status sync(void* b, std::size_t s, int& u, MemMngt::Options o) override { return next_m->sync(b, s, u, o); }
  MemMngt::Status getSize(void* b, std::size_t& s, MemMngt::Options o) override { return next_m->getSize(b, s, o); }
  void setDefaultOptions(MemMngt::Options o) override { next_m->setDefaultOptions(o); }
  MemMngt::Options getDefaultOptions() override { return next_m->getDefaultOptions(); }
  void* getRecoverAddress() override { return next_m->getRecoverAddress(); }
  void print(Ostream& stream) const override { next_m->print(stream); }

  MemMngt::Allocator_ifc* next_m;
  long long inUse_m = 0;

 private:
  std::size_t sizeOf(void* buffer) {
    std::size_t size = 0;
    next_m->getSize(buffer, size, 0);
    return size;
  }
};

CountingAllocator* counter_g = nullptr;

}  // namespace

// Differs from the support file's engineValues mainly in MaxNbrRecords (105000), the explicit disk
// paths and the status and reset-safe settings; dm_copyText caps each path and container id at
// DM_MAX_PATH_NAME_LEN.
T_InitValues migrationValues(const std::string& container) {
  T_InitValues v{};
  v.MaxNbrTables = 800;
  v.MaxNbrFields = 6000;
  v.MaxNbrRecords = 105000;
  v.OnlyResetSafeSupport = 0;
  dm_copyText(v.PathDisk, "/dm/", DM_MAX_PATH_NAME_LEN);
  dm_copyText(v.PathProtDisk, "/dmprot/", DM_MAX_PATH_NAME_LEN);
  v.MaxRecordLen = 512;
  v.ResetSafeZonePtr = nullptr;
  v.ResetSafeZoneLen = 500000;
  v.common_rs_pools = migrationPools;
  v.nr_common_rs_pools = sizeof migrationPools / sizeof migrationPools[0];
  v.CacheSize = 5000;
  v.InitCacheAlways = 1;
  v.DiskWriteAccessControlEnabled = 1;
  dm_copyText(v.dataBaseContainerId1, container.c_str(), DM_MAX_PATH_NAME_LEN);
  dm_copyText(v.dataBaseContainerId2, container.c_str(), DM_MAX_PATH_NAME_LEN);
  v.statusContainerId1 = asIs;
  v.statusContainerId2 = asIs;
  v.clearResetSafe = 0;
  return v;
}

void openDb(d_Database& db, const std::string& container, d_Database::AccessStatus access) {
  T_InitValues values = migrationValues(container);
  db.open("", access, &values);
}

ApplMemoryCounter::ApplMemoryCounter() {
  // Wraps the allocator that is current at construction, so only blocks handed out after this
  // point add to the total.
  counter_g = new CountingAllocator(appl_mem_ifc);
  appl_mem_ifc = counter_g;
}

// Blocks handed out through the counter go back through it: it is kept.
ApplMemoryCounter::~ApplMemoryCounter() { appl_mem_ifc = counter_g->next_m; }

// Reads the total through counter_g, which the destructor leaves in place, so the value stays
// readable after the counter is gone.
long long ApplMemoryCounter::inUse() const { return counter_g->inUse_m; }

}  // namespace dbt
