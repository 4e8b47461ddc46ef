// testdom_dump DIR: prints b and s of every "TESTTBL" record of the container
// DIR, one "b=<b> s=<s>" line per record, after starting the node as the
// tool does. Exit 0, or 1 when the container has no such table. A stop
// signal ends it after the dump as keldo ends (status 3).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "datamngt/api/Extent.h"
#include "migrator/MigrCleanUp.h"
#include "migrator/MigrDatabase.h"
#include "migrator/MigrOutput.h"
#include "migrator/MigrStart.h"
#include "platform/common/run_stop.h"
#include "platform/common/trc_printer.h"
#include "platform/trace/dbg_dispatch.h"
#include "unit/datamngt/db_test_records.h"

namespace {

constexpr unsigned debugHookSlots = 10;

int dump(const std::string& container) {
  MigrDatabase database;
  database.openDB(container, MigrDatabaseItf::readOnly);
  d_Extent<dbt::TestTbl> table(database.getDB());
  int records = 0;
  for (d_Ref<dbt::TestTbl> r = table.getFirst(); r.isValid(); r = table.getNext(), ++records)
    std::printf("b=%lu s=%.6s\n", static_cast<unsigned long>(r->b_m), r->s_m);
  database.closeDB();
  return records > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: testdom_dump DIR\n");
    return 2;
  }
  MigrStartNode(argc, argv);
}

void root() {
  int status = 3;
  if (MigrRootStart() == 0) {
    trc_init(false);
    OstreamInit();
    dbg_init(debugHookSlots, print_std_out);
    status = dump(argarray[1]);
  }
  run_stop_point();
  std::fflush(stdout);
  cleanUp();
  std::exit(status);
}
