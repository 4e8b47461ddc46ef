#include "platform/fshost/fs_safetree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/common/run_key.h"
#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_runfiles.h"

namespace {

constexpr unsigned NEW_FILE_MODE = 0666;
constexpr std::size_t COPY_PIECE = 64 * 1024;

// The regular file at name in dir, replaced by the commit step: never
// anything else at that name, nor a file of the run (role, when the name is
// one already).
int replaceExisting(const FsDirRef& dir, const std::string& name, const char* role, const char** runRole,
                    FsReplacement& replacement) {
  FsTarget target;
  if (int rc = fsTargetAt(dir, name, target)) return rc;
  if (role == nullptr) {
    if (const int rc = fsRunFileRole(target, role)) return rc;
  }
  if (role != nullptr) {
    if (runRole != nullptr) *runRole = role;
    return -EEXIST;
  }
  const int fd = replacement.begin(target, run_scratch_name(runScratchFileTemp));
  return fd < 0 ? fd : 0;
}

}  // namespace

long FsSafeFile::write(const char* data, std::size_t n) {
  return replacing_m ? replacement_m.write(data, n) : fsWriteAllHost(fd_m, data, n);
}

int FsSafeFile::finish() {
  int rc;
  if (replacing_m) {
    rc = replacement_m.commit(FsReplaceSync::ordered);
  } else {
    rc = fsCloseHost(fd_m);
    fd_m = -1;
    if (rc != 0) abandon();
  }
  made_m = FsTarget{};
  replacing_m = false;
  return rc;
}

// A file given up that cannot be closed or removed stays a part-written
// file in the tree being made: the failure that gave it up ends the whole.
void FsSafeFile::abandon() {
  if (replacing_m) replacement_m.abandon();
  if (fd_m >= 0) static_cast<void>(fsCloseHost(fd_m));
  fd_m = -1;
  if (made_m.resolved()) static_cast<void>(fsTargetRemove(made_m));
  made_m = FsTarget{};
  replacing_m = false;
}

int C_fsSafeTree::open(const std::string& baseDir) {
  close();
  baseDir_m = baseDir;
  return FsDir::open(fsHostPath(baseDir), base_m);
}

void C_fsSafeTree::close() {
  cached_m.reset();
  base_m.reset();
  cachedRel_m.clear();
}

int C_fsSafeTree::openDir(const std::string& relDir, FsDirRef& dir) {
  if (relDir.empty()) {
    dir = base_m;
    return base_m == nullptr ? -EBADF : 0;
  }
  if (cached_m == nullptr || relDir != cachedRel_m) {
    cached_m.reset();
    if (int rc = walk(relDir, cached_m)) return rc;
    cachedRel_m = relDir;
  }
  dir = cached_m;
  return 0;
}

// One component at a time, each opened without following a link and made
// where missing.
int C_fsSafeTree::walk(const std::string& relDir, FsDirRef& dir) {
  if (base_m == nullptr) return -EBADF;
  FsDirRef cur = base_m;
  std::size_t pos = 0;
  while (pos <= relDir.size()) {
    std::size_t slash = relDir.find('/', pos);
    if (slash == std::string::npos) slash = relDir.size();
    const std::string part = relDir.substr(pos, slash - pos);
    pos = slash + 1;
    FsDirRef next;
    if (int rc = cur->openDir(part, true, next)) return rc;
    cur = next;
  }
  dir = cur;
  return 0;
}

int C_fsSafeTree::makeDir(const FsDirRef& dir, const std::string& name, unsigned mode) {
  const int rc = dir->makeDir(name, mode & 0777);
  if (rc != -EEXIST) return rc;
  FsTarget there;
  return fsTargetAt(dir, name, there) == 0 && there.kind == FsKind::directory ? 0 : -EEXIST;
}

int C_fsSafeTree::createFile(const FsDirRef& dir, const std::string& name, FsSafeFile& file, const char** runRole) {
  file.abandon();
  if (runRole != nullptr) *runRole = nullptr;
  // The name a file of the run is to have, though nothing stands there yet, is as much the run's.
  const char* role = fsRunFileNamed(*dir, name);
  // Made exclusively: only a new regular file opens, never anything that stood there.
  int fd = role != nullptr ? -EEXIST : dir->openFile(name, O_WRONLY | O_CREAT | O_EXCL, NEW_FILE_MODE);
  if (fd == -EEXIST) {
    const int rc = replaceExisting(dir, name, role, runRole, file.replacement_m);
    if (rc == 0) file.replacing_m = true;
    return rc;
  }
  if (fd < 0) return fsKindRefusal(fd, true);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int rc = -errno;
    ::close(fd);
    return rc;
  }
  file.fd_m = fd;
  file.made_m.dir = dir;
  file.made_m.name = name;
  file.made_m.file = fsFileIdOf(st);
  fsNoteFreshFile(fd, file.made_m.file);
  return 0;
}

int C_fsSafeTree::openFile(const FsDirRef& dir, const std::string& name, int& fd) {
  fd = dir->openFile(name, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return fd;
  if (int rc = fsAcceptOpenedKind(fd, false)) {
    ::close(fd);
    fd = -1;
    return rc;
  }
  return 0;
}

int C_fsSafeTree::copyData(int from, FsSafeFile& to) {
  std::unique_ptr<char[]> piece(new char[COPY_PIECE]);
  for (;;) {
    ssize_t n = ::read(from, piece.get(), COPY_PIECE);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -errno;
    if (n == 0) return 0;
    long w = to.write(piece.get(), static_cast<std::size_t>(n));
    if (w != n) return w < 0 ? static_cast<int>(w) : -EIO;
  }
}
