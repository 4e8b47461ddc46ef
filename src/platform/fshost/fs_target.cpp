#include "platform/fshost/fs_target.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_hold.h"

// The C library's call, which its headers do not declare.
extern "C" int capget(cap_user_header_t header, cap_user_data_t data);

namespace {

constexpr int tempAttempts = 100;
constexpr mode_t newFileMode = 0666;
constexpr mode_t newDirMode = 0777;

int failure() { return -errno; }

void takeStat(const struct stat& st, FsTarget& target) {
  target.kind = fsKindOf(st.st_mode);
  target.file = fsFileIdOf(st);
  target.mode = st.st_mode & 07777;
  target.owner = st.st_uid;
  target.group = st.st_gid;
  target.names = st.st_nlink;
}

// Whether the process holds the capability that passes over a file's owner
// (CAP_FOWNER), as the host judges a sticky directory's names: 1, 0, or the
// host's failure to tell, which is no "no".
int passesOverOwners() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::capget(&header, data) != 0) return failure();
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0 ? 1 : 0;
}

void forgetFile(FsTarget& target) {
  target.kind = FsKind::missing;
  target.file = FsFileId{};
  target.mode = 0;
  target.owner = target.group = 0;
  target.names = 0;
}

// What stands at the target's name now: 0 (kind missing where nothing
// does), or the host's failure.
int statName(FsTarget& target) {
  forgetFile(target);
  struct stat st;
  // The host's root is named by no entry: it stands for itself.
  const int rc = target.name.empty() ? ::fstat(target.dir->fd(), &st)
                                     : ::fstatat(target.dir->fd(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  if (rc == 0) takeStat(st, target);
  return rc == 0 || errno == ENOENT ? 0 : failure();
}

void takeDirectory(const FsDirRef& dir, const std::string& name, FsTarget& target) {
  target.dir = dir;
  target.directoryPath = dir->path();
  target.directory = dir->id();
  target.name = name;
}

// A name nobody else is likely to pick: a counter and the clock, in base 36.
std::string uniqueSuffix() {
  static unsigned long counter = 0;
  unsigned long long seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  seed ^= ++counter * 0x9E3779B97F4A7C15ULL ^ static_cast<unsigned long long>(::getpid());
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  for (int i = 0; i < 6; ++i, seed /= 36) text += digits[seed % 36];
  return text;
}

}  // namespace

std::string fsUniqueSuffix() { return uniqueSuffix(); }

// ---- the directory held open ---------------------------------------------------

bool fsSpeltAsDirectory(std::string_view path) { return path.size() > 1 && path.back() == '/'; }

std::string fsWithoutFinalSlash(std::string path) {
  while (fsSpeltAsDirectory(path)) path.pop_back();
  return path;
}

FsKind fsKindOf(unsigned mode) {
  if (S_ISREG(mode)) return FsKind::regular;
  if (S_ISCHR(mode)) return FsKind::charDevice;
  if (S_ISDIR(mode)) return FsKind::directory;
  if (S_ISLNK(mode)) return FsKind::symlink;
  return FsKind::other;
}

FsDir::~FsDir() {
  if (fd_m >= 0) ::close(fd_m);
}

int FsDir::open(const std::string& path, FsDirRef& dir) {
  FsAt at;
  if (const int held = fsHeldAt(path, at)) {
    if (held < 0) return held;
    if (at.name != ".") return at.dir->openDir(at.name, false, dir);
    dir = at.dir;
    return 0;
  }
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failure();
  return adopt(fd, path, dir);
}

int FsDir::adopt(int fd, const std::string& path, FsDirRef& dir) {
  struct stat st;
  const int rc = ::fstat(fd, &st) != 0 ? failure() : S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
  if (rc != 0) {
    ::close(fd);
    return rc;
  }
  dir = FsDirRef(new FsDir(fd, fsFileIdOf(st), path));
  return 0;
}

std::string FsDir::pathOf(const std::string& name) const {
  if (name.empty()) return path_m;
  return path_m == "/" ? "/" + name : path_m + "/" + name;
}

int FsDir::openDir(const std::string& name, bool make, FsDirRef& dir, const std::string* spelling) const {
  constexpr int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(fd_m, name.c_str(), flags);
  if (fd < 0 && errno == ENOENT && make) {
    if (::mkdirat(fd_m, name.c_str(), 0777) == 0 || errno == EEXIST) fd = ::openat(fd_m, name.c_str(), flags);
  }
  if (fd < 0) return failure();
  return adopt(fd, spelling != nullptr ? *spelling : pathOf(name), dir);
}

int FsDir::mendOwnModes() const {
  constexpr mode_t ownerAll = S_IRWXU;
  struct stat st;
  if (::fstat(fd_m, &st) != 0) return failure();
  if (st.st_uid != ::geteuid() || (st.st_mode & ownerAll) == ownerAll) return 0;
  // The descriptor may be a path-only one, which fchmod refuses: its own name in /proc is this very directory.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_m);
  return ::chmod(self.c_str(), (st.st_mode & 07777) | ownerAll) == 0 ? 0 : failure();
}

int FsDir::openListing() const {
  const int fd = ::openat(fd_m, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? failure() : fd;
}

int FsDir::mayRemoveNames() const {
  return ::faccessat(fd_m, ".", R_OK | W_OK | X_OK, AT_EACCESS) == 0 ? 0 : failure();
}

int FsDir::stickyAllows(const std::string& name) const {
  struct stat dir;
  struct stat entry;
  if (::fstat(fd_m, &dir) != 0) return failure();
  if ((dir.st_mode & S_ISVTX) == 0 || dir.st_uid == ::geteuid()) return 0;
  if (::fstatat(fd_m, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return failure();
  if (entry.st_uid == ::geteuid()) return 0;
  const int passes = passesOverOwners();
  return passes < 0 ? passes : passes > 0 ? 0 : -EPERM;
}

int FsDir::openFile(const std::string& name, int hostFlags, unsigned mode) const {
  int fd;
  do {
    fd = ::openat(fd_m, name.c_str(), hostFlags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure();
  fsNoteFdGone(fd);
  return fd;
}

int FsDir::makeTemp(const std::string& prefix, std::string& name) const {
  for (int attempt = 0; attempt < tempAttempts; ++attempt) {
    name = prefix + uniqueSuffix();
    const int fd = ::openat(fd_m, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return failure();
    fsNoteFdGone(fd);
    return fd;
  }
  return -EEXIST;
}

int FsDir::makeDir(const std::string& name, unsigned mode) const {
  fsNoteChange();
  return ::mkdirat(fd_m, name.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : failure();
}

int FsDir::makeOwnDir(const std::string& name, const std::string& spelling, FsDirRef& dir) const {
  constexpr mode_t ownOnly = 0700;
  if (const int rc = makeDir(name, ownOnly)) return rc;
  const int fd = ::openat(fd_m, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  int rc = fd < 0 || ::fstat(fd, &st) != 0 ? failure() : st.st_uid != ::geteuid() ? -EPERM : 0;
  if (rc == 0 && (st.st_mode & 07777) != ownOnly && ::fchmod(fd, ownOnly) != 0) rc = failure();
  if (rc == 0) rc = adopt(fd, spelling, dir);
  else if (fd >= 0) ::close(fd);
  // The directory just made, still empty, goes again: nobody would know it for the run's. One
  // another user put there in its place is theirs.
  if (rc != 0 && rc != -EPERM) ::unlinkat(fd_m, name.c_str(), AT_REMOVEDIR);
  return rc;
}

// Removes name (a directory with AT_REMOVEDIR in flags) while it is onlyIf,
// when that is known.
int FsDir::unlinkName(const std::string& name, int flags, const FsFileId& onlyIf) const {
  struct stat st;
  if (onlyIf.known()) {
    if (::fstatat(fd_m, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failure();
    if (fsFileIdOf(st) != onlyIf) return -ESTALE;
  }
  fsNoteChange();
  if ((flags & AT_REMOVEDIR) != 0) fsHeldBelowForget();
  return ::unlinkat(fd_m, name.c_str(), flags) == 0 ? 0 : failure();
}

int FsDir::remove(const std::string& name, const FsFileId& onlyIf) const { return unlinkName(name, 0, onlyIf); }

int FsDir::removeDir(const std::string& name, const FsFileId& onlyIf) const {
  return unlinkName(name, AT_REMOVEDIR, onlyIf);
}

int FsDir::rename(const std::string& from, const FsDir& toDir, const std::string& to, FsRenameWay way) const {
  fsNoteChange();
  // A directory may be among the names moved: what the holds keep of the tree is found anew.
  fsHeldBelowForget();
  int rc = -1;
  switch (way) {
    case FsRenameWay::replace: rc = ::renameat(fd_m, from.c_str(), toDir.fd_m, to.c_str()); break;
    case FsRenameWay::noReplace: rc = ::renameat2(fd_m, from.c_str(), toDir.fd_m, to.c_str(), RENAME_NOREPLACE); break;
    case FsRenameWay::exchange: rc = ::renameat2(fd_m, from.c_str(), toDir.fd_m, to.c_str(), RENAME_EXCHANGE); break;
  }
  return rc == 0 ? 0 : failure();
}

int FsDir::link(const std::string& from, const FsDir& toDir, const std::string& to) const {
  fsNoteChange();
  return ::linkat(fd_m, from.c_str(), toDir.fd_m, to.c_str(), 0) == 0 ? 0 : failure();
}

int FsDir::flush() const {
  const int fd = openListing();
  if (fd < 0) return fd;
  const int rc = ::fsync(fd) == 0 ? 0 : failure();
  ::close(fd);
  return rc;
}

// ---- resolution --------------------------------------------------------------------

bool FsTarget::reaches(const FsTarget& other) const {
  if (kind == FsKind::charDevice || other.kind == FsKind::charDevice) return false;
  if (file.known() && other.file.known()) return file == other.file;
  return directory.known() && directory == other.directory && name == other.name;
}

namespace {

// A name a held directory holds (fs_hold.h), or the held directory itself:
// resolved from there and no link followed, one found there having been put
// there since. False where the name lies beneath no held directory.
bool resolveHeld(const std::string& path, FsLinks links, FsTarget& target, int& rc) {
  rc = 0;
  FsAt at;
  // The gate follows a final link itself, one hop at a time.
  const int held = fsHeldAt(path, at, false);
  if (held == 0) return false;
  target = FsTarget{};
  if (held < 0) {
    // A link on the way is the gate's refusal, as a link at the name is.
    rc = held == -ELOOP ? FS_ENOTREG : held;
    return true;
  }
  // The held directory itself: its name where it stands, never "." of it.
  if (at.name == ".") {
    rc = fsHeldSelf(path, at.dir, target);
    return true;
  }
  takeDirectory(at.dir, at.name, target);
  rc = statName(target);
  if (rc == 0 && target.kind == FsKind::symlink && links != FsLinks::keep) rc = FS_ENOTREG;
  return true;
}

}  // namespace

int fsResolveTarget(const std::string& hostPath, FsLinks links, FsTarget& target) {
  target = FsTarget{};
  const bool endsInSlash = fsSpeltAsDirectory(hostPath);
  // A name no writer may write carries the reason, whatever asks it next.
  const auto refused = [&target](int rc) { return target.refusal = rc; };
  // A name spelt as a directory's is followed as the host follows it; a
  // removal or rename of a link spelt so is refused, as the host refuses it.
  const bool linkKept = links == FsLinks::keep;
  if (endsInSlash) links = FsLinks::follow;
  std::string path = hostPath;
  bool throughLink = false;
  for (int hop = 0; hop <= fsLinkHopsLimit; ++hop) {
    const std::string final = fsWithoutFinalSlash(path);
    const std::string name = final == "/" ? std::string() : fsHostBaseOf(final);
    if (name.empty() && final != "/") return refused(-ENOENT);
    if (int rc; resolveHeld(final, links, target, rc)) {
      target.endsInSlash = endsInSlash;
      return refused(rc);
    }
    FsDirRef dir;
    if (int rc = FsDir::open(final == "/" ? final : fsHostDirectoryOf(final), dir)) return refused(rc);
    target = FsTarget{};
    target.endsInSlash = endsInSlash;
    takeDirectory(dir, name, target);
    if (int rc = statName(target)) return refused(rc);
    // A link that names nothing names no file to write: the writer would make one elsewhere.
    // Its target still says where that would be.
    if (target.kind == FsKind::missing) return refused(throughLink ? FS_ENOTREG : 0);
    if (target.kind == FsKind::symlink && endsInSlash && linkKept) return refused(-ENOTDIR);
    if (target.kind != FsKind::symlink || links == FsLinks::keep) return 0;
    if (links == FsLinks::refuse) return refused(FS_ENOTREG);
    std::string text;
    if (int rc = fsReadLinkAt(dir->fd(), name, text)) return refused(rc);
    path = !text.empty() && text[0] == '/' ? text : dir->pathOf(text);
    throughLink = true;
  }
  target = FsTarget{};
  return refused(-ELOOP);
}

int fsTargetAt(const FsDirRef& dir, const std::string& name, FsTarget& target) {
  target = FsTarget{};
  if (dir == nullptr) return -EBADF;
  takeDirectory(dir, name, target);
  return statName(target);
}

FsTarget fsTargetOfDirectory(const FsDirRef& parent, const std::string& name, const FsDirRef& self) {
  FsTarget target;
  struct stat st;
  if (parent == nullptr || self == nullptr || ::fstat(self->fd(), &st) != 0) return target;
  takeDirectory(parent, name, target);
  takeStat(st, target);
  target.self = self;
  return target;
}

int fsTargetNow(const FsTarget& target, FsTarget& now) {
  now = target;
  return target.resolved() ? statName(now) : 0;
}

int fsTargetWritable(const FsTarget& target, FsWriteWay way, bool devicesToo) {
  if (target.refusal != 0) return target.refusal;
  if (target.endsInSlash) return FS_ENOTREG;
  const int dirFd = target.resolved() ? target.dir->fd() : AT_FDCWD;
  switch (target.kind) {
    case FsKind::missing: break;
    case FsKind::regular:
      // The superuser too: for a read-only file says that it is to stay as it is.
      if ((target.mode & S_IWUSR) == 0) return -EACCES;
      if (target.resolved() &&
          ::faccessat(dirFd, target.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return failure();
      if (way == FsWriteWay::inPlace) return 0;
      break;
    case FsKind::charDevice:
      return devicesToo ? 0 : FS_ENOTREG;
    default:
      return FS_ENOTREG;
  }
  // A new name of the directory's: the file made, or the one made beside it to replace it.
  if (target.resolved() && ::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0) return failure();
  return 0;
}

// ---- writing what stands at a target ------------------------------------------

int fsTargetOpenWrite(const FsTarget& target, bool append, bool devicesToo) {
  if (target.refusal != 0) return target.refusal;
  if (!target.resolved()) return -EBADF;
  const int fd = target.dir->openFile(target.name, O_WRONLY | O_NONBLOCK | (append ? O_APPEND : 0), 0);
  if (fd < 0) return fsKindRefusal(fd, true);
  struct stat st;
  int rc = ::fstat(fd, &st) != 0 ? failure() : 0;
  if (rc == 0 && target.file.known() && fsFileIdOf(st) != target.file) rc = -ESTALE;
  if (rc == 0) rc = fsAcceptOpenedKind(fd, devicesToo);
  if (rc == 0) return fd;
  ::close(fd);
  return rc;
}

int fsTargetRemove(const FsTarget& target) {
  if (!target.resolved() || !target.file.known()) return -ENOENT;
  return target.dir->remove(target.name, target.file);
}

// ---- kinds an open refuses ------------------------------------------------------

// A FIFO without a reader and a socket answer ENXIO to a non-blocking open
// for writing, a directory EISDIR, a final link under O_NOFOLLOW ELOOP.
int fsKindRefusal(int code, bool noFollow) {
  if (code == -ENXIO || code == -EISDIR || (noFollow && code == -ELOOP)) return FS_ENOTREG;
  return code;
}

int fsAcceptOpenedKind(int fd, bool charDevice) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return failure();
  const FsKind kind = fsKindOf(st.st_mode);
  if (kind != FsKind::regular && !(charDevice && kind == FsKind::charDevice)) return FS_ENOTREG;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return failure();
  return 0;
}

// ---- where a directory lies --------------------------------------------------------

int fsHostOpenBeneath(int dirFd, const std::string& rel, bool wantDirectory, bool noLinks) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC | (wantDirectory ? O_DIRECTORY : 0);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (noLinks ? RESOLVE_NO_SYMLINKS : 0);
  const long fd = ::syscall(SYS_openat2, dirFd, rel.c_str(), &how, sizeof how);
  return fd < 0 ? failure() : static_cast<int>(fd);
}

int fsHostClimb(int fd, const std::function<bool(const FsFileId&)>& reached) {
  if (fd < 0) return fd;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int rc = failure();
    ::close(fd);
    return rc;
  }
  for (;;) {
    if (reached(fsFileIdOf(st))) {
      ::close(fd);
      return 1;
    }
    const int up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat above;
    const int rc = up < 0 || ::fstat(up, &above) != 0 ? failure() : 0;
    ::close(fd);
    if (rc != 0) {
      if (up >= 0) ::close(up);
      return rc;
    }
    fd = up;
    // The host's root is its own parent: the climb ends there.
    if (fsFileIdOf(above) == fsFileIdOf(st)) {
      ::close(fd);
      return 0;
    }
    st = above;
  }
}

int fsHostClimbsTo(int fd, const FsFileId& outer) {
  return fsHostClimb(fd, [&outer](const FsFileId& id) { return id == outer; });
}

int fsHostDirWithin(const std::string& dir, const FsFileId& outer) {
  if (!outer.known()) return 0;
  FsAt at;
  if (const int rc = fsHostAt(dir, at)) return rc;
  return fsHostClimbsTo(fsAtOpenReading(at, O_PATH | O_DIRECTORY), outer);
}

int fsDirWithin(const FsDir& dir, const FsFileId& outer) {
  if (!outer.known()) return 0;
  const int fd = ::fcntl(dir.fd(), F_DUPFD_CLOEXEC, 0);
  return fsHostClimbsTo(fd < 0 ? failure() : fd, outer);
}

// ---- calls by name -----------------------------------------------------------------

int FsAt::fd() const { return dir != nullptr ? dir->fd() : AT_FDCWD; }

int fsHostAt(std::string_view hostPath, FsAt& at, bool followLast) {
  const int held = fsHeldAt(hostPath, at, followLast);
  if (held != 0) return held < 0 ? held : 0;
  at = FsAt{nullptr, std::string(hostPath), false};
  return 0;
}

int fsAtOpenReading(const FsAt& at, int readFlags) {
  constexpr int readingFlags = O_NONBLOCK | O_NOFOLLOW | O_DIRECTORY | O_PATH;
  const int flags = O_RDONLY | O_CLOEXEC | (readFlags & readingFlags) | (at.noFollow ? O_NOFOLLOW : 0);
  const int fd = ::openat(at.fd(), at.name.c_str(), flags);
  return fd < 0 ? failure() : fd;
}

namespace {

int noLookFault(const FsAt&) { return 0; }

}  // namespace

int (*fsHostLookFault)(const FsAt& at) = noLookFault;

int fsAtStat(const FsAt& at, bool followLast, struct stat& st) {
  if (const int fault = fsHostLookFault(at)) return fault;
  const int flags = followLast && !at.noFollow ? 0 : AT_SYMLINK_NOFOLLOW;
  return ::fstatat(at.fd(), at.name.c_str(), &st, flags) == 0 ? 0 : failure();
}

int fsAtStatvfs(const FsAt& at, struct statvfs& st) {
  const int fd = fsAtOpenReading(at, O_PATH);
  if (fd < 0) return fd;
  const int rc = ::fstatvfs(fd, &st) == 0 ? 0 : failure();
  ::close(fd);
  return rc;
}

// ---- names -------------------------------------------------------------------------

int fsReadLinkAt(int dirFd, const std::string& name, std::string& text) {
  for (std::size_t room = 256;; room *= 2) {
    text.resize(room);
    const ssize_t n = ::readlinkat(dirFd, name.c_str(), text.data(), room);
    if (n < 0) {
      text.clear();
      return failure();
    }
    // A text that fills the room may have been cut: read again with more.
    if (static_cast<std::size_t>(n) < room) {
      text.resize(static_cast<std::size_t>(n));
      return 0;
    }
  }
}

// Reading the umask means setting it twice; the process never changes it, so
// once is enough for every file it creates or links.
namespace {

// The umask, read once: reading it sets it, for a moment.
mode_t hostUmask() {
  static const mode_t mask = [] {
    const mode_t was = ::umask(0);
    ::umask(was);
    return was;
  }();
  return mask;
}

}  // namespace

unsigned fsHostNewFileMode() { return newFileMode & ~hostUmask(); }

unsigned fsHostNewDirMode() { return newDirMode & ~hostUmask(); }

std::string fsHostDirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fsHostBaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
