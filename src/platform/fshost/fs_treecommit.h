// The commit step for a whole tree (db2xml's directory): the new tree is
// built in a directory of its own beside the one at a resolved target's
// name and takes the name only once complete, by one exchange of the two
// names, so that the name stands at every moment for the old tree or for
// the whole new one; only then does the old tree go. A failure or a stop
// before that keeps the old tree as it was, and the new one goes. An old
// tree this process may not remove whole (a directory of it read-only to
// it) is never exchanged: judged before, it keeps the name, whole. What of
// a tree stays after all (a removal the host refused for a reason no
// judgement sees) is named, and the process's end tries again; its name
// carries the run key, as every scratch name does, for the sweep of dead
// runs.
#ifndef KELDO_PLATFORM_FSHOST_FS_TREECOMMIT_H
#define KELDO_PLATFORM_FSHOST_FS_TREECOMMIT_H

#include <string>
#include <vector>

#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_deltree.h"
#include "platform/fshost/fs_target.h"

class FsTreeReplacement {
 public:
  FsTreeReplacement() = default;
  FsTreeReplacement(const FsTreeReplacement&) = delete;
  FsTreeReplacement& operator=(const FsTreeReplacement&) = delete;
  // A tree begun and never committed goes (abandon), unnamed.
  ~FsTreeReplacement();

  // Makes the new tree's directory, named prefix and a unique suffix, beside
  // the target, which is a directory or nothing (-ENOTDIR otherwise); mode
  // 0700 while it is filled, so that no one else puts anything in it. 0, or
  // the failure.
  [[nodiscard]] int begin(const FsTarget& target, const std::string& prefix);
  // The new tree's directory, for the caller to fill. The files and the
  // directories below it are the caller's to bring to disk (the commit
  // step's durable replacement does so for each file and its directory).
  [[nodiscard]] const FsDirRef& dir() const { return new_m; }
  // The old tree is judged first: where this process may not remove it
  // whole (fsTreeRemovable), the commit fails with the host's reason,
  // refusal() naming what keeps it. The new directory takes the old one's
  // owner, group and mode (a new directory's where none stood) and is
  // flushed; stillWanted, when given, is asked right before it takes the
  // name: false gives it up (-EINTR). It then takes the name: exchanged with
  // the directory judged (anything else found there since gets its name
  // back, -ESTALE), or where nothing stood, only while nothing does; the
  // names' directory flushed. 0 once the new tree stands, the old one
  // removed; an old tree that would not go entirely all the same is no
  // failure: leftover() names what stayed, and fsEndTreeReplacements tries
  // again. Otherwise the failure, the name as it stood and the new tree left
  // for abandon; but where the names' flush failed and the name cannot be
  // given back, the new tree stands and the old one goes as after a commit.
  [[nodiscard]] int commit(const FsStillWanted& stillWanted = {});
  // After a commit that failed at the judgement of the old tree, what keeps
  // it, by its host path, and why (code 0 otherwise): a refusal where
  // fsIsRefusal says so (fs_error_text.h), else where the host failed while
  // it judged, which refuses nothing.
  [[nodiscard]] const T_fsTreeFailure& refusal() const { return refusal_m; }
  // The new tree goes, if it stands beside the name: 0, or the first entry
  // that stayed, described in failure; what stayed is left to
  // fsEndTreeReplacements.
  [[nodiscard]] int abandon(T_fsTreeFailure& failure);
  // After a commit, what stayed of the old tree (code 0 where nothing did).
  [[nodiscard]] const T_fsTreeFailure& leftover() const { return left_m; }

 private:
  [[nodiscard]] int takeName();
  void putBack(bool replaces);
  void removeOld();
  // Keeps the set of trees begun (fsEndTreeReplacements) as temp_m says.
  void track();

  FsTarget target_m;
  std::string temp_m;  // the new tree's name beside the target, while it is there
  FsDirRef new_m;
  T_fsTreeFailure left_m;
  T_fsTreeFailure refusal_m;
};

// The end of the process (keldo's exit sweeper): every tree still begun (an
// export the run's end cut short) goes, the name as it stood, and so does
// every tree a commit step left (an old tree replaced, a new one given up),
// only while its name still stands for it. What stayed of them, with the
// host's reason, for the caller to name (a later call tries it again).
[[nodiscard]] std::vector<T_fsTreeFailure> fsEndTreeReplacements();

#endif
