// Loaded into a program under test (LD_PRELOAD): at the Nth call of one kind
// on a name matching a pattern, the process raises a signal itself right
// after the call succeeded, or the call fails with an error without being
// made. So a test reaches a moment of the run that no signal sent from
// outside hits for sure, or a failure that no file system gives at a chosen
// write, and needs neither a tracer nor a clock.
//   KELDO_RAISE       what happens: a signal, as `kill -l` names it (TERM,
//                     HUP, STOP, ...), raised right after the call succeeded;
//                     or an error number's name (ENOSPC, EIO, ...): the call
//                     is not made and fails with that error; or EOF (reads
//                     only): the read is not made and answers 0, the end of
//                     a file that shrank since its size was seen
//   KELDO_RAISE_AT    open   open, openat or openat2 of the name;
//                     unlink unlink, unlinkat or rmdir of the name;
//                     mkdir  mkdir or mkdirat of the name;
//                     fsync  fsync of a descriptor open on the name;
//                     write  write to a descriptor open on the name;
//                     close  close of a descriptor open for writing on
//                            the name (an error is answered after the close
//                            was made, as the host releases the descriptor
//                            whatever it answers: a write it could not
//                            store, told at the close, as a network file
//                            system does);
//                     rename rename, renameat or renameat2 onto the name;
//                     and the reading side:
//                     list   readdir of a listing of the directory named;
//                     read   read, readv, pread or preadv of a descriptor
//                            open on the name;
//                     stat   stat, lstat, fstat, fstatat, statx, statvfs
//                            or fstatvfs of the name (a descriptor's: the
//                            name it is open on);
//                     seek   lseek of a descriptor open on the name;
//                     dup    dup, dup2, dup3 or fcntl F_DUPFD of one
//                     and what a writer sets on a file:
//                     chmod  chmod, fchmod or fchmodat of the name;
//                     chown  fchown or fchownat of the name;
//                     utime  futimens or utimensat of the name
//   KELDO_RAISE_NAME  shell patterns (fnmatch) of the name's last component,
//                     separated by '|': a name matching any of them
//   KELDO_RAISE_NTH   which matching call, from 1 (default 1); "N+" the Nth
//                     and every one after it; "N-M" the Nth to the Mth
//   KELDO_RAISE_AFTER KIND:PATTERNS (optional): calls count only once a call
//                     of that kind on a name matching those patterns
//                     succeeded, e.g. "rename:o.tar" for the writes after the
//                     output archive took its name
//   KELDO_RAISE_OMIT  shell patterns, as KELDO_RAISE_NAME's, of names whose
//                     calls never count (the files a test sends a program's
//                     standard output and error to, say)
//   KELDO_RAISE_DEFAULT "1": right before it raises the signal, puts the
//                     signal's disposition back to the default and unblocks
//                     it in the raising thread, so that the process meets
//                     it as a program that never took its signals would (a
//                     test shows its judge tells such a program apart)
//   KELDO_RAISE_IGNORE "1": right before it raises the signal, has it
//                     ignored, so that the process goes on as a program
//                     that took its signals and never acted on them would
// Only calls that succeed count towards a signal, every call towards an
// error. At the Nth, it says so on standard error ("raise_at_call: SIGTERM at
// open 3 of CD*.txt in process 4711", "raise_at_call: ENOSPC at write 1 of
// run.log in process 4711"), so that a case proves its moment came and knows
// the process. SIGSTOP lets a test act while the process stands still and
// then let it go on (SIGCONT).
// It also makes chosen calls fail with EIO whatever their names, without
// making them:
//   KELDO_FAIL        words KIND or KIND:N, each failing the Nth call of its
//                     kind and every one after (N default 1): fsync-dir (an
//                     fsync of a directory), exchange and noreplace
//                     (renameat2 with RENAME_EXCHANGE, RENAME_NOREPLACE),
//                     rename (rename, renameat, renameat2 without a flag),
//                     link (link, linkat)
// KELDO_RAISE=COUNT acts on no call: it counts the calls of each kind named
// in KELDO_RAISE_COUNT ("KIND,KIND:PATTERNS;KIND:PATTERNS", the patterns as
// KELDO_RAISE_NAME's, KELDO_RAISE_OMIT minded) into the file
// KELDO_RAISE_COUNTS names, one line "KIND N" a kind and group, N kept up to
// date however the process ends: so a table knows how many calls a clean
// run makes before it fails each. With KELDO_RAISE_MARK (KIND:PATTERNS) it
// also tells the order of the calls: at each call of that kind on such a
// name, the counts of the first group so far (the call itself not yet
// among them) are copied to lines "decided:KIND N", so that they hold those
// of the last such call: a table knows which calls came before the one that
// gave a program's output its name. With KELDO_RAISE_COUNT_SUCCEEDED=1 it
// counts only the calls that succeeded, as a signal's count does.
// Otherwise the calls themselves are the C library's: writes that standard
// I/O makes inside it are not seen.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

