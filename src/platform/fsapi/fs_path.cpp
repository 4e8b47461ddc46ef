// Paths of the host back-end: full paths behind the task's prefix, and the
// prefix itself (FSchdir, FSgetcwd).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_beneath.h"
#include "platform/fsapi/fs_unix.h"

namespace {

constexpr int FS_ENOENT = -2;
constexpr int FS_ENAMETOOLONG = -36;
constexpr int FS_EINVAL = -22;
constexpr int FS_ENOTDIR = -20;
constexpr int FS_EACCES = -13;
constexpr int FS_PREFIX_MAX = FS_PATH_MAX - 1;

bool isComponent(const char* p, const char* name, std::size_t len) {
  return std::strncmp(p, name, len) == 0 && (p[len] == '/' || p[len] == '\0');
}

// The node root of the tests (fsSetNodeRoot), a path-only descriptor of it
// and its host path as the kernel names it; used under the back-end's lock.
bool nodeRootSet_g = false;
std::string nodeRoot_g;
int nodeRootFd_g = -1;
std::string nodeRootReal_g;

// A full path below the node root, pinned: "/proc/self/fd/N/name" with N a
// descriptor of the directory that holds name, resolved beneath the root, so
// that the host call that takes it cannot leave the root through a link
// swapped in on the way. lasting names the same file by the root's path, for
// the back-end's records that outlive the call. A link needs two paths at
// once, hence two slots, taken in turn.
struct PinnedPath {
  int dirFd = -1;
  std::string pinned;
  std::string lasting;
};
PinnedPath pinnedPaths_g[2];
unsigned nextPinned_g = 0;

// Drops the last component of a prefix ("a/b/" -> "a/"); false at the start.
bool dropLastComponent(std::string& prefix) {
  if (prefix.empty()) return false;
  prefix.pop_back();
  std::size_t slash = prefix.rfind('/');
  prefix.erase(slash == std::string::npos ? 0 : slash + 1);
  return true;
}

// The prefix after walking path from the current one; climbedAbove tells
// whether a ".." left the start. The prefix never begins with "/", so even
// an absolute path stays relative to the process's current directory, or
// to the node root while one is set.
std::string walkPrefix(const FProc& rec, const char* path, bool* climbedAbove = nullptr) {
  std::string prefix = path[0] == '/' ? std::string() : std::string(rec.fp_workDir, rec.prefixLength());
  const char* p = path;
  while (*p) {
    if (*p == '/') {
      ++p;
    } else if (isComponent(p, ".", 1)) {
      p += 1;
    } else if (isComponent(p, "..", 2)) {
      if (!dropLastComponent(prefix) && climbedAbove) *climbedAbove = true;
      p += 2;
    } else {
      while (*p && *p != '/') prefix += *p++;
      prefix += '/';
    }
  }
  return prefix;
}

}  // namespace

void fsSetNodeRoot(const char* dir) {
  if (nodeRootFd_g >= 0) ::close(nodeRootFd_g);
  nodeRootFd_g = dir ? ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  nodeRootReal_g = nodeRootFd_g >= 0 ? fsHostPathOfFd(nodeRootFd_g) : "";
  nodeRootSet_g = dir != nullptr;
  nodeRoot_g = dir ? dir : "";
}

