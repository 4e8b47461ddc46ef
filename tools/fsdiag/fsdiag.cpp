// Test program: one file-system diagnostic of the "fs_0" set inside the node.
//   fsdiag [-kib N] [-checks K] DIR WORD
// The platform starts as the tool's does (executive, XAPI, memory, file
// layer, debug dispatcher); in the root task DIR becomes the working
// directory and the node root, the "fs_0" set is registered and WORD runs
// through it. Extra words: "help" (the set's help), "random1" (one cycle of
// the random-operation test), "cache" (the cache check, on a "writeTest" of
// 512,000 bytes that is made first when DIR holds none that large).
//   -kib N     the file system holds N KiB: statfs answers N blocks of 1024
//              bytes less the KiB of the files under DIR; a write past N KiB
//              answers -28
//   -checks K  the consistency check fails (-1) from its (K+1)th call on
// Every file the diagnostics open or create by a name is opened without
// following a link at that name (the names are their own), except the
// regular-only opens, which say themselves whether they follow one ("seed"
// does). A file call counts as progress for the executive, so a cycle that
// runs for ever is never taken for a stuck one, and is the run's stop point.
// SIGINT, SIGTERM, SIGHUP and SIGQUIT, taken before the program's static
// objects are made (the board's start takes them, platform/common/run_stop.h),
// end the run there: "pid"
// and the zone file removed, the files made kept, so that "random1"
// continues on its tree. A failed check of a file-system test ends so too,
// but names the file call the host refused right before it (its file and the
// host's reason) and removes what the test made (the random test's tree
// aside).
// Exits 0 when the word returns, no consistency check found an error and
// "pid", where the word writes it, was not failed by the host; usageText
// gives the other statuses. A write of the report that fails ends
// the run at its next file call as a stop signal does, with status 4 and the
// reason on standard error. Every end, a failed check's included,
// removes the reset-safe zone's file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "exec/exec_port.h"
#include "migrator/MigrOutput.h"
#include "migrator/MigrStart.h"
#include "nodefs/FsDiag.h"
#include "platform/common/dbg_output.h"
#include "platform/fsapi/File.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_owned.h"
#include "platform/fshost/fs_path.h"
#include "platform/fshost/fs_pid.h"
#include "platform/common/run_key.h"
#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"
#include "platform/fshost/fs_assert.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_walk.h"
#include "platform/log/MigrSweeper.h"
#include "platform/trace/dbg_dispatch.h"
#include "platform/zonefile/zone_file.h"

