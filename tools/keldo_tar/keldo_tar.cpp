// keldo_tar c ARCHIVE DIR [-trc]   packs DIR into ARCHIVE (C_tarCtxt::tarDirect)
// keldo_tar x ARCHIVE DIR [-trc]   unpacks ARCHIVE into DIR (C_untarCtxt::untarDirect)
// Prints "result 0" and exits 0 when the result is 0; else says "keldo_tar:
// result <n>" on standard error, then the writer's or reader's failure
// ("keldo_tar: k.tar: No space left on device"), and exits 1 (2 for a bad
// command line). The line is the program's product: one it could not write (a
// full disk, a reader that went away) ends it with 1, naming why; so does a
// name of its own that stays (an old archive its commit could not remove,
// even at the end). An unpack that did not end removes the DIR it made, so
// that a failure leaves DIR as it stood. With -trc the module's messages go
// to "trc.log".
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are taken before anything else
// (platform_stop_first; one ignored at the start stays ignored): the packing
// or unpacking under way gives up as at a failed write, what it made goes as
// a failure's does, and the program ends with "keldo_tar: ended by signal N"
// and status 128+N. Once the archive took its name, or the unpack ended, a
// signal changes nothing.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "migrator/tarCtxt.h"
#include "migrator/tarUntarCtxt.h"
#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"
#include "platform/common/trc_printer.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_deltree.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_host.h"

namespace {

constexpr char programName[] = "keldo_tar";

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

// Whether nothing stands at path; a look the host refuses says "something",
// so that nothing there is ever removed on its word.
bool nothingAt(const char* path) {
  struct stat st;
  return ::lstat(path, &st) != 0 && errno == ENOENT;
}

// The DIR an unpack made and did not end goes whole; a part that stays is named.
void removeUnpacked(const char* dir) {
  T_fsTreeFailure failure;
  if (fsDeleteOwnTree(dir, failure) != 0) std_err_left(programName, failure.path, fsErrorText(failure.code));
}

}  // namespace

int main(int argc, char** argv) {
  bool valid = (argc == 4 || (argc == 5 && isWord(argv[4], "-trc"))) && (isWord(argv[1], "c") || isWord(argv[1], "x"));
  if (!valid) {
    std_err_printf("usage: keldo_tar c|x ARCHIVE DIR [-trc]\n");
    return 2;
  }
  FSinit();
  if (argc == 5) trc_init(true);
  const bool packing = isWord(argv[1], "c");
  const bool madeDir = !packing && nothingAt(argv[3]);
  std::string failure;
  const int result = packing ? pack(argv[2], argv[3], failure) : unpack(argv[2], argv[3], failure);
  // The archive is in place, or the unpack ended: a signal from now on changes nothing.
  if (result == 0) run_stop_settle();
  const int stop = run_stop_pending();
  // A failure of the write is kept for std_out_close, which says it.
  if (result == 0) std_out_printf("result %d\n", result);
  if (result != 0 && stop == 0) std_err_printf("keldo_tar: result %d\n", result);
  if (result != 0 && stop == 0 && !failure.empty()) std_err_printf("keldo_tar: %s\n", failure.c_str());
  int status = result == 0 ? 0 : 1;
  if (result != 0 && madeDir) removeUnpacked(argv[3]);
  fsEndReplacementsSaid(programName);
  if (stop != 0) return run_stop_tool_end(programName, stop);
  return std_out_close(programName, StdStreams::output) ? std_err_left_status(status) : 1;
}