int signalNamed(const char* name) {
  if (std::strncmp(name, "SIG", 3) == 0) name += 3;
  for (int sig = 1; sig < NSIG; ++sig) {
    const char* abbrev = ::sigabbrev_np(sig);
    if (abbrev != nullptr && std::strcmp(abbrev, name) == 0) return sig;
  }
  return 0;
}

int errorNamed(const char* name) {
  constexpr int lastErrno = 4095;
  for (int err = 1; err <= lastErrno; ++err) {
    const char* abbrev = ::strerrorname_np(err);
    if (abbrev != nullptr && std::strcmp(abbrev, name) == 0) return err;
  }
  return 0;
}

const char* envOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

const char* lastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Whether the path's last component matches one of the '|'-separated patterns.
bool matches(const std::string& patterns, const char* path) {
  const char* name = lastComponent(path);
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = patterns.find('|', start);
    if (::fnmatch(patterns.substr(start, bar - start).c_str(), name, 0) == 0) return true;
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

// The calls a counting run counts: kinds, the patterns of their names, and
// how many came.
struct Tally {
  std::string kinds;  // ",KIND,KIND,"
  std::string names;
  unsigned long calls[16] = {};
  long at[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // where each count stands
  long decidedAt[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // and its copy at the mark
};
constexpr std::size_t tallyGroups = 8;
constexpr const char* countedKinds[] = {"open", "unlink", "mkdir", "fsync", "write", "close", "rename", "list",
                                        "read", "stat", "seek", "dup", "chmod", "chown", "utime"};

// What the environment asks, read once.
struct Plan {
  std::string at;        // the kind of call acted on, "" for none
  std::string names;     // its patterns
  int sig = 0;           // the signal raised after it, or
  int err = 0;           // the error it fails with instead, or
  bool eof = false;      // a read answers the end of its file instead
  const char* what = "";  // KELDO_RAISE as given
  unsigned nth = 1;
  bool onwards = false;  // the Nth and every later one
  unsigned last = 0;     // or up to this one
  std::string afterAt;   // the call that arms the count, "" when none does
  std::string afterNames;
  std::string omit;      // names never counted
  bool asDefault = false;  // KELDO_RAISE_DEFAULT=1: the signal met with its default action
  bool asIgnored = false;  // KELDO_RAISE_IGNORE=1: the signal ignored
  bool counting = false;  // KELDO_RAISE=COUNT: the tallies, nothing acted on
  bool countSucceeded = false;  // KELDO_RAISE_COUNT_SUCCEEDED=1: only the calls that succeeded
  Tally tally[tallyGroups];
  std::size_t tallies = 0;
  std::string markAt;     // KELDO_RAISE_MARK's kind, "" for none
  std::string markNames;  // and its patterns
};

// "KIND,KIND:PATTERNS;..." into the plan's tallies.
void readTallies(Plan& plan, const std::string& groups) {
  std::size_t start = 0;
  while (start < groups.size() && plan.tallies < tallyGroups) {
    std::size_t end = groups.find(';', start);
    if (end == std::string::npos) end = groups.size();
    const std::string group = groups.substr(start, end - start);
    const std::size_t colon = group.find(':');
    if (colon != std::string::npos) {
      Tally& tally = plan.tally[plan.tallies++];
      tally.kinds = "," + group.substr(0, colon) + ",";
      tally.names = group.substr(colon + 1);
    }
    start = end + 1;
  }
}

Plan readPlan() {
  Plan plan;
  plan.omit = envOr("KELDO_RAISE_OMIT", "");
  const char* what = std::getenv("KELDO_RAISE");
  if (what != nullptr && std::strcmp(what, "COUNT") == 0) {
    plan.counting = true;
    plan.countSucceeded = std::strcmp(envOr("KELDO_RAISE_COUNT_SUCCEEDED", ""), "1") == 0;
    readTallies(plan, envOr("KELDO_RAISE_COUNT", ""));
    const std::string mark = envOr("KELDO_RAISE_MARK", "");
    const std::size_t colon = mark.find(':');
    if (colon != std::string::npos) {
      plan.markAt = mark.substr(0, colon);
      plan.markNames = mark.substr(colon + 1);
    }
    return plan;
  }
  const char* at = std::getenv("KELDO_RAISE_AT");
  const char* names = std::getenv("KELDO_RAISE_NAME");
  if (what == nullptr || at == nullptr || names == nullptr) return plan;
  plan.what = what;
  plan.sig = signalNamed(what);
  plan.err = plan.sig == 0 ? errorNamed(what) : 0;
  plan.eof = std::strcmp(what, "EOF") == 0;
  plan.asDefault = std::strcmp(envOr("KELDO_RAISE_DEFAULT", ""), "1") == 0;
  plan.asIgnored = std::strcmp(envOr("KELDO_RAISE_IGNORE", ""), "1") == 0;
  if (plan.sig == 0 && plan.err == 0 && !plan.eof) return plan;
  plan.at = at;
  plan.names = names;
  char* end = nullptr;
  plan.nth = static_cast<unsigned>(std::strtoul(envOr("KELDO_RAISE_NTH", "1"), &end, 10));
  plan.onwards = end != nullptr && *end == '+';
  if (end != nullptr && *end == '-') plan.last = static_cast<unsigned>(std::strtoul(end + 1, nullptr, 10));
  const std::string after = envOr("KELDO_RAISE_AFTER", "");
  const std::size_t colon = after.find(':');
  if (colon != std::string::npos) {
    plan.afterAt = after.substr(0, colon);
    plan.afterNames = after.substr(colon + 1);
  }
  return plan;
}

// ---- a counting run --------------------------------------------------------
// Its tallies stand in the file KELDO_RAISE_COUNTS names, laid out once as
// lines "KIND 0000000000" and mapped shared, each count written in place as
// it changes: the file holds them however the process ends (a program may
// leave by _Exit, past every destructor).

constexpr int countWidth = 10;
constexpr std::size_t kindCount = sizeof countedKinds / sizeof countedKinds[0];
char* countsText = nullptr;

bool inGroup(const Tally& tally, std::size_t k) {
  return tally.kinds.find(std::string(",") + countedKinds[k] + ",") != std::string::npos;
}

// The file's text, each count's offset noted in its group.
void layOutCounts(Plan& p) {
  static const auto realOpen = next<int (*)(const char*, int, ...)>("open");
  static const auto realClose = next<int (*)(int)>("close");
  const char* file = std::getenv("KELDO_RAISE_COUNTS");
  if (file == nullptr) return;
  std::string text;
  for (std::size_t g = 0; g < p.tallies; ++g) {
    for (std::size_t k = 0; k < kindCount; ++k) {
      if (!inGroup(p.tally[g], k)) continue;
      text += std::string(countedKinds[k]) + " ";
      p.tally[g].at[k] = static_cast<long>(text.size());
      text += std::string(countWidth, '0') + "\n";
    }
  }
  for (std::size_t k = 0; k < kindCount && p.tallies > 0 && !p.markAt.empty(); ++k) {
    if (!inGroup(p.tally[0], k)) continue;
    text += std::string("decided:") + countedKinds[k] + " ";
    p.tally[0].decidedAt[k] = static_cast<long>(text.size());
    text += std::string(countWidth, '0') + "\n";
  }
  const int fd = realOpen(file, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (!text.empty() && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0) {
    void* map = ::mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      countsText = static_cast<char*>(map);
      std::memcpy(countsText, text.data(), text.size());
    }
  }
  realClose(fd);
}

// Never destroyed: the calls of a program's own end still ask it.
Plan& plan() {
  static Plan& read = []() -> Plan& {
    Plan& made = *new Plan(readPlan());
    if (made.counting) layOutCounts(made);
    return made;
  }();
  return read;
}

bool omitted(const char* path) { return !plan().omit.empty() && matches(plan().omit, path); }

// Whether a counting run counts calls of kind at all.
bool tallied(const char* kind) {
  const Plan& p = plan();
  for (std::size_t g = 0; g < p.tallies; ++g) {
    for (std::size_t k = 0; k < kindCount; ++k) {
      if (std::strcmp(countedKinds[k], kind) == 0 && inGroup(p.tally[g], k)) return true;
    }
  }
  return false;
}

void writeCount(long at, unsigned long n) {
  if (countsText == nullptr || at < 0) return;
  char digits[countWidth + 1];
  std::snprintf(digits, sizeof digits, "%0*lu", countWidth, n);
  std::memcpy(countsText + at, digits, countWidth);
}

// The first group's counts so far, copied at a call of the mark's.
void markDecided(const Plan& p, const char* kind, const char* path) {
  if (p.tallies == 0 || p.markAt != kind || !matches(p.markNames, path)) return;
  const Tally& t = p.tally[0];
  for (std::size_t k = 0; k < kindCount; ++k) writeCount(t.decidedAt[k], __atomic_load_n(&t.calls[k], __ATOMIC_SEQ_CST));
}

// Counts a call of kind on path in every group that names both.
void tally(const char* kind, const char* path) {
  Plan& p = plan();
  std::size_t k = 0;
  while (k < kindCount && std::strcmp(countedKinds[k], kind) != 0) ++k;
  if (path == nullptr || k == kindCount || omitted(path)) return;
  markDecided(p, kind, path);
  for (std::size_t g = 0; g < p.tallies; ++g) {
    Tally& t = p.tally[g];
    if (!inGroup(t, k) || !matches(t.names, path)) continue;
    writeCount(t.at[k], __atomic_add_fetch(&t.calls[k], 1, __ATOMIC_SEQ_CST));
  }
}

bool armed = false;
unsigned counted = 0;

// Whether a call of kind is one the plan looks at, to arm or to act on: the
// others skip finding their descriptor's name.
bool watched(const char* kind) {
  const Plan& p = plan();
  return p.at == kind || (!armed && p.afterAt == kind) || (p.counting && tallied(kind));
}

// The name a descriptor is open on, as the host keeps it; "" when unknown.
std::string nameOf(int fd) {
  const int saved = errno;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string name(4096, '\0');
  const ssize_t n = ::readlink(link, name.data(), name.size());
  name.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  errno = saved;
  return name;
}

void say(const char* kind) {
  static const auto realWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
  const Plan& p = plan();
  const std::string shown = p.sig != 0 ? std::string("SIG") + ::sigabbrev_np(p.sig) : std::string(p.what);
  const std::string line = "raise_at_call: " + shown + " at " + kind + " " + std::to_string(p.nth) + " of " + p.names +
                           " in process " + std::to_string(::getpid()) + "\n";
  (void)!realWrite(2, line.data(), line.size());
}

// Counts a call of kind on path that the plan acts on: whether this one is
// the Nth (or, onwards, any later one).
bool countsAsNth(const char* kind, const char* path) {
  const Plan& p = plan();
  if (path == nullptr || p.at != kind || (!p.afterAt.empty() && !armed) || !matches(p.names, path) || omitted(path))
    return false;
  const unsigned n = __atomic_add_fetch(&counted, 1, __ATOMIC_SEQ_CST);
  if (n == p.nth) say(kind);
  return n == p.nth || (p.onwards && n > p.nth) || (n > p.nth && n <= p.last);
}

// Before a call: true when it is to fail instead, with errno set (or, for
// a read with EOF, to answer 0).
bool failsInstead(const char* kind, const char* path) {
  const Plan& p = plan();
  if (p.counting) {
    if (!p.countSucceeded) tally(kind, path);
    return false;
  }
  const bool instead = p.err != 0 || (p.eof && std::strcmp(kind, "read") == 0);
  if (!instead || !countsAsNth(kind, path)) return false;
  if (p.err != 0) errno = p.err;
  return true;
}

// The name a call on a descriptor acts on, where the plan looks at its kind.
std::string watchedName(const char* kind, int fd) { return watched(kind) ? nameOf(fd) : std::string(); }

const char* orNull(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

// A read that the plan fails or ends instead: its answer.
ssize_t readInstead() { return plan().eof ? 0 : -1; }

// The signal's default action back, and the signal unblocked in this thread:
// raised now, it ends the process as the host ends a program that never took it.
void defaultAction(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t one;
  ::sigemptyset(&one);
  ::sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
}

// After a call: a success may arm the count, and raises the signal at the
// one asked for; errno stays the call's.
void afterCall(const char* kind, long rc, const char* path) {
  const Plan& p = plan();
  if (rc < 0 || path == nullptr) return;
  if (p.counting) {
    if (p.countSucceeded) tally(kind, path);
    return;
  }
  const int saved = errno;
  if (!armed && p.afterAt == kind && matches(p.afterNames, path)) {
    __atomic_store_n(&armed, true, __ATOMIC_SEQ_CST);
  } else if (p.sig != 0 && countsAsNth(kind, path)) {
    if (p.asDefault) defaultAction(p.sig);
    if (p.asIgnored) std::signal(p.sig, SIG_IGN);
    ::raise(p.sig);
  }
  errno = saved;
}

// Whether this call of kind is one KELDO_FAIL fails; errno is EIO then.
bool failsNow(const char* kind) {
  static const char* const kinds[] = {"fsync-dir", "exchange", "noreplace", "rename", "link"};
  static unsigned calls[sizeof kinds / sizeof kinds[0]] = {};
  const char* list = std::getenv("KELDO_FAIL");
  if (list == nullptr) return false;
  unsigned k = 0;
  while (k < sizeof kinds / sizeof kinds[0] && std::strcmp(kinds[k], kind) != 0) ++k;
  if (k == sizeof kinds / sizeof kinds[0]) return false;
  const unsigned nth = __atomic_add_fetch(&calls[k], 1, __ATOMIC_SEQ_CST);
  const std::size_t length = std::strlen(kind);
  for (const char* word = list; (word = std::strstr(word, kind)) != nullptr; word += length) {
    const bool starts = word == list || word[-1] == ' ';
    const char after = word[length];
    if (!starts || (after != '\0' && after != ' ' && after != ':')) continue;
    const unsigned from = after == ':' ? static_cast<unsigned>(std::strtoul(word + length + 1, nullptr, 10)) : 1;
    if (nth < from) return false;
    errno = EIO;
    return true;
  }
  return false;
}

// An open's mode argument is there only where the flags create a file.
mode_t modeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  if (failsInstead("open", path)) return -1;
  const int fd = real(path, flags, mode);
  afterCall("open", fd, path);
  return fd;
}

extern "C" int openat(int dirFd, const char* path, int flags, ...) {
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  if (failsInstead("open", path)) return -1;
  const int fd = real(dirFd, path, flags, mode);
  afterCall("open", fd, path);
  return fd;
}

extern "C" int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  static const auto realFstat = next<int (*)(int, struct stat*)>("fstat");
  struct stat st;
  if (realFstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && failsNow("fsync-dir")) return -1;
  const std::string name = watched("fsync") ? nameOf(fd) : std::string();
  const char* path = name.empty() ? nullptr : name.c_str();
  if (failsInstead("fsync", path)) return -1;
  const int rc = real(fd);
  afterCall("fsync", rc, path);
  return rc;
}

extern "C" ssize_t write(int fd, const void* bytes, size_t n) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  const std::string name = watched("write") ? nameOf(fd) : std::string();
  const char* path = name.empty() ? nullptr : name.c_str();
  if (failsInstead("write", path)) return -1;
  const ssize_t rc = real(fd, bytes, n);
  afterCall("write", rc, path);
  return rc;
}

extern "C" int close(int fd) {
  static const auto real = next<int (*)(int)>("close");
  static const auto realFcntl = next<int (*)(int, int, ...)>("fcntl");
  // Only a descriptor open for writing has writes the host may not have stored.
  const int mode = realFcntl(fd, F_GETFL) & O_ACCMODE;
  const bool written = mode == O_WRONLY || mode == O_RDWR;
  const std::string name = written && watched("close") ? nameOf(fd) : std::string();
  const char* path = name.empty() ? nullptr : name.c_str();
  const bool fails = failsInstead("close", path);
  const int error = errno;
  const int rc = real(fd);
  if (!fails) {
    afterCall("close", rc, path);
    return rc;
  }
  errno = error;
  return -1;
}

extern "C" int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  if (failsNow("rename") || failsInstead("rename", to)) return -1;
  const int rc = real(from, to);
  afterCall("rename", rc, to);
  return rc;
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  if (failsNow("rename") || failsInstead("rename", to)) return -1;
  const int rc = real(fromDir, from, toDir, to);
  afterCall("rename", rc, to);
  return rc;
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  const char* kind = flags == RENAME_EXCHANGE ? "exchange" : flags == RENAME_NOREPLACE ? "noreplace" : "rename";
  if (failsNow(kind) || failsInstead("rename", to)) return -1;
  const int rc = real(fromDir, from, toDir, to, flags);
  afterCall("rename", rc, to);
  return rc;
}

