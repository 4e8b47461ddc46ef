// "fs_0": the debug command set of the file-system diagnostics.
#include <cstring>

#include "nodefs/FsDiag.h"
#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"

namespace {

void runIozone(char* line, int* index) {
  char a0[] = "0";
  char a1[] = "20";
  char a2[] = "0";
  char a3[] = "0";
  char* argv[] = {a0, a1, a2, a3};
  main_iozone(line, index, 2, argv);
}

void runStress(char* line, int* index) { main_fs_stress(line, index); }
void runRandom(char* line, int* index) { main_fs_random(line, index); }

struct Diagnostic {
  const char* word;
  void (*run)(char* line, int* index);
  const char* description;
};

const Diagnostic diagnostics[] = {
    {"fs_stress", runStress, "file system stress test"},
    {"fs_sst", main_fs_sst, "system test of the flat file functions"},
    {"fs_reset1_begin", FSwrite_test2, "reset test1 begin"},
    {"fs_reset1_end", FSwrite_test3, "reset test1 end"},
    {"fs_random", runRandom, "do some random actions"},
    {"fs_sstpp", main_fs_sstpp, "system test of the file classes"},
    {"iostone", main_iostone, "benchmark with iostone"},
    {"iozone", runIozone, "benchmark with iozone"},
};

const Diagnostic* diagnosticNamed(const char* word) {
  for (const Diagnostic& d : diagnostics)
    if (std::strcmp(word, d.word) == 0) return &d;
  return nullptr;
}

}  // namespace

std::uint32_t fs_test_init() { return dbg_link("fs_0", disktests_trb_help, disktests_trb); }

bool disktests_trb_knows(const char* word) { return diagnosticNamed(word) != nullptr; }

std::uint32_t disktests_trb(char* line, int* index, char* word) {
  if (const Diagnostic* d = diagnosticNamed(word)) {
    d->run(line, index);
    return 1;
  }
  dbg_printf("unknown command\r\n");
  return 0;
}

void disktests_trb_help() {
  dbg_printf("\r\n*** FS TESTS ***\r\n");
  dbg_printf("On boards with a flash disk, first change into \"root\", \"package\" or \"packageU\", "
             "then enter a test name.\r\n");
  for (const Diagnostic& d : diagnostics) dbg_printf("%-18s: %s\r\n", d.word, d.description);
}
