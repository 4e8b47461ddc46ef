// Stand-ins for the parts of a run that are not built yet: the run control,
// the migrator's database objects, and the debug mode. Each ends the tool
// with a non-recoverable report, so no run ever claims success.
#include "migrator/MigrControl.h"
#include "migrator/MigrDatabaseItf.h"
#include "migrator/MigrErrors.h"
#include "migrator/MigrTrcDbg.h"

namespace {

const char* const runControlMissing = "Run control not built yet";
const char* const debugModeMissing = "Debug mode not built yet";
constexpr int notMigrated = 3;

}  // namespace

void MigrControl::configure(const std::string& /*cfgFile*/, const std::string& /*inputFile*/,
                            const std::string& /*fromVersion*/, const std::string& /*toVersion*/,
                            const std::string& /*databaseName*/, int /*capFlag*/, bool /*nceFlag*/) {
  migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, runControlMissing);
}

int MigrControl::initMigration(const std::string& /*outputFile*/) {
  migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, runControlMissing);
  return notMigrated;
}

#ifndef KELDO_HAVE_D_DATABASE
namespace {

class DatabasesMissing : public MigrDatabaseFactory {
 public:
  MigrDatabaseItf* newDatabase() override {
    migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, runControlMissing);
    return nullptr;
  }
  void setDatabaseVersion(const std::string&, const std::string&, const std::string&) override {
    migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, runControlMissing);
  }
  void getDatabaseVersion(const std::string&, std::string&, std::string&) override {
    migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, runControlMissing);
  }
};

}  // namespace

MigrDatabaseFactory* MigrDatabaseFactory::instance() {
  static DatabasesMissing databases;
  return &databases;
}
#endif

MigrTrcDbg::MigrTrcDbg(const std::string& runKey) : baseDir_m("baseDir_" + runKey) {}

MigrTrcDbg::~MigrTrcDbg() = default;

void MigrTrcDbg::configure(const std::string& /*inputFile*/, const std::string& outputFile) {
  outputFile_m = outputFile;
  migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, debugModeMissing);
}

void MigrTrcDbg::executeTrcDbgCmds() { migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, debugModeMissing); }