extern "C" int mkdir(const char* path, mode_t mode) {
  static const auto real = next<int (*)(const char*, mode_t)>("mkdir");
  if (failsInstead("mkdir", path)) return -1;
  const int rc = real(path, mode);
  afterCall("mkdir", rc, path);
  return rc;
}

extern "C" int mkdirat(int dirFd, const char* path, mode_t mode) {
  static const auto real = next<int (*)(int, const char*, mode_t)>("mkdirat");
  if (failsInstead("mkdir", path)) return -1;
  const int rc = real(dirFd, path, mode);
  afterCall("mkdir", rc, path);
  return rc;
}

extern "C" int link(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("link");
  if (failsNow("link")) return -1;
  return real(from, to);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (failsNow("link")) return -1;
  return real(fromDir, from, toDir, to, flags);
}

// The C library has no openat2 of its own: a program makes it through
// syscall, whose other numbers pass as they are (six words: the most any
// call takes, read as the host's calling convention passes them).
extern "C" long syscall(long number, ...) {
  static const auto real = next<long (*)(long, ...)>("syscall");
  va_list args;
  va_start(args, number);
  long word[6];
  for (long& w : word) w = va_arg(args, long);
  va_end(args);
  const char* path = number == SYS_openat2 ? reinterpret_cast<const char*>(word[1]) : nullptr;
  if (path != nullptr && failsInstead("open", path)) return -1;
  const long rc = real(number, word[0], word[1], word[2], word[3], word[4], word[5]);
  if (path != nullptr) afterCall("open", rc, path);
  return rc;
}

