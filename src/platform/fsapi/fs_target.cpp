#include "platform/fsapi/fs_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/fsapi/fs_backend.h"

namespace {

// As the host's own resolution gives up on a chain of links.
constexpr int linkHopsLimit = 40;

FsTargetKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FsTargetKind::regular;
  if (S_ISCHR(mode)) return FsTargetKind::charDevice;
  if (S_ISDIR(mode)) return FsTargetKind::directory;
  return FsTargetKind::other;
}

void takeStat(const struct stat& st, FsTarget& target) {
  target.kind = kindOf(st.st_mode);
  target.file = fsFileIdOf(st);
  target.mode = st.st_mode & 07777;
}

// As an open by the process would be let: its effective ids.
bool mayAccess(const std::string& path, int how) { return ::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0; }

// The text of the link at path: 0, or minus the host's error number.
int readLink(const std::string& path, std::string& text) {
  for (std::size_t room = 256;; room *= 2) {
    std::unique_ptr<char[]> buffer(new char[room]);
    const ssize_t n = ::readlink(path.c_str(), buffer.get(), room);
    if (n < 0) return -errno;
    if (static_cast<std::size_t>(n) < room) {
      text.assign(buffer.get(), static_cast<std::size_t>(n));
      return 0;
    }
  }
}

// What the link at path, reading text, names: relative to the link's own directory.
std::string linkedPath(const std::string& path, const std::string& text) {
  return !text.empty() && text[0] == '/' ? text : fsHostDirectoryOf(path) + "/" + text;
}

// The directory that holds the final name: 0, or minus the host's error
// number (a directory that is missing or is none). Its path stays as spelt:
// a process that may not search a directory above its working directory
// still reaches it so.
int takeDirectory(const std::string& dir, FsTarget& target) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return -errno;
  if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
  target.directory = fsFileIdOf(st);
  target.directoryPath = dir;
  return 0;
}

// The final name path stands for, nothing following a link there.
int takeFinalName(const std::string& path, FsTarget& target) {
  // A directory named with a trailing '/' is named by its last component.
  std::string final = path;
  while (final.size() > 1 && final.back() == '/') final.pop_back();
  target.name = fsHostBaseOf(final);
  if (target.name.empty() && final != "/") return -ENOENT;
  return takeDirectory(fsHostDirectoryOf(final), target);
}

}  // namespace

bool FsTarget::reaches(const FsTarget& other) const {
  if (kind == FsTargetKind::charDevice || other.kind == FsTargetKind::charDevice) return false;
  if (file.known() && other.file.known()) return file == other.file;
  return directory.known() && directory == other.directory && name == other.name;
}

int fsResolveTarget(const std::string& hostPath, FsLinks links, FsTarget& target) {
  target = FsTarget{};
  std::string path = hostPath;
  bool throughLink = false;
  for (int hop = 0; hop <= linkHopsLimit; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return -errno;
      const int rc = takeFinalName(path, target);
      // A link that names nothing names no file to write: the writer would make one elsewhere.
      // Its target still says where that would be.
      return rc == 0 && throughLink ? FS_ENOTREG : rc;
    }
    if (!S_ISLNK(st.st_mode)) {
      takeStat(st, target);
      return takeFinalName(path, target);
    }
    if (links == FsLinks::refuse) return FS_ENOTREG;
    std::string text;
    if (int rc = readLink(path, text)) return rc;
    path = linkedPath(path, text);
    throughLink = true;
  }
  return -ELOOP;
}

int fsTargetAt(int dirFd, const std::string& name, FsTarget& target) {
  target = FsTarget{};
  target.name = name;
  struct stat dir;
  if (::fstat(dirFd, &dir) != 0) return -errno;
  target.directory = fsFileIdOf(dir);
  struct stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    takeStat(st, target);
  } else if (errno != ENOENT) {
    return -errno;
  }
  return 0;
}

FsTarget fsTargetNow(const FsTarget& target) {
  if (target.directoryPath.empty()) return target;
  FsTarget now = target;
  struct stat st;
  now.kind = FsTargetKind::missing;
  now.file = FsFileId{};
  now.mode = 0;
  if (::lstat(target.path().c_str(), &st) == 0) takeStat(st, now);
  return now;
}

int fsTargetWritable(const FsTarget& target, FsWriteWay way, bool devicesToo) {
  switch (target.kind) {
    case FsTargetKind::missing: break;
    case FsTargetKind::regular:
      // The superuser too: for a read-only file says that it is to stay as it is.
      if ((target.mode & S_IWUSR) == 0) return -EACCES;
      if (!target.directoryPath.empty() && !mayAccess(target.path(), W_OK)) return -errno;
      if (way == FsWriteWay::inPlace) return 0;
      break;
    case FsTargetKind::charDevice:
      return devicesToo ? 0 : FS_ENOTREG;
    default:
      return FS_ENOTREG;
  }
  // A new name of the directory's: the file made, or the one made beside it to replace it.
  if (!target.directoryPath.empty() && !mayAccess(target.directoryPath, W_OK | X_OK)) return -errno;
  return 0;
}

bool fsHostClimbsTo(int fd, const FsFileId& outer) {
  bool within = false;
  struct stat st;
  while (fd >= 0 && ::fstat(fd, &st) == 0) {
    within = fsFileIdOf(st) == outer;
    int up = within ? -1 : ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat above;
    // The host's root is its own parent: the climb ends there.
    if (up >= 0 && (::fstat(up, &above) != 0 || fsFileIdOf(above) == fsFileIdOf(st))) {
      ::close(up);
      up = -1;
    }
    ::close(fd);
    fd = up;
  }
  if (fd >= 0) ::close(fd);
  return within;
}

bool fsHostDirWithin(const std::string& dir, const FsFileId& outer) {
  return outer.known() && fsHostClimbsTo(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), outer);
}