namespace {

// A failed resolution as the node sees it: a path that leaves the root
// names nothing there.
int beneathError(int negativeErrno) {
  return negativeErrno == -EXDEV ? FS_ENOENT : unix_errno_to_orva(-negativeErrno);
}

// below with every link in it resolved, when it names something; a path
// that leaves the root answers FS_ENOENT.
int resolveExisting(std::string& below) {
  int fd = fsBeneathPath(nodeRootFd_g, below, false);
  if (fd == -ENOENT || fd == -ENOTDIR) return 0;
  if (fd < 0) return beneathError(fd);
  std::string real = fsHostPathOfFd(fd);
  ::close(fd);
  if (real == nodeRootReal_g) {
    below.clear();
  } else if (real.compare(0, nodeRootReal_g.size() + 1, nodeRootReal_g + "/") == 0) {
    below = real.substr(nodeRootReal_g.size() + 1);
  } else {
    return FS_ENOENT;
  }
  return 0;
}

bool isLinkIn(int dirFd, const std::string& name) {
  struct stat st;
  return !name.empty() && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// below ("" the root) pinned into the next slot. With follow, a final link
// is resolved first, and one that still names nothing fails: creating a
// file through a dangling link could create it anywhere.
int pinBeneath(std::string below, FsLast last, char** full) {
  if (last == FsLast::follow) {
    if (int rc = resolveExisting(below)) return rc;
  }
  std::size_t slash = below.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : below.substr(0, slash);
  std::string name = slash == std::string::npos ? below : below.substr(slash + 1);
  int dirFd = fsBeneathPath(nodeRootFd_g, dir, true);
  if (dirFd < 0) return beneathError(dirFd);
  if (last == FsLast::follow && isLinkIn(dirFd, name)) {
    ::close(dirFd);
    return FS_ENOENT;
  }
  PinnedPath& slot = pinnedPaths_g[nextPinned_g++ % 2];
  if (slot.dirFd >= 0) ::close(slot.dirFd);
  slot.dirFd = dirFd;
  slot.pinned = "/proc/self/fd/" + std::to_string(dirFd) + (name.empty() ? "" : "/" + name);
  slot.lasting = nodeRoot_g + (below.empty() ? "" : "/" + below);
  *full = &slot.pinned[0];
  return 0;
}

}  // namespace

// Below the node root: the walked path, its final "/" dropped, pinned
// beneath the root; -13 when it climbs above the root.
static int fsRootedPath(const char* path, FsLast last, char** full) {
  bool climbedAbove = false;
  std::string below = walkPrefix(*fp, path, &climbedAbove);
  if (climbedAbove) return FS_EACCES;
  if (!below.empty()) below.pop_back();
  if (nodeRootFd_g < 0) return FS_ENOENT;
  return pinBeneath(below, last, full);
}

const char* fsHostLastingPath(const char* full) {
  for (const PinnedPath& slot : pinnedPaths_g) {
    if (full == slot.pinned.c_str()) return slot.lasting.c_str();
  }
  return full;
}

int fsFullPath(const char* path, char** full, FsLast last) {
  if (!path) return FS_EINVAL;
  std::size_t len = std::strlen(path);
  if (len + fp->prefixLength() > FS_PREFIX_MAX) return FS_ENAMETOOLONG;
  if (nodeRootSet_g) return fsRootedPath(path, last, full);
  std::memcpy(fp->fp_workDirEnd, path, len + 1);
  if (fp->fp_workDir[0] == '\0') std::strcpy(fp->fp_workDir, ".");
  *full = fp->fp_workDir;
  return 0;
}

int fsChDir(t_args* args) {
  char* full;
  int rc = fsFullPath(args->path, &full);
  if (rc) return rc;
  struct stat st;
  if (::stat(full, &st) != 0) return unix_to_orva_return(-1);
  // Building the full path may write behind the prefix; the prefix is intact.
  *fp->fp_workDirEnd = '\0';
  if (!S_ISDIR(st.st_mode)) return FS_ENOTDIR;
  std::string prefix = walkPrefix(*fp, args->path);
  if (prefix.size() > FS_PREFIX_MAX) return -1;
  std::memcpy(fp->fp_workDir, prefix.c_str(), prefix.size() + 1);
  fp->fp_workDirEnd = fp->fp_workDir + prefix.size();
  return 1;
}

int fsGetcwd(t_args* args) {
  if (!args->path || args->nbytes < 2) return FS_EINVAL;
  char* out = args->path;
  out[0] = '/';
  out[args->nbytes - 1] = '\0';
  std::size_t room = static_cast<std::size_t>(args->nbytes - 2);
  std::size_t len = static_cast<std::size_t>(fp->prefixLength());
  std::size_t n = len < room ? len : room;
  std::memcpy(out + 1, fp->fp_workDir, n);
  out[1 + n] = '\0';
  return 1;
}