extern "C" int unlink(const char* path) {
  static const auto real = next<int (*)(const char*)>("unlink");
  if (failsInstead("unlink", path)) return -1;
  const int rc = real(path);
  afterCall("unlink", rc, path);
  return rc;
}

extern "C" int unlinkat(int dirFd, const char* path, int flags) {
  static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
  if (failsInstead("unlink", path)) return -1;
  const int rc = real(dirFd, path, flags);
  afterCall("unlink", rc, path);
  return rc;
}

extern "C" int rmdir(const char* path) {
  static const auto real = next<int (*)(const char*)>("rmdir");
  if (failsInstead("unlink", path)) return -1;
  const int rc = real(path);
  afterCall("unlink", rc, path);
  return rc;
}

// ---- the reading side ---------------------------------------------------------
// Each wrapper hands its call to one of these, which watch it by the name
// its descriptor is open on, or the name it is given.

namespace {

// A call on a descriptor (a read, a stat, a seek, a dup): real runs unless the
// plan fails it, and counts as the plan asks. instead is what a call the
// plan fails answers (readInstead for a read).
template <typename Result, typename Call>
Result onDescriptor(const char* kind, int fd, Result instead, Call real) {
  const std::string name = watchedName(kind, fd);
  if (failsInstead(kind, orNull(name))) return instead;
  const Result rc = real();
  afterCall(kind, static_cast<long>(rc), orNull(name));
  return rc;
}

// The name a stat relative to dirFd acts on: path, or with an empty path
// the one dirFd is open on (kept in own).
const char* statName(int dirFd, const char* path, std::string& own) {
  if (path == nullptr || path[0] != '\0') return path;
  own = watchedName("stat", dirFd);
  return orNull(own);
}

// A stat's result, counted as the plan asks.
int statDone(int rc, const char* path) {
  afterCall("stat", rc, path);
  return rc;
}

// A stat of a name, relative to dirFd where it is given one.
template <typename Call>
int onStat(int dirFd, const char* path, Call real) {
  std::string own;
  const char* name = statName(dirFd, path, own);
  if (failsInstead("stat", name)) return -1;
  return statDone(real(), name);
}

}  // namespace

