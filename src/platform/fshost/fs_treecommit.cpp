#include "platform/fshost/fs_treecommit.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "platform/fshost/fs_commit.h"

namespace {

// How many unique names begin tries before it gives up on finding a free one.
constexpr int nameAttempts = 16;

// The trees begun and neither committed nor given up. Never destroyed: the
// process's end may come at any moment.
std::set<FsTreeReplacement*>& begunTrees() {
  static auto* const all = new std::set<FsTreeReplacement*>();
  return *all;
}

// A tree a commit step could not remove entirely (the old one replaced, or
// a new one given up), as it was resolved under its last name, and whose
// it is.
struct LeftTree {
  FsTarget tree;
  FsTreeOwner owner;
};
// The same life as the set above.
std::vector<LeftTree>& leftTrees() {
  static auto* const all = new std::vector<LeftTree>();
  return *all;
}

// Whether a removal's answer leaves something of the tree at its name.
bool stays(int rc) { return rc != 0 && rc != -ENOENT && rc != -ESTALE; }

// Removes the tree, a removal the host failed tried again at once: 0, or the
// first failure of the second try, described in failure. What stays at its
// name is kept among the trees left; not a tree gone, nor one moved away
// (another stands at its name now, which is not the commit's).
int removeOrLeave(const LeftTree& left, T_fsTreeFailure& failure) {
  int rc = fsDeleteTreeAt(left.tree, failure, left.owner);
  if (stays(rc)) rc = fsDeleteTreeAt(left.tree, failure, left.owner);
  if (stays(rc)) leftTrees().push_back(left);
  return rc;
}

}  // namespace

std::vector<T_fsTreeFailure> fsEndTreeReplacements() {
  // abandon leaves the set, and keeps what stays among the trees left: take each from a copy.
  const std::set<FsTreeReplacement*> open = begunTrees();
  for (FsTreeReplacement* tree : open) {
    T_fsTreeFailure failure;
    static_cast<void>(tree->abandon(failure));  // what stayed is tried again below, and named there
  }
  const std::vector<LeftTree> left = std::move(leftTrees());
  leftTrees().clear();
  std::vector<T_fsTreeFailure> stayed;
  for (const LeftTree& tree : left) {
    T_fsTreeFailure failure;
    const int rc = removeOrLeave(tree, failure);
    if (rc != 0 && rc != -ENOENT) stayed.push_back(failure);
  }
  return stayed;
}

FsTreeReplacement::~FsTreeReplacement() {
  T_fsTreeFailure failure;
  // Nobody is left to name what stayed here: the process's end tries again and names it.
  static_cast<void>(abandon(failure));
}

int FsTreeReplacement::begin(const FsTarget& target, const std::string& prefix) {
  if (target.kind != FsKind::directory && target.kind != FsKind::missing) return -ENOTDIR;
  target_m = target;
  for (int attempt = 0; attempt < nameAttempts; ++attempt) {
    const std::string name = prefix + fsUniqueSuffix();
    const int rc = target.dir->makeOwnDir(name, target.dir->pathOf(name), new_m);
    if (rc == -EEXIST) continue;
    if (rc == 0) temp_m = name;
    track();
    return rc;
  }
  return -EEXIST;
}

int FsTreeReplacement::commit(const FsStillWanted& stillWanted) {
  if (temp_m.empty()) return -EBADF;
  const bool replaces = target_m.kind == FsKind::directory;
  // An old tree that could only go in part is never exchanged: it keeps the name whole.
  int rc = replaces ? fsTreeRemovable(target_m, refusal_m) : 0;
  if (rc == 0) {
    rc = replaces ? fsTakeOver(new_m->fd(), target_m)
                  : ::fchmod(new_m->fd(), static_cast<mode_t>(fsHostNewDirMode())) == 0 ? 0 : -errno;
  }
  if (rc == 0) rc = new_m->flush();
  if (rc == 0 && stillWanted && !stillWanted()) rc = -EINTR;
  if (rc == 0) rc = takeName();
  if (rc == 0 && replaces) removeOld();
  if (rc == 0) temp_m.clear();
  track();
  return rc;
}

// One exchange, never a rename aside and another in: those would leave a
// moment with no tree at the name, and a run killed then the old tree under
// a name of the run's, which the sweep of dead runs removes.
int FsTreeReplacement::takeName() {
  const FsDir& parent = *target_m.dir;
  const bool replaces = target_m.kind == FsKind::directory;
  int rc = parent.rename(temp_m, parent, target_m.name, replaces ? FsRenameWay::exchange : FsRenameWay::noReplace);
  if (rc != 0) return rc;
  if (replaces) {
    FsTarget out;
    rc = fsTargetAt(target_m.dir, temp_m, out);
    if (rc == 0 && out.file != target_m.file) rc = -ESTALE;
  }
  if (rc == 0) rc = parent.flush();
  if (rc != 0) putBack(replaces);
  return rc;
}

// The name as it stood, the new tree beside it again for abandon. Where the
// name cannot be given back, the new tree stays in its place, whole, and the
// old one goes as after a commit.
void FsTreeReplacement::putBack(bool replaces) {
  const FsDir& parent = *target_m.dir;
  const int rc = replaces ? parent.rename(temp_m, parent, target_m.name, FsRenameWay::exchange)
                          : parent.rename(target_m.name, parent, temp_m, FsRenameWay::noReplace);
  if (rc != 0) {
    if (replaces) removeOld();
    // No tree of the commit's own stands beside the name: nothing for abandon to remove.
    temp_m.clear();
    return;
  }
  // The names are back as they stood; a flush that fails now leaves them so for the next sync.
  static_cast<void>(parent.flush());
}

// The old tree, under the new one's former name, goes only while it is the
// tree judged: what stays is named, never taken for the commit's failure,
// and left to the process's end.
void FsTreeReplacement::removeOld() {
  FsTarget old;
  int rc = fsTargetAt(target_m.dir, temp_m, old);
  if (rc == 0 && old.file != target_m.file) rc = -ESTALE;
  if (rc == 0) rc = removeOrLeave(LeftTree{old, FsTreeOwner::anyone}, left_m);
  if (rc == 0 || rc == -ENOENT) left_m = T_fsTreeFailure();
  else if (left_m.code == 0) left_m = T_fsTreeFailure{target_m.dir->pathOf(temp_m), rc};
}

int FsTreeReplacement::abandon(T_fsTreeFailure& failure) {
  failure = T_fsTreeFailure();
  if (temp_m.empty()) return 0;
  const FsTarget made = fsTargetOfDirectory(target_m.dir, temp_m, new_m);
  temp_m.clear();
  track();
  const int rc = removeOrLeave(LeftTree{made, FsTreeOwner::process}, failure);
  return rc == -ENOENT ? 0 : rc;
}

void FsTreeReplacement::track() {
  if (temp_m.empty()) {
    begunTrees().erase(this);
  } else {
    begunTrees().insert(this);
  }
}
