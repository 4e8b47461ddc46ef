#include "platform/fsapi/fs_deltree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_regular.h"

namespace {

// Directories deeper than this many levels below the one in hand are closed
// and found again through ".." (checked by identity), so that a deep tree
// needs no more descriptors than these.
constexpr std::size_t openLevels = 32;

struct Level {
  FsDirRef dir;  // null once closed
  FsFileId id;
  std::string name;                 // in the level above
  std::vector<std::string> subdirs;  // still to remove
  bool stays;                        // something below could not be removed
};

class TreeRemover {
 public:
  TreeRemover(const std::string& root, T_fsTreeFailure& failure) : root_m(root), failure_m(failure) {}

  int run(const FsTarget& root);

 private:
  std::string pathOf(const std::string& name) const;
  void note(const std::string& name, int error);
  bool enter(const FsDir& parent, const std::string& name);
  void push(const FsDirRef& dir, const std::string& name);
  void scan(Level& level);
  bool leave();
  FsDirRef parentDir();

  std::string root_m;
  T_fsTreeFailure& failure_m;
  FsDirRef top_m;  // the directory holding the root
  std::vector<Level> levels_m;
};

std::string TreeRemover::pathOf(const std::string& name) const {
  std::string path = root_m;
  for (std::size_t i = 1; i < levels_m.size(); ++i) path += "/" + levels_m[i].name;
  return levels_m.empty() ? path : path + "/" + name;
}

void TreeRemover::note(const std::string& name, int code) {
  if (!levels_m.empty()) levels_m.back().stays = true;
  if (failure_m.code != 0) return;
  failure_m.path = pathOf(name);
  failure_m.code = code;
}

// Opens a directory below parentFd, never through a link, and reads it once:
// its files, links and other entries are removed at once, its directories
// kept for later.
bool TreeRemover::enter(const FsDir& parent, const std::string& name) {
  FsDirRef dir;
  if (int rc = parent.openDir(name, false, dir)) {
    note(name, rc);
    return false;
  }
  push(dir, name);
  return true;
}

// Takes an open directory as the level in hand and reads it.
void TreeRemover::push(const FsDirRef& dir, const std::string& name) {
  levels_m.push_back(Level{dir, dir->id(), name, {}, false});
  if (levels_m.size() > openLevels) levels_m[levels_m.size() - 1 - openLevels].dir.reset();
  scan(levels_m.back());
}

void TreeRemover::scan(Level& level) {
  const int listingFd = level.dir->openListing();
  DIR* dir = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
  if (dir == nullptr) {
    note("", listingFd < 0 ? listingFd : -errno);
    if (listingFd >= 0) ::close(listingFd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = entry->d_type == DT_DIR;
    FsTarget there;
    if (entry->d_type == DT_UNKNOWN && fsTargetAt(level.dir, name, there) == 0) isDir = there.kind == FsKind::directory;
    if (isDir) {
      level.subdirs.push_back(name);
    } else if (const int rc = level.dir->remove(name); rc != 0 && rc != -ENOENT) {
      note(name, rc);
    }
  }
  ::closedir(dir);
}

// The level above the one in hand, found again through ".." when it was
// closed: it must be the very directory it was.
FsDirRef TreeRemover::parentDir() {
  if (levels_m.size() < 2) return top_m;
  Level& parent = levels_m[levels_m.size() - 2];
  if (parent.dir != nullptr) return parent.dir;
  FsDirRef up;
  if (levels_m.back().dir->openDir("..", false, up) == 0 && up->id() == parent.id) parent.dir = up;
  return parent.dir;
}

// Removes the directory in hand, now empty, and goes up: false when the tree
// was moved away under the removal, which then stops.
bool TreeRemover::leave() {
  const FsDirRef parent = parentDir();
  Level done = std::move(levels_m.back());
  levels_m.pop_back();
  done.dir.reset();
  if (parent == nullptr) {
    note(done.name, -ESTALE);
    return false;
  }
  if (done.stays) {
    if (!levels_m.empty()) levels_m.back().stays = true;
    return true;
  }
  // Only while its name is still the directory emptied: one put in its place since stays, but for a
  // link, which goes as a link (the directory it replaced was emptied, wherever it went).
  int rc = parent->removeDir(done.name, done.id);
  FsTarget now;
  if (rc == -ESTALE && fsTargetAt(parent, done.name, now) == 0 && now.kind == FsKind::symlink) rc = fsTargetRemove(now);
  if (rc != 0) note(done.name, rc);
  return true;
}

int TreeRemover::run(const FsTarget& root) {
  top_m = root.dir;
  if (root.kind == FsKind::missing) {
    note(root_m, -ENOENT);
    return failure_m.code;
  }
  if (root.kind != FsKind::directory) {
    if (const int rc = fsTargetRemove(root)) note(root_m, rc);
    return failure_m.code;
  }
  // Only the directory resolved, never one put at its name since: the one
  // opened and checked (or held from the start) is the one emptied.
  FsDirRef dir = root.self;
  if (int rc = dir != nullptr ? 0 : root.dir->openDir(root.name, false, dir)) {
    note(root_m, rc);
    return failure_m.code;
  }
  if (dir->id() != root.file) {
    note(root_m, -ESTALE);
    return failure_m.code;
  }
  push(dir, root.name);
  while (!levels_m.empty()) {
    Level& top = levels_m.back();
    if (top.subdirs.empty()) {
      if (!leave()) break;
      continue;
    }
    const std::string next = std::move(top.subdirs.back());
    top.subdirs.pop_back();
    const FsDirRef holder = top.dir;
    enter(*holder, next);
  }
  return failure_m.code;
}

}  // namespace

int fsDeleteTreeAt(const FsTarget& root, T_fsTreeFailure& failure) {
  failure = T_fsTreeFailure();
  if (!root.resolved() || root.name.empty() || root.name == "." || root.name == "..")
    return failure.code = -EINVAL;
  // Named in messages as the working directory's own names are spelt.
  TreeRemover remover(root.directoryPath == "." ? root.name : root.path(), failure);
  const int rc = remover.run(root);
  fsNoteChange();
  return rc;
}

int fsDeleteTree(const std::string& nodePath, T_fsTreeFailure& failure) {
  failure = T_fsTreeFailure();
  FsTarget root;
  const std::string path = fsHostPath(nodePath);
  const int rc = fsResolveTarget(path, FsLinks::keep, root);
  if (rc != 0) {
    failure.path = path;
    return failure.code = rc;
  }
  return fsDeleteTreeAt(root, failure);
}

namespace {

FsKind listedKind(unsigned char type) {
  switch (type) {
    case DT_REG: return FsKind::regular;
    case DT_DIR: return FsKind::directory;
    case DT_LNK: return FsKind::symlink;
    case DT_CHR: return FsKind::charDevice;
    case DT_UNKNOWN: return FsKind::missing;
    default: return FsKind::other;
  }
}

}  // namespace

int fsListDir(const FsDir& dir, std::vector<FsDirEntry>& entries) {
  entries.clear();
  const int listingFd = dir.openListing();
  DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
  if (listing == nullptr) {
    const int rc = listingFd < 0 ? listingFd : -errno;
    if (listingFd >= 0) ::close(listingFd);
    return rc;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") entries.push_back(FsDirEntry{name, listedKind(entry->d_type)});
  }
  ::closedir(listing);
  return 0;
}

int fsDeleteBelow(const FsDirRef& dir, T_fsTreeFailure& failure) {
  failure = T_fsTreeFailure();
  std::vector<FsDirEntry> listed;
  if (const int rc = fsListDir(*dir, listed)) {
    failure.path = dir->path();
    return failure.code = rc;
  }
  for (const FsDirEntry& item : listed) {
    FsTarget entry;
    T_fsTreeFailure first;
    int rc = fsTargetAt(dir, item.name, entry);
    if (rc == 0) rc = fsDeleteTreeAt(entry, first);
    if (rc == -ENOENT || rc == 0 || failure.code != 0) continue;
    failure = first.code != 0 ? first : T_fsTreeFailure{dir->pathOf(item.name), rc};
  }
  return failure.code;
}

int fsEmptyTree(const FsDirRef& top, T_fsTreeFailure& failure) {
  failure = T_fsTreeFailure();
  std::vector<FsDirRef> pending{top};
  while (!pending.empty()) {
    const FsDirRef dir = pending.back();
    pending.pop_back();
    std::vector<FsDirEntry> listed;
    int rc = fsListDir(*dir, listed);
    for (const FsDirEntry& item : listed) {
      const std::string& name = item.name;
      FsTarget entry;
      if (rc == 0) rc = fsTargetAt(dir, name, entry);
      FsDirRef below;
      if (rc == 0 && entry.kind == FsKind::directory) {
        rc = dir->openDir(name, false, below);
        if (rc == 0) pending.push_back(below);
      } else if (rc == 0) {
        rc = fsTargetRemove(entry);
      }
      if (rc != 0 && failure.code == 0) {
        failure.path = dir->pathOf(name);
        failure.code = rc;
      }
      rc = 0;
    }
    if (rc != 0 && failure.code == 0) {
      failure.path = dir->path();
      failure.code = rc;
    }
  }
  return failure.code;
}