extern "C" ssize_t read(int fd, void* bytes, size_t n) {
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  return onDescriptor("read", fd, readInstead(), [&] { return real(fd, bytes, n); });
}

extern "C" ssize_t pread(int fd, void* bytes, size_t n, off_t at) {
  static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return onDescriptor("read", fd, readInstead(), [&] { return real(fd, bytes, n, at); });
}

extern "C" ssize_t pread64(int fd, void* bytes, size_t n, off64_t at) {
  static const auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  return onDescriptor("read", fd, readInstead(), [&] { return real(fd, bytes, n, at); });
}

extern "C" ssize_t readv(int fd, const struct iovec* parts, int count) {
  static const auto real = next<ssize_t (*)(int, const struct iovec*, int)>("readv");
  return onDescriptor("read", fd, readInstead(), [&] { return real(fd, parts, count); });
}

// A listing's entries one by one: the Nth readdir fails, as a listing the
// host gives up on part way, or at its first entry.
extern "C" struct dirent* readdir(DIR* dir) {
  static const auto real = next<struct dirent* (*)(DIR*)>("readdir");
  const std::string name = watchedName("list", ::dirfd(dir));
  if (failsInstead("list", orNull(name))) return nullptr;
  return real(dir);
}

extern "C" struct dirent64* readdir64(DIR* dir) {
  static const auto real = next<struct dirent64* (*)(DIR*)>("readdir64");
  const std::string name = watchedName("list", ::dirfd(dir));
  if (failsInstead("list", orNull(name))) return nullptr;
  return real(dir);
}

