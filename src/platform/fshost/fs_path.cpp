// Paths of the host back-end: full paths behind the task's prefix, and the
// prefix itself (FSchdir, FSgetcwd).
#include "platform/fshost/fs_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_beneath.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_hold.h"
#include "platform/fshost/fs_unix.h"

namespace {

constexpr int FS_PREFIX_MAX = FS_PATH_MAX - 1;

bool isComponent(const char* p, const char* name, std::size_t len) {
  return std::strncmp(p, name, len) == 0 && (p[len] == '/' || p[len] == '\0');
}

// Whether the tests set a node root (fsSetNodeRoot, kept by fs_beneath);
// used under the back-end's lock.
bool nodeRootSet_g = false;

// Drops the last component of a prefix ("a/b/" -> "a/"); false at the start.
bool dropLastComponent(std::string& prefix) {
  if (prefix.empty()) return false;
  prefix.pop_back();
  std::size_t slash = prefix.rfind('/');
  prefix.erase(slash == std::string::npos ? 0 : slash + 1);
  return true;
}

// Beneath a node root, where a ".." climbs from: the directory the prefix
// leads to, its links followed, as the host takes "L/../x" (L a link to
// d/e: d/x), never the spelling's x beside L. 0, or the node error of a
// prefix that names no directory there.
int climbStart(std::string& prefix) {
  if (!nodeRootSet_g || prefix.empty()) return 0;
  std::string below = prefix.substr(0, prefix.size() - 1);
  if (const int rc = fsBeneathDirectory(below)) return rc;
  prefix = below.empty() ? below : below + "/";
  return 0;
}

// The prefix after walking path from the current one, or the node error
// where it cannot be walked: FS_EACCES for a ".." that leaves the start (an
// empty prefix: the node root, or the process's current directory, which
// then stays), or a ".." after what names no directory beneath the root.
// The prefix never begins with "/", so even an absolute path stays relative
// to the process's current directory, or to the node root while one is set.
int walkPrefix(const FProc& rec, const char* path, std::string& prefix) {
  prefix = path[0] == '/' ? std::string() : std::string(rec.fp_workDir, rec.prefixLength());
  int rc = 0;
  const char* p = path;
  while (*p) {
    if (*p == '/') {
      ++p;
    } else if (isComponent(p, ".", 1)) {
      p += 1;
    } else if (isComponent(p, "..", 2)) {
      if (rc == 0) rc = climbStart(prefix);
      if (!dropLastComponent(prefix) && rc == 0) rc = FS_EACCES;
      p += 2;
    } else {
      while (*p && *p != '/') prefix += *p++;
      prefix += '/';
    }
  }
  return rc;
}

}  // namespace

int fsSetNodeRoot(const char* dir) {
  const int rc = fsBeneathSetRoot(dir);
  nodeRootSet_g = dir != nullptr && rc == 0;
  return rc;
}

// Below the node root: the walked path, its final "/" dropped; 0, or
// walkPrefix's error (-13 when it climbs above the root).
static int fsRootedBelow(const char* path, std::string& below) {
  const int rc = walkPrefix(*fp, path, below);
  if (!below.empty()) below.pop_back();
  return rc;
}

// The rooted path for a call by name: through a hold beneath the root where
// one holds it, else pinned beneath the root.
static int fsRootedAt(const char* path, FsLast last, FsAt& at) {
  std::string below;
  if (const int rc = fsRootedBelow(path, below)) return rc;
  if (const int held = fsHeldAt(fsBeneathSpelling(below), at, last == FsLast::follow))
    return held < 0 ? fsNodeCode(held) : 0;
  return fsBeneathPin(below, last == FsLast::follow, at);
}

int fsPathLeavesRoot(const char* path) {
  if (!nodeRootSet_g) return 0;
  std::string below;
  const int rc = fsRootedBelow(path, below);
  if (rc == FS_EACCES) return 1;
  return rc == 0 ? fsBeneathLeaves(below) : rc;
}

namespace {

// Beneath the node root: a final link spelt as a directory is followed where
// the name is written, and refused where the name itself is removed or
// renamed, as fsResolveTarget takes it without a root.
int rootedTarget(const char* path, FsLinks links, FsTarget& target) {
  std::string below;
  if (const int rc = fsRootedBelow(path, below)) return rc;
  const bool slash = fsSpeltAsDirectory(path);
  const int rc = fsBeneathTarget(below, slash && links != FsLinks::keep ? FsLinks::follow : links, target);
  if (rc != 0 || !slash) return rc;
  target.endsInSlash = true;
  return target.kind == FsKind::symlink ? FS_ENOTDIR : 0;
}

}  // namespace

int fsNodeTarget(const char* path, FsLinks links, FsTarget& target) {
  if (!path) return FS_EINVAL;
  if (std::strlen(path) + fp->prefixLength() > FS_PREFIX_MAX) return FS_ENAMETOOLONG;
  const int rc = nodeRootSet_g ? rootedTarget(path, links, target)
                               : fsNodeCode(fsResolveTarget(fsNodeSpelling(path), links, target));
  if (rc == 0 && target.endsInSlash && target.kind != FsKind::directory && target.kind != FsKind::missing)
    return FS_ENOTDIR;
  return rc;
}

int fsNodeAt(const char* path, FsAt& at, FsLast last) {
  if (!path) return FS_EINVAL;
  if (std::strlen(path) + fp->prefixLength() > FS_PREFIX_MAX) return FS_ENAMETOOLONG;
  // The common case, no prefix, asks the holds of the path as it stands, without a copy.
  const bool bare = !nodeRootSet_g && fp->prefixLength() == 0 && path[0] != '\0';
  const int rc = nodeRootSet_g ? fsRootedAt(path, last, at)
                               : fsNodeCode(fsHostAt(bare ? std::string_view(path) : fsNodeSpelling(path), at,
                                                     last == FsLast::follow));
  // A name that stands for no directory is not one spelt as a directory's: a missing one fails as the call fails.
  struct stat st;
  if (rc == 0 && fsSpeltAsDirectory(path) && at.dir != nullptr && fsAtStat(at, true, st) == 0 && !S_ISDIR(st.st_mode))
    return FS_ENOTDIR;
  return rc;
}

std::string fsNodeSpelling(const char* path) {
  if (nodeRootSet_g) {
    std::string below;
    fsRootedBelow(path, below);
    return fsBeneathSpelling(below);
  }
  std::string host = std::string(fp->fp_workDir, fp->prefixLength()) + path;
  return host.empty() ? "." : host;
}

int fsChDir(t_args* args) {
  FsAt at;
  if (const int rc = fsNodeAt(args->path, at)) return rc;
  struct stat st;
  if (const int rc = fsAtStat(at, true, st)) return fsNodeCode(rc);
  if (!S_ISDIR(st.st_mode)) return FS_ENOTDIR;
  std::string prefix;
  // Without a node root a ".." above the start stays at the process's current directory.
  if (const int walked = walkPrefix(*fp, args->path, prefix); walked != 0 && walked != FS_EACCES) return walked;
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
