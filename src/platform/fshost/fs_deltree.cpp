#include "platform/fshost/fs_deltree.h"

#include <cerrno>

#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_regular.h"

namespace {

// What a walk below a directory removes: every entry, or only those that
// are no directory.
enum class Removes { everything, filesOnly };

// Keeps the first failure, named by its path.
void note(T_fsTreeFailure& failure, const std::string& path, int code) {
  if (failure.code != 0 || code == 0) return;
  failure.path = path;
  failure.code = code;
}

// Removes below the directory top (spelt spelling) as removes asks: 0, or
// the first failure's code, described in failure.
int removeBelow(const FsDirRef& top, const std::string& spelling, Removes removes, FsTreeOwner owner,
                T_fsTreeFailure& failure) {
  // Every change goes through the walk's own descriptors, never by a path: nothing of it is held for others.
  FsTreeWalk walk(top, spelling, FsTreeWalk::Root::followedUnheld);
  if (owner == FsTreeOwner::process) walk.mendOwnDirectories();
  while (walk.next()) {
    int rc = 0;
    if (walk.event() == FsTreeWalk::Event::leave) {
      if (removes == Removes::everything) rc = walk.removeLeft();
    } else if (walk.kind() != FsKind::directory) {
      rc = walk.dir()->remove(std::string(walk.name()));
    }
    if (rc != -ENOENT) note(failure, walk.path(), rc);
  }
  note(failure, walk.errorPath(), walk.error());
  fsNoteChange();
  return failure.code;
}

// The root directory resolved, never one put at its name since: the one
// opened and checked (or held from the start) is the one walked. 0, or the
// failure, described in failure.
int rootDirectory(const std::string& shown, const FsTarget& root, FsDirRef& dir, T_fsTreeFailure& failure) {
  dir = root.self;
  int rc = dir != nullptr ? 0 : root.dir->openDir(root.name, false, dir);
  if (rc == 0 && dir->id() != root.file) rc = -ESTALE;
  note(failure, shown, rc);
  return rc;
}

int removeTree(const std::string& shown, const FsTarget& root, FsTreeOwner owner, T_fsTreeFailure& failure) {
  if (root.kind == FsKind::missing) return failure = T_fsTreeFailure{shown, -ENOENT}, -ENOENT;
  if (root.kind != FsKind::directory) {
    note(failure, shown, fsTargetRemove(root));
    return failure.code;
  }
  FsDirRef dir;
  if (rootDirectory(shown, root, dir, failure) != 0) return failure.code;
  if (removeBelow(dir, shown, Removes::everything, owner, failure) != 0) return failure.code;
  note(failure, shown, root.dir->removeDir(root.name, root.file));
  fsNoteChange();
  return failure.code;
}

// Whether the process may remove every entry below the directory top, as
// removeBelow would: each directory that holds one listed, searched and
// changed, each entry let go by its directory's sticky bit. 0, or the first
// refusal: the directory that keeps its entries, or the entry its sticky
// directory keeps.
int judgeBelow(const FsDirRef& top, const std::string& spelling, T_fsTreeFailure& failure) {
  FsTreeWalk walk(top, spelling, FsTreeWalk::Root::followedUnheld);
  FsFileId judged;  // the directory whose rights were judged last
  while (failure.code == 0 && walk.next()) {
    if (walk.event() != FsTreeWalk::Event::entry) continue;
    // An empty directory goes by its parent's rights alone: only one that holds entries is judged.
    const FsDir& holder = *walk.dir();
    if (holder.id() != judged) {
      judged = holder.id();
      note(failure, fsHostDirectoryOf(walk.path()), holder.mayRemoveNames());
    }
    if (failure.code == 0) note(failure, walk.path(), holder.stickyAllows(std::string(walk.name())));
  }
  note(failure, walk.errorPath(), walk.error());
  return failure.code;
}

// The tree's root as messages name it: in the working directory the bare name.
std::string shownRoot(const FsTarget& root) { return root.directoryPath == "." ? root.name : root.path(); }

}  // namespace

int fsTreeRemovable(const FsTarget& root, T_fsTreeFailure& failure) {
  failure = T_fsTreeFailure();
  if (!root.resolved() || root.name.empty() || root.name == "." || root.name == "..") return failure.code = -EINVAL;
  const std::string shown = shownRoot(root);
  note(failure, shown, root.dir->stickyAllows(root.name));
  FsDirRef dir;
  if (failure.code != 0 || root.kind != FsKind::directory || rootDirectory(shown, root, dir, failure) != 0)
    return failure.code;
  return judgeBelow(dir, shown, failure);
}

int fsDeleteTreeAt(const FsTarget& root, T_fsTreeFailure& failure, FsTreeOwner owner) {
  failure = T_fsTreeFailure();
  if (!root.resolved() || root.name.empty() || root.name == "." || root.name == "..")
    return failure.code = -EINVAL;
  // Named in messages as the working directory's own names are spelt.
  return removeTree(shownRoot(root), root, owner, failure);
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

int fsDeleteOwnTree(const std::string& hostPath, T_fsTreeFailure& failure) {
  int rc = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    FsTarget root;
    failure = T_fsTreeFailure();
    rc = fsResolveTarget(hostPath, FsLinks::keep, root);
    if (rc == 0 && root.kind == FsKind::missing) return 0;
    if (rc == 0) rc = fsDeleteTreeAt(root, failure, FsTreeOwner::process);
    if (rc == 0 || rc == -ENOENT) return 0;
    if (failure.code == 0) {
      failure.path = hostPath;
      failure.code = rc;
    }
  }
  return rc;
}

int fsDeleteBelow(const FsDirRef& dir, T_fsTreeFailure& failure, FsTreeOwner owner) {
  failure = T_fsTreeFailure();
  return removeBelow(dir, dir->path(), Removes::everything, owner, failure);
}

int fsEmptyTree(const FsDirRef& dir, T_fsTreeFailure& failure) {
  failure = T_fsTreeFailure();
  return removeBelow(dir, dir->path(), Removes::filesOnly, FsTreeOwner::anyone, failure);
}
