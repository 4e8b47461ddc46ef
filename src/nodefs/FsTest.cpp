// "fs_0": the debug command set of the file-system diagnostics.
#include <cstring>

#include "nodefs/FsDiag.h"
#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"

namespace {

// Each diagnostic with its own result: 0 passed, else a failure it printed.
// The system checks answer 0 when they return: a failed expectation of
// theirs ends the process.
int runIozone(char* line, int* index) {
  char a0[] = "0";
  char a1[] = "20";
  char a2[] = "0";
  char a3[] = "0";
  char* argv[] = {a0, a1, a2, a3};
  return main_iozone(line, index, 2, argv);
}

int runRandom(char* line, int* index) { main_fs_random(line, index); }
int runSst(char* line, int* index) { return main_fs_sst(line, index), 0; }
int runSstpp(char* line, int* index) { return main_fs_sstpp(line, index), 0; }
int runResetBegin(char* line, int* index) { return FSwrite_test2(line, index), 0; }
int runResetEnd(char* line, int* index) { return FSwrite_test3(line, index), 0; }

struct Diagnostic {
  const char* word;
  int (*run)(char* line, int* index);
  const char* description;
};

const Diagnostic diagnostics[] = {
    {"fs_stress", main_fs_stress, "file system stress test"},
    {"fs_sst", runSst, "system test of the flat file functions"},
    {"fs_reset1_begin", runResetBegin, "reset test1 begin"},
    {"fs_reset1_end", runResetEnd, "reset test1 end"},
    {"fs_random", runRandom, "do some random actions"},
    {"fs_sstpp", runSstpp, "system test of the file classes"},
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

int disktests_run(char* line, int* index, const char* word) {
  if (const Diagnostic* d = diagnosticNamed(word)) return d->run(line, index);
  dbg_printf("unknown command\r\n");
  return -1;
}

// The command set answers whether the word named a diagnostic, not how it went.
std::uint32_t disktests_trb(char* line, int* index, char* word) { return disktests_run(line, index, word) < 0 ? 0 : 1; }

void disktests_trb_help() {
  dbg_printf("\r\n*** FS TESTS ***\r\n");
  dbg_printf("On boards with a flash disk, first change into \"root\", \"package\" or \"packageU\", "
             "then enter a test name.\r\n");
  for (const Diagnostic& d : diagnostics) dbg_printf("%-18s: %s\r\n", d.word, d.description);
}