extern "C" int stat(const char* path, struct stat* st) {
  static const auto real = next<int (*)(const char*, struct stat*)>("stat");
  return onStat(AT_FDCWD, path, [&] { return real(path, st); });
}

extern "C" int lstat(const char* path, struct stat* st) {
  static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
  return onStat(AT_FDCWD, path, [&] { return real(path, st); });
}

extern "C" int stat64(const char* path, struct stat64* st) {
  static const auto real = next<int (*)(const char*, struct stat64*)>("stat64");
  return onStat(AT_FDCWD, path, [&] { return real(path, st); });
}

extern "C" int lstat64(const char* path, struct stat64* st) {
  static const auto real = next<int (*)(const char*, struct stat64*)>("lstat64");
  return onStat(AT_FDCWD, path, [&] { return real(path, st); });
}

extern "C" int statvfs(const char* path, struct statvfs* st) {
  static const auto real = next<int (*)(const char*, struct statvfs*)>("statvfs");
  return onStat(AT_FDCWD, path, [&] { return real(path, st); });
}

extern "C" int fstatat(int dirFd, const char* path, struct stat* st, int flags) {
  static const auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return onStat(dirFd, path, [&] { return real(dirFd, path, st, flags); });
}

extern "C" int fstatat64(int dirFd, const char* path, struct stat64* st, int flags) {
  static const auto real = next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  return onStat(dirFd, path, [&] { return real(dirFd, path, st, flags); });
}

