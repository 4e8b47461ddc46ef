/*
 * Resolves paths beneath a host directory without leaving it. fsBeneathPath opens through
 * fsHostOpenBeneath and, where the kernel lacks it, falls back to fsBeneathWalk. That walk opens
 * one component at a time with openat, follows relative links itself and steps ".." back through
 * the descriptors it holds. It refuses absolute links and any climb above its start. A
 * process-wide root is set by fsBeneathSetRoot: its descriptor, its given spelling and its kernel
 * path. Pin, target, leaves and directory all use that root, and they map host errors to node
 * codes, where leaving the root becomes FS_ENOENT.
 */
#include "platform/fshost/fs_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_hold.h"
#include "platform/fshost/fs_unix.h"
#include "platform/fshost/fs_call.h"

namespace {

// A link's target is pushed at the front so it is walked before what followed the link. Example:
// in "a/b" with a leading to "x/y", the queue becomes "x", "y", "b".
void pushComponents(std::deque<std::string>& to, const std::string& path, bool atFront) {
  std::vector<std::string> parts = fsPathComponents(path);
  to.insert(atFront ? to.begin() : to.end(), parts.begin(), parts.end());
}

// The descriptors of the directories walked into, closed with the walk.
class WalkStack {
 public:
  explicit WalkStack(int base) : base_m(base) {}
  // Only the descriptors pushed by the walk are closed; the base stays with the caller.
  ~WalkStack() {
    for (int fd : fds_m) ::close(fd);
  }
  int top() const { return fds_m.empty() ? base_m : fds_m.back(); }
  bool atBase() const { return fds_m.empty(); }
  void push(int fd) { fds_m.push_back(fd); }
  void pop() {
    ::close(fds_m.back());
    fds_m.pop_back();
  }
  // The top as a descriptor of its own: the base is opened again.
  int release() {
    // When nothing was pushed, "." of the base is opened again, so the caller always gets a
    // descriptor of its own to close.
    if (fds_m.empty()) return ::openat(base_m, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    int fd = fds_m.back();
    fds_m.pop_back();
    return fd;
  }

 private:
  int base_m;
  std::vector<int> fds_m;
};

int failure(int err) { return -err; }

}  // namespace

// Empty components and "." are skipped, while ".." is handed out. Example: "a//./b/" gives "a"
// then "b".
bool FsPathReader::next(std::string_view& part) {
  while (at_m < path_m.size()) {
    // When no slash is left, find gives npos, which min clamps to the end of the path.
    const std::size_t slash = std::min(path_m.find('/', at_m), path_m.size());
    part = path_m.substr(at_m, slash - at_m);
    at_m = slash + 1;
    if (!part.empty() && part != ".") return true;
  }
  return false;
}

std::vector<std::string> fsPathComponents(std::string_view path) {
  std::vector<std::string> parts;
  FsPathReader reader(path);
  for (std::string_view part; reader.next(part);) parts.emplace_back(part);
  return parts;
}

int fsBeneathWalk(int dirFd, const std::string& rel, bool wantDirectory, bool noLinks) {
  std::deque<std::string> todo;
  pushComponents(todo, rel, false);
  WalkStack walked(dirFd);
  int links = 0;
  while (!todo.empty()) {
    const std::string part = todo.front();
    todo.pop_front();
    if (part == "..") {
      // Popping closes the directory just left, so ".." returns to the descriptor actually walked
      // through and never to the host's parent. At the base there is nothing to return to.
      if (walked.atBase()) return failure(EXDEV);
      walked.pop();
      continue;
    }
    // O_NOFOLLOW with O_PATH opens a link itself, so fstat below sees the link and not what it
    // leads to.
    int fd = ::openat(walked.top(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      int err = errno;
      ::close(fd);
      return failure(err);
    }
    if (S_ISLNK(st.st_mode) && noLinks) {
      ::close(fd);
      return failure(ELOOP);
    }
    if (S_ISLNK(st.st_mode)) {
      std::string target;
      const int read = fsReadLinkAt(fd, "", target);
      ::close(fd);
      if (read != 0) return read;
      // Hops are counted over the whole walk, across every link met, not per link.
      if (++links > fsLinkHopsLimit) return failure(ELOOP);
      // An absolute target would restart outside the base, so it is refused like a ".." above the
      // start.
      if (!target.empty() && target[0] == '/') return failure(EXDEV);
      pushComponents(todo, target, true);
      continue;
    }
    // A non-directory is allowed only as the last component.
    if (!S_ISDIR(st.st_mode) && !todo.empty()) {
      ::close(fd);
      return failure(ENOTDIR);
    }
    walked.push(fd);
  }
  int fd = walked.release();
  if (fd < 0) return failure(errno);
  struct stat st;
  // The final kind is checked only when a directory is asked for.
  if (wantDirectory && ::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return failure(error);
  }
  if (wantDirectory && !S_ISDIR(st.st_mode)) {
    ::close(fd);
    return failure(ENOTDIR);
  }
  return fd;
}

int fsBeneathPath(int dirFd, const std::string& rel, bool wantDirectory, bool noLinks) {
  // An empty rel names the directory itself, written "." for the kernel.
  int fd = fsHostOpenBeneath(dirFd, rel.empty() ? "." : rel, wantDirectory, noLinks);
  // Kernels before 5.6, and sandboxes that filter the call, have no openat2.
  if (fd == failure(ENOSYS) || fd == failure(EPERM)) return fsBeneathWalk(dirFd, rel, wantDirectory, noLinks);
  return fd;
}

std::string fsHostPathOfFd(int fd) {
  std::string text;
  // The /proc/self/fd link gives the kernel's path of what fd names. Any read failure gives an
  // empty string.
  return fsReadLinkAt(AT_FDCWD, "/proc/self/fd/" + std::to_string(fd), text) == 0 ? text : std::string();
}

namespace {

// The node root: a path-only descriptor and its host path as the kernel
// names it (links in the given name resolved).
std::string root_g;
int rootFd_g = -1;
std::string rootReal_g;

// A path that leaves the root names nothing there.
int nodeError(int negativeErrno) {
  // The argument is a negated errno; errors other than EXDEV are turned back positive for the
  // mapping.
  return negativeErrno == -EXDEV ? FS_ENOENT : unix_errno_to_orva(-negativeErrno);
}

// The path below the root of what fd (resolved beneath it) names; closes fd.
int realBelow(int fd, std::string& below) {
  std::string real = fsHostPathOfFd(fd);
  ::close(fd);
  // The prefix is checked with a trailing slash, so a sibling such as "/srv/nx" is not taken as
  // below "/srv/n". Example: root "/srv/n" and real "/srv/n/a/b" give "a/b".
  if (real == rootReal_g) {
    below.clear();
  } else if (real.compare(0, rootReal_g.size() + 1, rootReal_g + "/") == 0) {
    below = real.substr(rootReal_g.size() + 1);
  } else {
    return FS_ENOENT;
  }
  return 0;
}

// below with every link in it resolved, when it names something.
int resolveExisting(std::string& below) {
  int fd = fsBeneathPath(rootFd_g, below, false);
  // A path that does not resolve is left as given and answered 0, so the callers go on with its
  // own spelling.
  if (fd == -ENOENT || fd == -ENOTDIR) return 0;
  if (fd < 0) return nodeError(fd);
  return realBelow(fd, below);
}

// 1 when name is a link in dirFd, 0 when it is something else or nothing, else -errno.
int isLinkIn(int dirFd, const std::string& name) {
  struct stat st;
  if (name.empty()) return 0;
  // A missing name counts as no link.
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : -errno;
  return S_ISLNK(st.st_mode) ? 1 : 0;
}

}  // namespace

int fsBeneathSetRoot(const char* dir) {
  // Setting the root again closes the old descriptor. A null dir clears the root: pin, target and
  // directory then answer FS_ENOENT, and leaves answers 0.
  if (rootFd_g >= 0) ::close(rootFd_g);
  root_g = dir ? dir : "";
  rootFd_g = dir ? ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  const int rc = dir != nullptr && rootFd_g < 0 ? -errno : 0;
  rootReal_g = rootFd_g >= 0 ? fsHostPathOfFd(rootFd_g) : "";
  return rc;
}

std::string fsBeneathSpelling(const std::string& below) { return below.empty() ? root_g : root_g + "/" + below; }

int fsBeneathPin(std::string below, bool followLast, FsAt& at) {
  if (rootFd_g < 0) return FS_ENOENT;
  if (followLast) {
    if (int rc = resolveExisting(below)) return rc;
  }
  std::size_t slash = below.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : below.substr(0, slash);
  std::string name = slash == std::string::npos ? below : below.substr(slash + 1);
  int dirFd = fsBeneathPath(rootFd_g, dir, true);
  if (dirFd < 0) return nodeError(dirFd);
  // After resolution, a link still standing at the last name could not be resolved, such as a
  // dangling link, and names nothing.
  if (const int link = followLast ? isLinkIn(dirFd, name) : 0) {
    ::close(dirFd);
    return link > 0 ? FS_ENOENT : nodeError(link);
  }
  if (const int rc = FsDir::adopt(dirFd, fsBeneathSpelling(dir), at.dir)) return nodeError(rc);
  // An empty name is the root itself, named ".".
  at.name = name.empty() ? "." : name;
  // Its last link was resolved when it was pinned: a link met there now was swapped in since.
  at.noFollow = true;
  return 0;
}

int fsBeneathTarget(std::string below, FsLinks links, FsTarget& target) {
  if (rootFd_g < 0) return FS_ENOENT;
  // Beneath a held directory the gate resolves the name from there, no link followed.
  const std::string spelling = fsBeneathSpelling(below);
  if (FsAt held; fsHeldAt(spelling, held, false) != 0) return fsNodeCode(fsResolveTarget(spelling, links, target));
  if (links == FsLinks::follow) {
    if (int rc = resolveExisting(below)) return rc;
  }
  std::size_t slash = below.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : below.substr(0, slash);
  std::string name = slash == std::string::npos ? below : below.substr(slash + 1);
  const int dirFd = fsBeneathPath(rootFd_g, dir, true);
  if (dirFd < 0) return nodeError(dirFd);
  FsDirRef held;
  if (const int rc = FsDir::adopt(dirFd, fsBeneathSpelling(dir), held)) return nodeError(rc);
  if (int rc = fsTargetAt(held, name.empty() ? "." : name, target)) return nodeError(rc);
  // A link kept by the listing is answered 0; with FsLinks::refuse it gives FS_ENOTREG. When
  // following, a link still there after resolution names nothing.
  if (target.kind != FsKind::symlink || links == FsLinks::keep) return 0;
  return links == FsLinks::refuse ? FS_ENOTREG : FS_ENOENT;
}

int fsBeneathLeaves(std::string below) {
  if (rootFd_g < 0) return 0;
  const int rc = resolveExisting(below);
  // FS_ENOENT here means the resolved path lies outside the root, which is answered 1. A path
  // inside the root, or one that does not exist, gives 0, and any other failure passes through.
  return rc == FS_ENOENT ? 1 : rc;
}

int fsBeneathDirectory(std::string& below) {
  if (rootFd_g < 0) return FS_ENOENT;
  const int fd = fsBeneathPath(rootFd_g, below, true);
  // On success below is rewritten to the directory's real path below the root, with its links
  // resolved.
  return fd < 0 ? nodeError(fd) : realBelow(fd, below);
}
