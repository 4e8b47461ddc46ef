// keldo_tar c ARCHIVE DIR [-trc]   packs DIR into ARCHIVE (C_tarCtxt::tarDirect)
// keldo_tar x ARCHIVE DIR [-trc]   unpacks ARCHIVE into DIR (C_untarCtxt::untarDirect)
// Prints "result 0" and exits 0 when the result is 0; else says "keldo_tar:
// result <n>" on standard error, then the writer's or reader's failure
// ("keldo_tar: k.tar: No space left on device"), and exits 1 (2 for a bad
// command line). The line is the program's product: one it could not write (a
// full disk, a reader that went away) ends it with 1, naming why; so does an
// old archive its commit could not remove, even at the end. With -trc
// the module's messages go to "trc.log".
#include <cstdio>
#include <cstring>
#include <string>

#include "migrator/tarCtxt.h"
#include "migrator/tarUntarCtxt.h"
#include "platform/common/std_out.h"
#include "platform/common/trc_printer.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_host.h"

namespace {

bool isWord(const char* arg, const char* word) { return std::strcmp(arg, word) == 0; }

int pack(const char* archive, const char* dir, std::string& failure) {
  C_tarCtxt ctxt(dir);
  const int result = ctxt.tarDirect(archive);
  failure = ctxt.failure();
  return result;
}

int unpack(const char* archive, const char* dir, std::string& failure) {
  C_untarCtxt ctxt(dir);
  const int result = ctxt.untarDirect(archive);
  failure = ctxt.failure();
  return result;
}

// An old archive the commit could not remove at once goes at the end; one
// that stays even then is named, and the run fails.
bool endReplacements() {
  bool gone = true;
  for (const FsLeftover& left : fsEndReplacements()) {
    std::fprintf(stderr, "keldo_tar: could not remove %s: %s\n", left.path().c_str(), std::strerror(-left.failure));
    gone = false;
  }
  return gone;
}

}  // namespace

int main(int argc, char** argv) {
  bool valid = (argc == 4 || (argc == 5 && isWord(argv[4], "-trc"))) && (isWord(argv[1], "c") || isWord(argv[1], "x"));
  if (!valid) {
    std::fprintf(stderr, "usage: keldo_tar c|x ARCHIVE DIR [-trc]\n");
    return 2;
  }
  FSinit();
  if (argc == 5) trc_init(true);
  std_out_ignore_sigpipe();
  std::string failure;
  const int result = isWord(argv[1], "c") ? pack(argv[2], argv[3], failure) : unpack(argv[2], argv[3], failure);
  // A failure of the write is kept for std_out_close, which says it.
  if (result == 0) std_out_printf("result %d\n", result);
  if (result != 0) std::fprintf(stderr, "keldo_tar: result %d\n", result);
  if (result != 0 && !failure.empty()) std::fprintf(stderr, "keldo_tar: %s\n", failure.c_str());
  const bool gone = endReplacements();
  return std_out_close("keldo_tar", StdStreams::output) && result == 0 && gone ? 0 : 1;
}
