#include "migrator/MigrDatabase.h"

#include <cstring>

#include "migrator/MigrErrors.h"

namespace {

// The engine's reset-safe pools: buffers and their size.
T_RS_pool_desc commonRsPools[] = {{3, 400}, {1, 4096}, {1, 9500}, {1, 28000}, {1, 60960}, {1, 150000}};

struct EngineValue {
  std::uint32_t T_InitValues::*field;
  std::uint32_t value;
};
const EngineValue engineValues[] = {
    {&T_InitValues::MaxNbrTables, 800},     {&T_InitValues::MaxNbrFields, 6000},
    {&T_InitValues::MaxNbrRecords, 105000},  // the database sets its format's limit
    {&T_InitValues::MaxRecordLen, 512},     {&T_InitValues::ResetSafeZoneLen, 500000},
    {&T_InitValues::CacheSize, 5000},
};

void copyPath(char (&out)[DM_MAX_PATH_NAME_LEN + 1], const std::string& container) {
  std::strcpy(out, container.c_str());
}

T_InitValues engineInitValues(const std::string& container) {
  T_InitValues values = defaultInitValues();
  for (const EngineValue& v : engineValues) values.*v.field = v.value;
  values.OnlyResetSafeSupport = 0;
  std::strcpy(values.PathDisk, "/dm/");
  std::strcpy(values.PathProtDisk, "/dmprot/");
  values.ResetSafeZonePtr = nullptr;
  values.common_rs_pools = commonRsPools;
  values.nr_common_rs_pools = static_cast<std::uint16_t>(sizeof commonRsPools / sizeof commonRsPools[0]);
  values.InitCacheAlways = 1;
  values.DiskWriteAccessControlEnabled = 1;
  copyPath(values.dataBaseContainerId1, container);
  copyPath(values.dataBaseContainerId2, container);
  values.statusContainerId1 = asIs;
  values.statusContainerId2 = asIs;
  values.clearResetSafe = 0;
  return values;
}

// The database's values hold paths of at most 100 characters.
bool fitsTheDatabase(const std::string& container) {
  if (container.size() <= DM_MAX_PATH_NAME_LEN) return true;
  migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, ("Container path too long: " + container).c_str());
  return false;
}

class MigrDmDatabases : public MigrDatabaseFactory {
 public:
  MigrDatabaseItf* newDatabase() override { return new MigrDatabase; }
  void setDatabaseVersion(const std::string& container, const std::string& version,
                          const std::string& name) override {
    if (fitsTheDatabase(container)) d_Database::setDatabaseVersion(container.c_str(), version.c_str(), name.c_str());
  }
  void getDatabaseVersion(const std::string& container, std::string& version, std::string& name) override {
    char v[DM_VERSION_LEN + 1] = "";
    char n[DM_VERSION_LEN + 1] = "";
    if (fitsTheDatabase(container)) d_Database::getDatabaseVersion(container.c_str(), v, n);
    version = v;
    name = n;
  }
};

}  // namespace

MigrDatabase::MigrDatabase() : accessRights_m(d_Database::readOnly), open_m(false) {}

MigrDatabase::~MigrDatabase() {
  if (open_m) db_m.close();
}

void MigrDatabase::openDB(const std::string& container, Access access) {
  if (!fitsTheDatabase(container)) return;
  T_InitValues values = engineInitValues(container);
  accessRights_m = static_cast<d_Database::AccessStatus>(access);
  db_m.open("", accessRights_m, &values);
  open_m = true;
}

void MigrDatabase::closeDB() {
  if (accessRights_m == d_Database::readWrite) db_m.flushCache();
  db_m.close();
  open_m = false;
}

MigrDatabaseFactory* MigrDatabaseFactory::instance() {
  static MigrDmDatabases databases;
  return &databases;
}
