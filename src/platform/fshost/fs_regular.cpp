/*
 * Gives the file API its no-follow stats and regular-only opens, and the host helpers beside them.
 * Node type bits and FsKind are mapped both ways. fsLstat and fsOpenRegular build a t_args record
 * and run it through the file API's locked dispatch, so they act in the caller's record.
 * fsReadFileAt reads a whole file relative to a directory already held open. The host-path helpers
 * put the working-directory prefix in front of node paths and stat host paths with or without
 * following a final link.
 */
#include "platform/fshost/fs_regular.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/common/host_read.h"
#include "platform/fshost/fs_handlers.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_proc.h"
#include "platform/fshost/fs_target.h"

namespace {

// Only the 0777 permission bits survive, and only directories and regular files get type bits. For
// example, host mode 0100644 becomes FS_S_IFREG | 0644, while a link or a FIFO keeps its
// permission bits alone.
std::uint16_t nodeMode(mode_t mode) {
  std::uint16_t type = S_ISDIR(mode) ? FS_S_IFDIR : S_ISREG(mode) ? FS_S_IFREG : 0;
  return static_cast<std::uint16_t>(type | (mode & 0777));
}

}  // namespace

std::uint16_t fsNodeTypeOf(FsKind kind) {
  switch (kind) {
    case FsKind::regular: return FS_S_IFREG;
    case FsKind::directory: return FS_S_IFDIR;
    case FsKind::symlink: return FS_S_IFLNK;
    default: return 0;
  }
}

FsKind fsKindOfNodeMode(unsigned mode) {
  switch (mode & FS_S_IFMT) {
    case FS_S_IFDIR: return FsKind::directory;
    case FS_S_IFREG: return FsKind::regular;
    case FS_S_IFLNK: return FsKind::symlink;
    default: return FsKind::other;
  }
}

int fsLstat(const char* path, t_stat* statBuf) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.statBuf = statBuf;
  fsRunLocked(fsLstatHandler, &args, false);
  return args.rc;
}

int fsOpenRegular(const char* path, unsigned options, bool followLast) {
  // The record FSopen would hand the table (the flat API sits above this layer).
  t_args args{};
  args.path = const_cast<char*>(path);
  // FS_O_REGULAR is always added; FS_O_NOFOLLOW only when followLast is false.
  args.options = options | FS_O_REGULAR | (followLast ? 0 : FS_O_NOFOLLOW);
  // Applies only where the options create the file.
  args.mode = 0666;
  fsInvoke(FS_OP_OPEN, args);
  return args.rc;
}

int fsReadFileAt(const FsDir& dir, const std::string& name, std::size_t limit, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
  const int fd = dir.openFile(name, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return fsKindRefusal(fd, true);
  // The kind is checked on the descriptor itself, so a name swapped after the open cannot change
  // what is read.
  int rc = fsAcceptOpenedKind(fd, false);
  if (rc == 0) rc = host_read_all(fd, limit, bytes);
  ::close(fd);
  // On any failure bytes is emptied, so a caller never sees part of a file; the host's -EFBIG
  // becomes the file API's FS_EFBIG.
  if (rc != 0) bytes.clear();
  return rc == -EFBIG ? FS_EFBIG : rc;
}

std::string fsHostPath(const std::string& nodePath) {
  std::unique_ptr<char[]> cwd(new char[FS_PATH_MAX + 2]);
  // The record FSgetcwd would hand the table.
  t_args args{};
  args.path = cwd.get();
  args.nbytes = FS_PATH_MAX + 2;
  fsInvoke(FS_OP_GETCWD, args);
  // Without a working directory from the file API, the node path is returned unchanged.
  if (args.rc != 1) return nodePath;
  // FSgetcwd answers "/" and the prefix, which never begins with "/" itself.
  return std::string(cwd.get() + 1) + nodePath;
}

std::string fsDirPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // "a/b/c" gives "a/b/"; "c" gives "".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int fsHostLstat(const std::string& path, T_fsHostStat& st, FsKind& kind) {
  struct stat host;
  FsAt at;
  if (const int rc = fsHostAt(path, at, false)) return rc;
  if (const int rc = fsAtStat(at, false, host)) return rc;
  kind = fsKindOf(host.st_mode);
  st.mode = nodeMode(host.st_mode);
  st.uid = host.st_uid;
  st.gid = host.st_gid;
  // Only a regular file reports a size; anything else reports 0.
  st.size = S_ISREG(host.st_mode) ? static_cast<unsigned long long>(host.st_size) : 0;
  st.mtime = static_cast<long>(host.st_mtim.tv_sec);
  st.id = fsFileIdOf(host);
  return 0;
}

int fsHostStatIsDir(const std::string& path, bool& isDir) {
  struct stat host;
  FsAt at;
  if (const int rc = fsHostAt(path, at)) return rc;
  // Here the final link is followed, unlike fsHostLstat.
  if (const int rc = fsAtStat(at, true, host)) return rc;
  isDir = S_ISDIR(host.st_mode);
  return 0;
}