extern "C" int statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* st) {
  static const auto real = next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
  return onStat(dirFd, path, [&] { return real(dirFd, path, flags, mask, st); });
}

extern "C" int fstat(int fd, struct stat* st) {
  static const auto real = next<int (*)(int, struct stat*)>("fstat");
  return onDescriptor("stat", fd, -1, [&] { return real(fd, st); });
}

extern "C" int fstat64(int fd, struct stat64* st) {
  static const auto real = next<int (*)(int, struct stat64*)>("fstat64");
  return onDescriptor("stat", fd, -1, [&] { return real(fd, st); });
}

extern "C" int fstatvfs(int fd, struct statvfs* st) {
  static const auto real = next<int (*)(int, struct statvfs*)>("fstatvfs");
  return onDescriptor("stat", fd, -1, [&] { return real(fd, st); });
}

extern "C" off_t lseek(int fd, off_t offset, int whence) {
  static const auto real = next<off_t (*)(int, off_t, int)>("lseek");
  return onDescriptor("seek", fd, off_t{-1}, [&] { return real(fd, offset, whence); });
}

extern "C" off64_t lseek64(int fd, off64_t offset, int whence) {
  static const auto real = next<off64_t (*)(int, off64_t, int)>("lseek64");
  return onDescriptor("seek", fd, off64_t{-1}, [&] { return real(fd, offset, whence); });
}