namespace {

// "random1" without -kib: a file system that fits any test machine's space.
constexpr long RANDOM_DEFAULT_KIB = 8192;
constexpr long MAX_KIB = 65535;  // the node's 16-bit block counts
constexpr int ASSERT_STATUS = 134;  // as the node's abort gave
constexpr int FAILED_STATUS = 1;  // the word or a check failed, no tree to continue, no cache source
constexpr int OUTPUT_STATUS = 4;  // the report could not be written: no verdict stands
// The cache check reads 50 rounds of 20 reads of 512 bytes from "writeTest".
constexpr std::size_t CACHE_SOURCE_BYTES = 50 * 20 * 512;

const char usageText[] =
    "usage: fsdiag [-kib N] [-checks K] DIR WORD\n"
    "  WORD      a command of the \"fs_0\" set (fs_stress, fs_sst, fs_sstpp, fs_reset1_begin,\n"
    "            fs_reset1_end, fs_random, iostone, iozone), help, random1 or cache\n"
    "  -kib N    the file system holds N KiB (at most 65535); random1 without -kib: 8192\n"
    "  -checks K the consistency check fails from its (K+1)th call on; random1 without\n"
    "            -checks: it fails after the first write refused for lack of space, so the\n"
    "            cycle ends with \"Error after N iterations\" and status 1\n"
    "  cache     makes DIR/writeTest (512,000 bytes) first unless DIR holds one that large\n"
    "status: 0 the word returned, passed by its own result, and every consistency\n"
    "        check passed; 1 the word's own result is a failure it printed (iozone's\n"
    "        \"Error writing block N\", iostone's, fs_stress's), a check found an error\n"
    "        (random1: \"Error before starting\", \"Error after N iterations\", which\n"
    "        ends every cycle), random1 cannot continue the tree of disktest.opt, cache\n"
    "        could not make writeTest, or the host failed the write of pid; 2 usage;\n"
    "        3 start-up failure or a report that ended the run; 4 the report could\n"
    "        not be written whole (a full disk, a reader that went away), the reason\n"
    "        on standard error; 134 a failed check of the file-system tests (the\n"
    "        file the host refused right before it and the reason on standard error;\n"
    "        pid, the zone file and what the test made removed); 128+N signal N\n"
    "        (SIGHUP, SIGINT, SIGQUIT, SIGTERM): pid (while it is the file written)\n"
    "        and the zone file removed, the files made kept\n";

long kib_g = -1;
long checks_g = -1;
long checksSeen_g = 0;
bool failOnFull_g = false;
bool ranOutOfSpace_g = false;
bool checkFailed_g = false;
std::string dir_g;
std::string word_g;
void (*realCall_g)(int, t_args*) = nullptr;
// The name each descriptor of the diagnostics was opened by; and the last of
// their file calls, where the host refused it: its file and the host's code
// (0 once a later call went through). A check that fails right after it
// names them (assertionEnd).
std::map<int, std::string> opened_g;
std::string refusedName_g;
int refusedCode_g = 0;
// The names the diagnostic made where nothing stood, in the order made, each
// as it made it: a failed check's end removes what of them still stands so
// (assertionEnd). The random test's tree is none of them: its next cycle
// continues it.
struct Made {
  std::string path;  // the node path the diagnostic gave
  FsMadeId id;
  bool directory;
};
std::vector<Made> made_g;

[[noreturn]] void usage() {
  std_err_printf("%s", usageText);
  std::exit(2);
}

// The one clean-up of every end: normal, a failed check, a report that ends
// the run (the exit sweeper) and a stuck executive (a report too). A zone
// file the host would not remove, even once more, is named and fails a run
// that would have ended 0 (std_err_left_status).
void removeZone() {
  if (const int error = zone_file_remove()) std_err_left("fsdiag", prozone_file_name(), std::strerror(error));
}

// The report is the diagnostic's product: one not written whole gives no
// verdict, and ends as a failed check does ("pid" removed), at whichever
// write it failed.
[[noreturn]] void finish(int status) {
  const bool written = std_out_close("fsdiag", StdStreams::output);
  if (!written) unlink_pid();
  removeZone();
  std::_Exit(std_err_left_status(written ? status : OUTPUT_STATUS));
}

// A failed diagnostic leaves no test file of its own behind: what it made is
// removed, the last made first (a directory's files before it), each only
// while it is what the diagnostic made; what stood before it stays.
void removeMade() {
  for (auto made = made_g.rbegin(); made != made_g.rend(); ++made)
    // One the diagnostic removed itself, or another file put there since, is no file left behind.
    static_cast<void>(fsRemoveIfSame(made->path.c_str(), made->id, made->directory));
}

// The node's assertion text stands as it is; the call the host refused
// right before it follows, as a failed call's file and reason follow a
// diagnostic's report of it.
[[noreturn]] void assertionEnd() {
  if (refusedCode_g != 0) std_err_printf("%s\n", fsNamedErrorText(refusedName_g, refusedCode_g).c_str());
  removeMade();
  finish(ASSERT_STATUS);
}

// A stop signal ends the run at its next stop point, in DIR, and so does a
// write of the report that failed (finish says why).
[[noreturn]] void endBySignal(int sig) {
  const int status = sig != RUN_STOP_STREAM_FAILED ? run_stop_tool_end("fsdiag", sig) : OUTPUT_STATUS;
  unlink_pid();
  finish(status);
}

// From here on a stop signal ends the run; one that came earlier ends it now.
void takeStops() {
  run_stop_set_handler(endBySignal);
  std_out_on_failure(run_stop_stream_failed);
  run_stop_point();
}

// Bytes and whole KiB of the regular files below path, walked as the file
// API walks every tree (links not followed): 0, or the file API's code of a
// directory it could not read, whose files would otherwise go uncounted.
int usedBelow(const std::string& path, unsigned long long& bytes, unsigned long long& kib) {
  FsDirRef top;
  if (const int rc = FsDir::open(path, top)) return fsNodeCode(rc);
  // Sizes are looked at through the walk's own descriptors: nothing of it is held for the call it serves.
  FsTreeWalk walk(top, path, FsTreeWalk::Root::followedUnheld);
  while (walk.next()) {
    struct stat st;
    if (walk.event() != FsTreeWalk::Event::entry || walk.kind() != FsKind::regular) continue;
    if (::fstatat(walk.dir()->fd(), std::string(walk.name()).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fsNodeCode(-errno);
    const unsigned long long size = S_ISREG(st.st_mode) ? static_cast<unsigned long long>(st.st_size) : 0;
    bytes += size;
    kib += (size + 1023) / 1024;
  }
  return walk.error();
}

bool checkFails() {
  if (checks_g >= 0) return ++checksSeen_g > checks_g;
  return failOnFull_g && ranOutOfSpace_g;
}

// An open or a creation by a name the diagnostics chose: never through a
// link there.
void openOwnName(int& opcode, t_args* args) {
  if (opcode == FS_OP_CREATE) {
    opcode = FS_OP_OPEN;
    args->options = FS_O_WRONLY | FS_O_CREAT;
  }
  if (opcode == FS_OP_OPEN && (args->options & FS_O_REGULAR) == 0) args->options |= FS_O_NOFOLLOW;
}

// The file a call acts on, by its path or by the name its descriptor was
// opened by: false for the calls no check of a diagnostic stands on (the
// consistency check, the report, a listing's end, the file system's own
// steps).
bool fileOfCall(int opcode, const t_args& args, std::string& name) {
  switch (opcode) {
    case FS_OP_OPEN:
    case FS_OP_MKDIR:
    case FS_OP_RMDIR:
    case FS_OP_UNLINK:
    case FS_OP_LINK:
    case FS_OP_STAT:
    case FS_OP_CHDIR:
    case FS_OP_OPENDIR:
      name = args.path != nullptr ? args.path : "";
      return true;
    case FS_OP_READ:
    case FS_OP_WRITE:
    case FS_OP_CLOSE:
    case FS_OP_FSTAT:
    case FS_OP_LSEEK: {
      const auto known = opened_g.find(args.fd);
      if (args.fd == STDOUT || known == opened_g.end()) return false;
      name = known->second;
      return true;
    }
    default:
      return false;
  }
}

// Keeps what a call that went through the file system's handlers answered:
// the names of the descriptors, the host's refusal of the last file call.
void noteCall(int opcode, const t_args& args) {
  std::string name;
  if (!fileOfCall(opcode, args, name)) return;
  if (opcode == FS_OP_OPEN && args.rc >= 0) opened_g[args.rc] = name;
  if (opcode == FS_OP_CLOSE) opened_g.erase(args.fd);
  // A read or a write answers the host's -1; the file API keeps its reason.
  const bool io = opcode == FS_OP_READ || opcode == FS_OP_WRITE;
  refusedCode_g = args.rc >= 0 ? 0 : io && args.rc == -1 ? fsIoFailure(args.rc) : args.rc;
  refusedName_g = refusedCode_g != 0 ? name : std::string();
}

// Whether the call is to make a name (a directory, a file opened to be
// created) where nothing stands now: one the diagnostic's failure removes.
bool makesName(int opcode, const t_args& args) {
  const bool making = opcode == FS_OP_MKDIR || (opcode == FS_OP_OPEN && (args.options & FS_O_CREAT) != 0);
  const bool randomTree = word_g == "random1" || word_g == "fs_random";
  FsMadeId there;
  return making && !randomTree && args.path != nullptr && fsNodeMadeId(args.path, there) == FS_ENOENT;
}

void noteMade(int opcode, const t_args& args) {
  FsMadeId made;
  if (fsNodeMadeId(args.path, made) == 1) made_g.push_back({args.path, made, opcode == FS_OP_MKDIR});
}

// A write past the size -kib gives: FS_ENOSPC; 0 for any other call.
int refusedForSize(int opcode, const t_args& args) {
  unsigned long long bytes = 0;
  unsigned long long kib = 0;
  if (kib_g < 0 || opcode != FS_OP_WRITE || args.fd == STDOUT || args.nbytes <= 0) return 0;
  // A tree whose use cannot be told takes no more bytes: the write fails as the look did.
  if (const int rc = usedBelow(dir_g, bytes, kib)) return rc;
  if (bytes + static_cast<unsigned long long>(args.nbytes) <= static_cast<unsigned long long>(kib_g) * 1024) return 0;
  ranOutOfSpace_g = true;
  return FS_ENOSPC;
}

void limitedCall(int opcode, t_args* args) {
  unsigned long long bytes = 0;
  unsigned long long kib = 0;
  run_stop_point();
  exec_note_progress();
  openOwnName(opcode, args);
  if (opcode == FS_OP_CHECK && checkFails()) {
    args->rc = -1;
    checkFailed_g = true;
    return;
  }
  if (const int refused = refusedForSize(opcode, *args)) {
    args->rc = refused;
    noteCall(opcode, *args);
    return;
  }
  const bool making = makesName(opcode, *args);
  realCall_g(opcode, args);
  if (making && args->rc >= 0) noteMade(opcode, *args);
  noteCall(opcode, *args);
  if (opcode == FS_OP_CHECK && args->rc != 1) checkFailed_g = true;
  if (opcode == FS_OP_WRITE && args->rc == FS_ENOSPC) ranOutOfSpace_g = true;
  if (kib_g >= 0 && (opcode == FS_OP_STATFS || opcode == FS_OP_FSTATFS) && args->rc == 1 && args->statfsBuf) {
    if (const int rc = usedBelow(dir_g, bytes, kib)) {
      args->rc = rc;
      return;
    }
    t_statfs& st = *args->statfsBuf;
    st.fs_bsize = 1024;
    st.fs_blocks = static_cast<std::uint16_t>(kib_g);
    st.fs_bfree = static_cast<std::uint16_t>(kib >= static_cast<unsigned long long>(kib_g) ? 0 : kib_g - kib);
    st.fs_brecv = 0;
  }
}

// "writeTest" for the cache check: one it can read 512,000 bytes from.
bool makeCacheSource() {
  const char name[] = "writeTest";
  t_stat st;
  const int looked = fsLstat(name, &st);
  if (looked == 1 && (st.st_mode & FS_S_IFMT) == FS_S_IFREG && st.st_size >= 0 &&
      static_cast<std::size_t>(st.st_size) >= CACHE_SOURCE_BYTES)
    return true;
  // The program's own name: a link there is someone else's, never written through. A look the host
  // refused says nothing of what stands there: nothing is written over it, the look's reason is said.
  const int fd = looked == 1 || fsSaysAbsent(looked) ? fsOpenRegular(name, FS_O_WRONLY | FS_O_CREAT, false) : looked;
  // The failing call's code: a short write's count says "short write".
  int failure = fd;
  bool written = fd >= 0;
  char block[512];
  for (std::size_t k = 0; k < sizeof block; ++k) block[k] = static_cast<char>(k);
  for (std::size_t done = 0; written && done < CACHE_SOURCE_BYTES; done += sizeof block) {
    const int n = FSwrite(fd, block, static_cast<int>(sizeof block));
    written = n == static_cast<int>(sizeof block);
    if (!written) failure = n < 0 ? fsIoFailure(n) : n;
  }
  if (fd >= 0) {
    const int closed = FSclose(fd);
    if (closed != 1 && written) failure = closed < 0 ? closed : FS_FAILURE;
    written = written && closed == 1;
  }
  if (written) return true;
  const std::string path = dir_g + "/" + name;
  std_err_printf("fsdiag: cannot make %s\n", fsNamedErrorText(path, failure).c_str());
  // A test file cut short is no file of the user's: a failed diagnostic leaves none behind.
  if (const int removed = fd >= 0 ? FSunlink(name) : 1; removed != 1)
    std_err_printf("fsdiag: cannot remove %s\n", fsNamedErrorText(path, removed).c_str());
  return false;
}

// The state file of an earlier cycle: absent, or a regular file the cycle
// reads and continues (a link or another kind is refused with the reason).
bool treeContinues() {
  const char name[] = "disktest.opt";
  t_stat st;
  const int looked = fsLstat(name, &st);
  if (looked == FS_ENOENT || (looked == 1 && (st.st_mode & FS_S_IFMT) == FS_S_IFREG)) return true;
  // A look the host refused says nothing of an earlier cycle's tree: not taken for its absence.
  const std::string reason = looked == 1 ? "not a regular file" : fsErrorText(looked);
  std_err_printf("fsdiag: cannot continue the tree of %s/%s: %s\n", dir_g.c_str(), name, reason.c_str());
  return false;
}

int runWord() {
  char line[256];
  std::snprintf(line, sizeof line, "%s", word_g.c_str());
  int index = 1;
  if (word_g == "help") {
    disktests_trb_help();
  } else if (word_g == "random1") {
    if (!treeContinues()) return FAILED_STATUS;
    fs_random_func();
  } else if (word_g == "cache") {
    if (!makeCacheSource()) return FAILED_STATUS;
    FScache_test();
  } else if (disktests_run(line, &index, line) != 0) {
    // The word's own result: a failure it printed (iozone's "Error writing
    // block", a stress test's code) is no success, whatever the checks said.
    return FAILED_STATUS;
  }
  // A word that printed a check's error and returned did not pass: random1's
  // cycle ends only so (out of space, or forced by -checks). Nor did one
  // whose "pid" the host would not write: "Cannot write pid" said why.
  return checkFailed_g || pid_write_failed() ? FAILED_STATUS : 0;
}

// As the node's start-up does before any set registers its commands.
void startDebugDispatcher() {
  MigrStartDebugOutput(false);
  dbg_set_vprintf(nullptr);
}

}  // namespace

void root() {
  MigrSweeper::instance()->registerCleanupRoutine(removeZone);
  fsSetAssertEnd(assertionEnd);
  if (MigrRootStart() != 0) {
    std_err_printf("fsdiag: the root task's start-up failed\n");
    finish(3);
  }
  startDebugDispatcher();
  if (::chdir(dir_g.c_str()) != 0) {
    std_err_printf("%s: %s\n", dir_g.c_str(), std::strerror(errno));
    finish(2);
  }
  if (const int rc = fsSetNodeRoot(dir_g.c_str())) {
    std_err_printf("fsdiag: %s: %s\n", dir_g.c_str(), std::strerror(-rc));
    finish(2);
  }
  takeStops();
  realCall_g = fsAccess_table->call;
  fsAccess_table->call = limitedCall;
  fs_test_init();
  finish(runWord());
}

int main(int argc, char** argv) {
  int at = 1;
  for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
    char* end = nullptr;
    long value = std::strtol(argv[at + 1], &end, 10);
    if (*end || value < 0) usage();
    if (std::strcmp(argv[at], "-kib") == 0 && value <= MAX_KIB)
      kib_g = value;
    else if (std::strcmp(argv[at], "-checks") == 0)
      checks_g = value;
    else
      usage();
  }
  if (at + 2 != argc) usage();
  char resolved[PATH_MAX];
  if (!::realpath(argv[at], resolved)) {
    std_err_printf("%s: %s\n", argv[at], std::strerror(errno));
    return 2;
  }
  dir_g = resolved;
  word_g = argv[at + 1];
  const bool ownWord = word_g == "help" || word_g == "random1" || word_g == "cache";
  if (!ownWord && !disktests_trb_knows(word_g.c_str())) usage();
  if (word_g == "random1" && kib_g < 0) kib_g = RANDOM_DEFAULT_KIB;
  failOnFull_g = word_g == "random1" && checks_g < 0;
  MigrStartNode(argc, argv);
}
