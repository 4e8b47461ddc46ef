#include "platform/fsapi/fs_deltree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_safetree.h"

namespace {

// Directories deeper than this many levels below the one in hand are closed
// and found again through ".." (checked by identity), so that a deep tree
// needs no more descriptors than these.
constexpr std::size_t openLevels = 32;
constexpr int dirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Level {
  int fd;
  FsFileId id;
  std::string name;                 // in the level above
  std::vector<std::string> subdirs;  // still to remove
  bool stays;                        // something below could not be removed
};

class TreeRemover {
 public:
  TreeRemover(const std::string& root, T_fsTreeFailure& failure) : root_m(root), failure_m(failure) {}
  ~TreeRemover() {
    for (Level& level : levels_m) closeFd(level.fd);
    closeFd(topFd_m);
  }

  int run();

 private:
  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  std::string pathOf(const std::string& name) const;
  void note(const std::string& name, int error);
  bool enter(int parentFd, const std::string& name);
  void scan(Level& level);
  bool leave();
  int parentFd();

  std::string root_m;
  T_fsTreeFailure& failure_m;
  int topFd_m = -1;  // the directory holding the root
  std::vector<Level> levels_m;
};

std::string TreeRemover::pathOf(const std::string& name) const {
  std::string path = root_m;
  for (std::size_t i = 1; i < levels_m.size(); ++i) path += "/" + levels_m[i].name;
  return levels_m.empty() ? path : path + "/" + name;
}

void TreeRemover::note(const std::string& name, int error) {
  if (!levels_m.empty()) levels_m.back().stays = true;
  if (failure_m.code != 0) return;
  failure_m.path = pathOf(name);
  failure_m.code = -error;
}

// Opens a directory below parentFd, never through a link, and reads it once:
// its files, links and other entries are removed at once, its directories
// kept for later.
bool TreeRemover::enter(int parentFd, const std::string& name) {
  const int fd = ::openat(parentFd, name.c_str(), dirFlags);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    note(name, errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  levels_m.push_back(Level{fd, fsFileIdOf(st), name, {}, false});
  if (levels_m.size() > openLevels) closeFd(levels_m[levels_m.size() - 1 - openLevels].fd);
  scan(levels_m.back());
  return true;
}

void TreeRemover::scan(Level& level) {
  const int copy = ::dup(level.fd);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (dir == nullptr) {
    note("", errno);
    if (copy >= 0) ::close(copy);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = entry->d_type == DT_DIR;
    struct stat st;
    if (entry->d_type == DT_UNKNOWN && ::fstatat(level.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      isDir = S_ISDIR(st.st_mode);
    if (isDir) {
      level.subdirs.push_back(name);
    } else if (::unlinkat(level.fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      note(name, errno);
    }
  }
  ::closedir(dir);
}

// The descriptor of the level above the one in hand, found again through
// ".." when it was closed: it must be the very directory it was.
int TreeRemover::parentFd() {
  if (levels_m.size() < 2) return topFd_m;
  Level& parent = levels_m[levels_m.size() - 2];
  if (parent.fd >= 0) return parent.fd;
  const int fd = ::openat(levels_m.back().fd, "..", dirFlags);
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) == 0 && fsFileIdOf(st) == parent.id) {
    parent.fd = fd;
    return fd;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

// Removes the directory in hand, now empty, and goes up: false when the tree
// was moved away under the removal, which then stops.
bool TreeRemover::leave() {
  const int parent = parentFd();
  Level done = std::move(levels_m.back());
  levels_m.pop_back();
  closeFd(done.fd);
  if (parent < 0) {
    note(done.name, ESTALE);
    return false;
  }
  if (done.stays) {
    if (!levels_m.empty()) levels_m.back().stays = true;
    return true;
  }
  if (::unlinkat(parent, done.name.c_str(), AT_REMOVEDIR) != 0) note(done.name, errno);
  return true;
}

int TreeRemover::run() {
  std::string path = root_m;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string dir = FsSafeTree::dirPart(path);
  const std::string name = path.substr(dir.size());
  if (name.empty() || name == "." || name == "..") return failure_m.code = -EINVAL;
  root_m = path;
  topFd_m = ::open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (topFd_m < 0 || ::fstatat(topFd_m, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    note(path, errno);
    return failure_m.code;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(topFd_m, name.c_str(), 0) != 0) note(path, errno);
    return failure_m.code;
  }
  if (!enter(topFd_m, name)) return failure_m.code;
  while (!levels_m.empty()) {
    Level& top = levels_m.back();
    if (top.subdirs.empty()) {
      if (!leave()) break;
      continue;
    }
    const std::string next = std::move(top.subdirs.back());
    top.subdirs.pop_back();
    enter(top.fd, next);
  }
  return failure_m.code;
}

}  // namespace

int fsDeleteTree(const std::string& nodePath, T_fsTreeFailure& failure) {
  failure = T_fsTreeFailure();
  TreeRemover remover(FsSafeTree::hostPath(nodePath), failure);
  const int rc = remover.run();
  fsNoteChange();
  return rc;
}