extern "C" int dup(int fd) {
  static const auto real = next<int (*)(int)>("dup");
  return onDescriptor("dup", fd, -1, [&] { return real(fd); });
}

extern "C" int dup2(int fd, int to) {
  static const auto real = next<int (*)(int, int)>("dup2");
  return onDescriptor("dup", fd, -1, [&] { return real(fd, to); });
}

extern "C" int dup3(int fd, int to, int flags) {
  static const auto real = next<int (*)(int, int, int)>("dup3");
  return onDescriptor("dup", fd, -1, [&] { return real(fd, to, flags); });
}

namespace {

// fcntl and fcntl64 take one word after the command, where they take any: a
// new descriptor's lowest number for F_DUPFD, which counts as a dup.
int fcntlCall(int (*real)(int, int, ...), int fd, int cmd, long word) {
  if (cmd != F_DUPFD && cmd != F_DUPFD_CLOEXEC) return real(fd, cmd, word);
  return onDescriptor("dup", fd, -1, [&] { return real(fd, cmd, word); });
}

}  // namespace

extern "C" int fcntl(int fd, int cmd, ...) {
  static const auto real = next<int (*)(int, int, ...)>("fcntl");
  va_list args;
  va_start(args, cmd);
  const long word = va_arg(args, long);
  va_end(args);
  return fcntlCall(real, fd, cmd, word);
}

extern "C" int fcntl64(int fd, int cmd, ...) {
  static const auto real = next<int (*)(int, int, ...)>("fcntl64");
  va_list args;
  va_start(args, cmd);
  const long word = va_arg(args, long);
  va_end(args);
  return fcntlCall(real, fd, cmd, word);
}

// ---- what a writer sets on a file it made ------------------------------------
// A mode, an owner or a time, on a descriptor (by the name it is open on) or
// on a name.

extern "C" int fchmod(int fd, mode_t mode) {
  static const auto real = next<int (*)(int, mode_t)>("fchmod");
  return onDescriptor("chmod", fd, -1, [&] { return real(fd, mode); });
}

extern "C" int chmod(const char* path, mode_t mode) {
  static const auto real = next<int (*)(const char*, mode_t)>("chmod");
  if (failsInstead("chmod", path)) return -1;
  const int rc = real(path, mode);
  afterCall("chmod", rc, path);
  return rc;
}

extern "C" int fchmodat(int dirFd, const char* path, mode_t mode, int flags) {
  static const auto real = next<int (*)(int, const char*, mode_t, int)>("fchmodat");
  if (failsInstead("chmod", path)) return -1;
  const int rc = real(dirFd, path, mode, flags);
  afterCall("chmod", rc, path);
  return rc;
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) {
  static const auto real = next<int (*)(int, uid_t, gid_t)>("fchown");
  return onDescriptor("chown", fd, -1, [&] { return real(fd, owner, group); });
}

extern "C" int fchownat(int dirFd, const char* path, uid_t owner, gid_t group, int flags) {
  static const auto real = next<int (*)(int, const char*, uid_t, gid_t, int)>("fchownat");
  if (failsInstead("chown", path)) return -1;
  const int rc = real(dirFd, path, owner, group, flags);
  afterCall("chown", rc, path);
  return rc;
}

extern "C" int futimens(int fd, const struct timespec times[2]) {
  static const auto real = next<int (*)(int, const struct timespec*)>("futimens");
  return onDescriptor("utime", fd, -1, [&] { return real(fd, times); });
}

extern "C" int utimensat(int dirFd, const char* path, const struct timespec times[2], int flags) {
  static const auto real = next<int (*)(int, const char*, const struct timespec*, int)>("utimensat");
  if (failsInstead("utime", path)) return -1;
  const int rc = real(dirFd, path, times, flags);
  afterCall("utime", rc, path);
  return rc;
}
