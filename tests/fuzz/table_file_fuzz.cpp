// The table-file open and the first scan on any bytes. The input becomes
// "dm/FUZZTBL" of a scratch container; the open checks the header and the
// descriptors, the first access scans every slot, then every used record is
// read. The engine needs the node, so the node starts as the tool starts it
// and libFuzzer runs as the body of "ROOT".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/error/Error.h"
#include "fuzz_support.h"
#include "migrator/MigrCleanUp.h"
#include "migrator/MigrStart.h"
#include "platform/common/run_stop.h"

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*test)(const std::uint8_t*, std::size_t));

namespace {

int argc_g;
char** argv_g;
T_RS_pool_desc pools_g[] = {{3, 400}, {1, 4096}, {1, 9500}, {1, 28000}, {1, 60960}, {1, 150000}};

T_InitValues engineValues(const std::string& container) {
  T_InitValues v{};
  v.MaxNbrTables = 800;
  v.MaxNbrFields = 6000;
  v.MaxNbrRecords = E_DM_MAX_REC_LEGACY_TABLE_ID;
  v.MaxRecordLen = 512;
  v.ResetSafeZoneLen = 500000;
  v.common_rs_pools = pools_g;
  v.nr_common_rs_pools = sizeof pools_g / sizeof pools_g[0];
  v.CacheSize = 5000;
  v.InitCacheAlways = 1;
  v.DiskWriteAccessControlEnabled = 1;
  std::snprintf(v.dataBaseContainerId1, sizeof v.dataBaseContainerId1, "%s", container.c_str());
  std::snprintf(v.dataBaseContainerId2, sizeof v.dataBaseContainerId2, "%s", container.c_str());
  return v;
}

void readAll(CFileTable& table) {
  if (!table.getAccess(true)) return;
  std::vector<char> record(table.getRecordLen() + 1);
  for (std::uint32_t i = 0; i < table.getNextRecIdx(); ++i) {
    // A record the table cannot give ends the scan, as it ends the database's own.
    if (!table.bm_isRecordFree(i) && !table.getRecord(i, record.data())) return;
  }
}

// One engine for the whole run, over the scratch container.
CController* engine() {
  static CController* controller = nullptr;
  if (controller != nullptr) return controller;
  T_InitValues values = engineValues(fz::path("c"));
  controller = new CController;
  dataMgnt_g = controller;
  controller->initEngine(values, true, E_DM_LEGACY_TABLE_ID_FORMAT);
  controller->selectContainer(1, values);
  controller->initCacheMemory(values, controller->initResetSafe(values), false, false);
  return controller;
}

// The node's start took the stop signals ahead of libFuzzer, which leaves a
// handler it finds in place: a stop ends the run between two inputs.
int oneInput(const std::uint8_t* data, std::size_t size) {
  run_stop_point();
  const std::string file = fz::writeFile("c/dm/FUZZTBL", data, size);
  CController* controller = engine();
  CFileTable* table = new CFileTable(controller, true);
  if (table->open(file.c_str()) != CFileTable::openOk) {
    delete table;
    return 0;
  }
  if (controller->getTableContainer().insertElementAt(table, table->getTableId()) == table->getTableId()) {
    readAll(*table);
  } else {
    delete table;
  }
  controller->getTableContainer().eraseAll();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  argc_g = argc;
  argv_g = argv;
  MigrStartNode(argc, argv);
}

// libFuzzer ends the process itself: the zone file goes at exit.
void root() {
  std::atexit(cleanUp);
  if (MigrRootStart() != 0) std::exit(1);
  fz::setUpInNode();
  fz::makeDir("c");
  fz::makeDir("c/dm");
  std::exit(LLVMFuzzerRunDriver(&argc_g, &argv_g, oneInput));
}
