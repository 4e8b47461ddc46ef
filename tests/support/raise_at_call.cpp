// Loaded into a program under test (LD_PRELOAD): right after the Nth call of
// one kind that succeeds on a name matching a pattern, the process raises a
// signal itself, so that a test reaches a moment of the run that no signal
// sent from outside hits for sure, and needs neither a tracer nor a clock.
//   KELDO_RAISE       the signal, as `kill -l` names it (TERM, HUP, STOP, ...)
//   KELDO_RAISE_AT    open   open or openat of the name;
//                     fsync  fsync of a descriptor open on the name;
//                     rename rename, renameat or renameat2 onto the name
//   KELDO_RAISE_NAME  a shell pattern (fnmatch) of the name's last component
//   KELDO_RAISE_NTH   which matching call, from 1 (default 1)
// Before it raises, it says so on standard error ("raise_at_call: SIGTERM at
// open 3 of CD*.txt"), so that a case proves its moment came. SIGSTOP lets a
// test act while the process stands still and then let it go on (SIGCONT).
// It also makes chosen calls fail with EIO, without making them, so that a
// test reaches a failure no file system gives at will:
//   KELDO_FAIL        words KIND or KIND:N, each failing the Nth call of its
//                     kind and every one after (N default 1): fsync-dir (an
//                     fsync of a directory), exchange and noreplace
//                     (renameat2 with RENAME_EXCHANGE, RENAME_NOREPLACE),
//                     rename (rename, renameat, renameat2 without a flag),
//                     link (link, linkat)
// Otherwise the calls themselves are the C library's.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

const char* lastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Counts the successful calls of kind on path and raises the signal at the
// one asked for; errno stays the call's.
void afterCall(const char* kind, int rc, const char* path) {
  static unsigned matched = 0;
  const char* at = std::getenv("KELDO_RAISE_AT");
  const char* pattern = std::getenv("KELDO_RAISE_NAME");
  const char* signal = std::getenv("KELDO_RAISE");
  if (rc < 0 || path == nullptr || at == nullptr || pattern == nullptr || signal == nullptr) return;
  if (std::strcmp(at, kind) != 0 || ::fnmatch(pattern, lastComponent(path), 0) != 0) return;
  const char* nth = std::getenv("KELDO_RAISE_NTH");
  const unsigned wanted = nth != nullptr ? static_cast<unsigned>(std::strtoul(nth, nullptr, 10)) : 1;
  const int sig = signalNamed(signal);
  if (__atomic_add_fetch(&matched, 1, __ATOMIC_SEQ_CST) != wanted || sig == 0) return;
  const int saved = errno;
  char line[256];
  const int n = std::snprintf(line, sizeof line, "raise_at_call: SIG%s at %s %u of %s\n", ::sigabbrev_np(sig), kind,
                              wanted, pattern);
  if (n > 0) (void)!::write(2, line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
  ::raise(sig);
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
  const int fd = real(dirFd, path, flags, mode);
  afterCall("open", fd, path);
  return fd;
}

extern "C" int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && failsNow("fsync-dir")) return -1;
  const int rc = real(fd);
  const int saved = errno;
  // The name the descriptor is open on, as the host keeps it.
  char link[64];
  char name[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, name, sizeof name - 1);
  name[n > 0 ? n : 0] = '\0';
  errno = saved;
  afterCall("fsync", rc, n > 0 ? name : nullptr);
  return rc;
}

extern "C" int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  if (failsNow("rename")) return -1;
  const int rc = real(from, to);
  afterCall("rename", rc, to);
  return rc;
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  if (failsNow("rename")) return -1;
  const int rc = real(fromDir, from, toDir, to);
  afterCall("rename", rc, to);
  return rc;
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  const char* kind = flags == RENAME_EXCHANGE ? "exchange" : flags == RENAME_NOREPLACE ? "noreplace" : "rename";
  if (failsNow(kind)) return -1;
  const int rc = real(fromDir, from, toDir, to, flags);
  afterCall("rename", rc, to);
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
