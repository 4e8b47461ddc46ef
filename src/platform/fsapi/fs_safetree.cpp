#include "platform/fsapi/fs_safetree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/common/run_key.h"
#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_proc.h"
#include "platform/fsapi/fs_runfiles.h"
#include "platform/fsapi/fs_target.h"

namespace {

constexpr mode_t NEW_DIR_MODE = 0777;
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr int TEMP_ATTEMPTS = 100;
constexpr std::size_t COPY_PIECE = 64 * 1024;

int failure() { return -errno; }

std::uint16_t nodeMode(mode_t mode) {
  std::uint16_t type = S_ISDIR(mode) ? FS_S_IFDIR : S_ISREG(mode) ? FS_S_IFREG : 0;
  return static_cast<std::uint16_t>(type | (mode & 0777));
}

int dropOpened(int& fd, int rc) {
  ::close(fd);
  fd = -1;
  return rc;
}

// Opens name in dirFd and keeps it only when it is a regular file; st
// receives its status.
int openRegular(int dirFd, const std::string& name, int flags, mode_t mode, int& fd, struct stat& st) {
  fd = ::openat(dirFd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return failure();
  fsNoteFdGone(fd);
  st = {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return dropOpened(fd, S_ISDIR(st.st_mode) ? -EISDIR : -EINVAL);
  return 0;
}

// An existing regular file of name in dirFd, emptied for writing: never
// anything else at that name (it is not even opened), nor a file of the run
// (role, when the name is one already).
int emptyExisting(int dirFd, const std::string& name, int& fd, const char* role, const char** runRole) {
  FsTarget target;
  if (int rc = fsTargetAt(dirFd, name, target)) return rc;
  if (role == nullptr) role = fsRunFileRole(target);
  if (role != nullptr) {
    if (runRole != nullptr) *runRole = role;
    return -EEXIST;
  }
  if (int rc = fsTargetWritable(target, FsWriteWay::inPlace)) return rc;
  struct stat st;
  if (int rc = openRegular(dirFd, name, O_WRONLY, 0, fd, st)) return rc;
  // Not the file judged: something was put at the name since.
  if (fsFileIdOf(st) != target.file) return dropOpened(fd, -EAGAIN);
  if (::ftruncate(fd, 0) != 0) return dropOpened(fd, failure());
  fsNoteFreshFile(fd, fsFileIdOf(st));
  return 0;
}

// A name nobody else is likely to pick: a counter and the clock, in base 36.
std::string tempSuffix(unsigned attempt) {
  static unsigned long counter = 0;
  unsigned long long seed = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  seed ^= (++counter + attempt) * 0x9E3779B97F4A7C15ULL ^ static_cast<unsigned long long>(::getpid());
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  for (int i = 0; i < 6; ++i, seed /= 36) text += digits[seed % 36];
  return text;
}

// A new file (mode 0666, never an existing one) in dirFd named prefix and a
// unique suffix: that name in name, its identity in st. A descriptor or the
// failure.
int newTempIn(int dirFd, const std::string& prefix, std::string& name, T_fsHostStat& st) {
  for (unsigned attempt = 0; attempt < TEMP_ATTEMPTS; ++attempt) {
    name = prefix + tempSuffix(attempt);
    int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return failure();
    fsNoteFdGone(fd);
    struct stat host;
    if (::fstat(fd, &host) == 0) {
      st.id = fsFileIdOf(host);
      // A new file: what is written through fd changes no other file.
      fsNoteFreshFile(fd, st.id);
    }
    return fd;
  }
  return -EEXIST;
}

// The regular file a replacement of path replaces, as the gate resolves and
// judges it (fs_target.h): path itself, or the file its final link names
// (file receives its path, old its stat); exists false when nothing is there
// yet. Refused as the gate refuses a replacement: anything but a regular
// file, one without its owner's write bit, one the process may not write.
int replacedFile(const std::string& path, bool followLink, std::string& file, struct stat& old, bool& exists) {
  exists = false;
  FsTarget target;
  int rc = fsResolveTarget(path, followLink ? FsLinks::follow : FsLinks::refuse, target);
  if (rc == 0) rc = fsTargetWritable(target, FsWriteWay::replacing);
  if (rc != 0) return rc;
  // The name as given where no link led elsewhere: the texts that name the temporary keep its spelling.
  const bool linked = ::lstat(path.c_str(), &old) == 0 && S_ISLNK(old.st_mode);
  file = linked ? target.path() : path;
  if (target.kind == FsTargetKind::missing) return 0;
  if (::lstat(file.c_str(), &old) != 0) return failure();
  exists = true;
  return 0;
}

// The replaced file's owner and group where the process may set them, then
// its mode; a group not kept gets the others' rights only.
void takeOver(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  mode_t mode = old.st_mode & 07777;
  struct stat made;
  if (::fstat(fd, &made) != 0 || made.st_gid != old.st_gid) mode = (mode & ~mode_t(070)) | ((mode & 07) << 3);
  ::fchmod(fd, mode);
}

// The errors by which a file system says that it cannot do what a flag of
// renameat2 asks (exchange two names, refuse to replace one), as opposed to
// a rename that failed.
bool cannotRename(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

namespace FsSafeTree {

std::string hostPath(const std::string& nodePath) {
  std::unique_ptr<char[]> cwd(new char[FS_PATH_MAX + 2]);
  if (FSgetcwd(cwd.get(), FS_PATH_MAX + 2) != 1) return nodePath;
  // FSgetcwd answers "/" and the prefix, which never begins with "/" itself.
  return std::string(cwd.get() + 1) + nodePath;
}

std::string dirPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int lstat(const std::string& path, T_fsHostStat& st, EntryKind& kind) {
  struct stat host;
  if (::lstat(path.c_str(), &host) != 0) return failure();
  kind = S_ISREG(host.st_mode) ? regularFile : S_ISDIR(host.st_mode) ? directory : otherKind;
  st.mode = nodeMode(host.st_mode);
  st.uid = host.st_uid;
  st.gid = host.st_gid;
  st.size = S_ISREG(host.st_mode) ? static_cast<unsigned long long>(host.st_size) : 0;
  st.mtime = static_cast<long>(host.st_mtim.tv_sec);
  st.id = fsFileIdOf(host);
  return 0;
}

int statIsDir(const std::string& path, bool& isDir) {
  struct stat host;
  if (::stat(path.c_str(), &host) != 0) return failure();
  isDir = S_ISDIR(host.st_mode);
  return 0;
}

std::string replacementDirectory(const std::string& path) {
  FsTarget target;
  if (fsResolveTarget(path, FsLinks::follow, target) != 0) return fsHostDirectoryOf(path);
  return target.directoryPath;
}

int rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : failure();
}

bool keptByCommit(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  return st.st_ctim.tv_sec != st.st_mtim.tv_sec || st.st_ctim.tv_nsec != st.st_mtim.tv_nsec;
}

namespace {

long writeEach(int fd, const char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return failure();
    if (w == 0) return static_cast<long>(done);
    done += static_cast<std::size_t>(w);
  }
  return static_cast<long>(n);
}

}  // namespace

long writeAll(int fd, const char* data, std::size_t n) {
  fsNoteChange();
  const long result = writeEach(fd, data, n);
  fsNoteWriteAll(fd, data, n, result);
  return result;
}

int close(int fd) {
  if (fd < 0) return 0;
  fsNoteFdGone(fd);
  // A file system may report a write it could not complete only here.
  return ::close(fd) == 0 || errno == EINTR ? 0 : -errno;
}

}  // namespace FsSafeTree

int FsReplacement::begin(const std::string& path, const std::string& prefix, bool followLink) {
  abandon();
  std::string file;
  struct stat old;
  if (int rc = replacedFile(path, followLink, file, old, replaces_m)) return rc;
  dir_m = fsHostDirectoryOf(file);
  name_m = fsHostBaseOf(file);
  dirFd_m = ::open(dir_m.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_m < 0) return failure();
  T_fsHostStat made{};
  const int fd = newTempIn(dirFd_m, prefix, temp_m, made);
  if (fd < 0) {
    temp_m.clear();
    closeDirectory();
    return fd;
  }
  fd_m = fd;
  id_m = made.id;
  if (replaces_m) takeOver(fd_m, old);
  return fd_m;
}

long FsReplacement::write(const char* data, std::size_t n) {
  // Large enough that the hint costs nothing beside the writes it follows.
  constexpr unsigned long long writeBackStep = 4ull << 20;
  const long written = FsSafeTree::writeAll(fd_m, data, n);
  if (written > 0) written_m += static_cast<unsigned long long>(written);
  if (written_m - started_m >= writeBackStep) {
    // Only a hint: a failure shows at commit's flush.
    ::sync_file_range(fd_m, static_cast<off_t>(started_m), static_cast<off_t>(written_m - started_m),
                      SYNC_FILE_RANGE_WRITE);
    started_m = written_m;
  }
  return written;
}

int FsReplacement::commit(FsReplaceSync sync, bool (*stillWanted)()) {
  kept_m.clear();
  if (fd_m < 0) return -EBADF;
  const bool durable = sync == FsReplaceSync::durable;
  int rc = durable && ::fsync(fd_m) != 0 ? failure() : 0;
  const int closed = FsSafeTree::close(fd_m);
  fd_m = -1;
  if (rc == 0) rc = closed;
  if (rc == 0 && stillWanted != nullptr && !stillWanted()) rc = -EINTR;
  if (rc == 0) rc = putInPlace(durable);
  if (rc != 0) {
    abandon();
    return rc;
  }
  temp_m.clear();
  closeDirectory();
  return 0;
}

std::string FsReplacement::keptPath() const {
  if (kept_m.empty() || dir_m == ".") return kept_m;
  return (dir_m == "/" ? dir_m : dir_m + "/") + kept_m;
}

// The old file is exchanged for the new one, so that it still has a name
// until the directory is on disk (settleExchange). An ordered replacement,
// and one where the file system cannot exchange, renames over it at once.
int FsReplacement::putInPlace(bool durable) {
  fsNoteChange();
  if (durable && replaces_m) {
    if (::renameat2(dirFd_m, temp_m.c_str(), dirFd_m, name_m.c_str(), RENAME_EXCHANGE) == 0) return settleExchange();
    if (!cannotRename(errno)) return failure();
  }
  return renameInPlace(durable);
}

// The new file takes the name by a rename: over the old file (ordered, or
// where the file system cannot exchange), else only while the name is still
// free, as it was at begin.
int FsReplacement::renameInPlace(bool durable) {
  const char* temp = temp_m.c_str();
  const char* name = name_m.c_str();
  int moved = replaces_m ? -1 : ::renameat2(dirFd_m, temp, dirFd_m, name, RENAME_NOREPLACE);
  if (moved != 0 && (replaces_m || cannotRename(errno))) moved = ::renameat(dirFd_m, temp, dirFd_m, name);
  if (moved != 0) return failure();
  temp_m.clear();
  if (!durable || ::fsync(dirFd_m) == 0) return 0;
  const int rc = failure();
  // A name that was free is given up again, as long as it holds the new
  // file: the commit failed, so nothing stands there, as before. Where it
  // cannot go, the new file stays: no old file was there to lose.
  struct stat st;
  if (!replaces_m && ::fstatat(dirFd_m, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && fsFileIdOf(st) == id_m)
    ::unlinkat(dirFd_m, name, 0);
  return rc;
}

// The new file has the name, the old one the temporary's. Once the directory
// is on disk the old file goes; a directory that cannot be flushed gets the
// old file back.
int FsReplacement::settleExchange() {
  if (::fsync(dirFd_m) != 0) {
    const int rc = failure();
    putOldBack();
    return rc;
  }
  if (::unlinkat(dirFd_m, temp_m.c_str(), 0) != 0 && errno != ENOENT) {
    const int rc = failure();
    keepOld();
    return rc;
  }
  temp_m.clear();
  return 0;
}

// By a second exchange, after which the temporary's name holds the new file
// for abandon to remove; else by a rename over the new file; else both stay.
void FsReplacement::putOldBack() {
  const char* temp = temp_m.c_str();
  const char* name = name_m.c_str();
  if (::renameat2(dirFd_m, temp, dirFd_m, name, RENAME_EXCHANGE) == 0) return;
  if (::renameat(dirFd_m, temp, dirFd_m, name) == 0) {
    temp_m.clear();
    return;
  }
  keepOld();
}

// The old file, under the temporary's name, leaves the names that abandon
// and the sweeps remove, for one of its own (a rename that replaces nothing,
// or where the file system cannot refuse, a link). Where neither can be
// made it keeps the temporary's name: abandon leaves it, and the sweep of
// dead runs knows it by its change since its last write (keptByCommit).
void FsReplacement::keepOld() {
  std::string keep = name_m + ".kept_" + tempSuffix(0);
  // A file whose own name looks like a run's temporary: the kept name must not.
  if (!run_scratch_key(keep).empty()) keep = "kept_" + keep;
  const char* temp = temp_m.c_str();
  kept_m = temp_m;
  if (::renameat2(dirFd_m, temp, dirFd_m, keep.c_str(), RENAME_NOREPLACE) == 0) {
    kept_m = keep;
  } else if (cannotRename(errno) && ::linkat(dirFd_m, temp, dirFd_m, keep.c_str(), 0) == 0) {
    kept_m = keep;
    // Where this fails, the temporary's name stays a second name of the kept
    // file: removing it later removes no bytes.
    ::unlinkat(dirFd_m, temp, 0);
  }
  temp_m.clear();
}

void FsReplacement::abandon() {
  if (fd_m >= 0) FsSafeTree::close(fd_m);
  fd_m = -1;
  if (dirFd_m >= 0 && !temp_m.empty()) ::unlinkat(dirFd_m, temp_m.c_str(), 0);
  temp_m.clear();
  closeDirectory();
}

void FsReplacement::closeDirectory() {
  if (dirFd_m >= 0) ::close(dirFd_m);
  dirFd_m = -1;
}

int C_fsSafeTree::open(const std::string& baseDir) {
  close();
  baseDir_m = baseDir;
  baseFd_m = ::open(FsSafeTree::hostPath(baseDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return baseFd_m < 0 ? failure() : 0;
}

void C_fsSafeTree::close() {
  FsSafeTree::close(cachedFd_m);
  FsSafeTree::close(baseFd_m);
  cachedFd_m = baseFd_m = -1;
  cachedRel_m.clear();
}

int C_fsSafeTree::openDir(const std::string& relDir, int& dirFd) {
  if (relDir.empty()) {
    dirFd = baseFd_m;
    return baseFd_m < 0 ? -EBADF : 0;
  }
  if (cachedFd_m < 0 || relDir != cachedRel_m) {
    FsSafeTree::close(cachedFd_m);
    cachedFd_m = -1;
    int rc = walk(relDir, cachedFd_m);
    if (rc != 0) return rc;
    cachedRel_m = relDir;
  }
  dirFd = cachedFd_m;
  return 0;
}

// One component at a time, each opened without following a link; only the
// last descriptor is kept.
int C_fsSafeTree::walk(const std::string& relDir, int& dirFd) {
  int cur = baseFd_m;
  std::size_t pos = 0;
  while (pos <= relDir.size()) {
    std::size_t slash = relDir.find('/', pos);
    if (slash == std::string::npos) slash = relDir.size();
    std::string part = relDir.substr(pos, slash - pos);
    pos = slash + 1;
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(cur, part.c_str(), flags);
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(cur, part.c_str(), NEW_DIR_MODE) == 0 || errno == EEXIST) next = ::openat(cur, part.c_str(), flags);
    }
    int rc = next < 0 ? failure() : 0;
    if (cur != baseFd_m) ::close(cur);
    if (rc != 0) return rc;
    cur = next;
  }
  dirFd = cur;
  return 0;
}

int C_fsSafeTree::makeDir(int dirFd, const std::string& name, unsigned mode) {
  if (::mkdirat(dirFd, name.c_str(), static_cast<mode_t>(mode & 0777)) == 0) return 0;
  if (errno != EEXIST) return failure();
  struct stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return 0;
  return -EEXIST;
}

int C_fsSafeTree::createFile(int dirFd, const std::string& name, int& fd, const char** runRole) {
  if (runRole != nullptr) *runRole = nullptr;
  // The name a file of the run is to have, though nothing stands there yet, is as much the run's.
  const char* role = fsRunFileNamed(dirFd, name);
  struct stat st;
  const int rc = role != nullptr ? -EEXIST : openRegular(dirFd, name, O_WRONLY | O_CREAT | O_EXCL, NEW_FILE_MODE, fd, st);
  if (rc == -EEXIST) return emptyExisting(dirFd, name, fd, role, runRole);
  if (rc == 0) fsNoteFreshFile(fd, fsFileIdOf(st));
  return rc;
}

int C_fsSafeTree::openFile(int dirFd, const std::string& name, int& fd) {
  struct stat st;
  return openRegular(dirFd, name, O_RDONLY, 0, fd, st);
}

int C_fsSafeTree::copyData(int from, int to) {
  std::unique_ptr<char[]> piece(new char[COPY_PIECE]);
  for (;;) {
    ssize_t n = ::read(from, piece.get(), COPY_PIECE);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure();
    if (n == 0) return 0;
    long w = FsSafeTree::writeAll(to, piece.get(), static_cast<std::size_t>(n));
    if (w != n) return w < 0 ? static_cast<int>(w) : -EIO;
  }
}
