// The removal and the emptying of whole trees, for the run's clean-up, the
// sweep of dead runs and the work directories a hop reuses. They walk the
// tree as FsTreeWalk walks it, through directory descriptors (so no path
// length limits them and a deep tree costs a bounded number of descriptors),
// never follow a symbolic link (a link is removed as a link) and never leave
// the tree they were given, also when a directory is moved while they run.
// An entry that cannot be removed is passed over and named, the rest goes;
// a directory that cannot be read ends the removal there, named with the
// host's reason: nothing is taken for removed that was never seen.
#ifndef KELDO_PLATFORM_FSHOST_FS_DELTREE_H
#define KELDO_PLATFORM_FSHOST_FS_DELTREE_H

#include <string>

#include "platform/fshost/fs_target.h"
#include "platform/fshost/fs_walk.h"

// The first entry that stayed and why.
struct T_fsTreeFailure {
  std::string path;  // host path, as long as it is
  int code = 0;      // minus the host's error number
};

// Whose tree is removed: anyone's, taken as it is; or one the process made
// itself, whose directories it gives back their owner's bits before it
// empties them (an archive may have brought a directory without them).
enum class FsTreeOwner { anyone, process };

// Removes the node path: a file or link itself, a directory with everything
// below it. 0, or the first failure's code (-ENOENT when nothing has that
// name), described in failure.
[[nodiscard]] int fsDeleteTree(const std::string& nodePath, T_fsTreeFailure& failure);
// The same for a resolved target: only what stands at its name as resolved
// (a directory put there since stays, -ESTALE).
[[nodiscard]] int fsDeleteTreeAt(const FsTarget& root, T_fsTreeFailure& failure, FsTreeOwner owner = FsTreeOwner::anyone);
// Whether fsDeleteTreeAt could remove the tree at root whole, judged before
// anything is removed, as the host answers for this process's effective
// rights (a superuser who passes over the modes may), walked as the removal
// walks it: the root's name let go by its directory's sticky bit, each
// directory of the tree that holds entries listed, searched and changed,
// each entry of a sticky directory this user's (or the directory, or the
// process passes over owners). An empty directory goes by its parent's
// rights. 0, or the first refusal, described in failure: the directory that
// keeps its entries, the name its sticky directory keeps, or the directory
// that could not be read. Only a code fsIsRefusal (fs_error_text.h) says is
// one is the host's "no": any other is its failure while it judged (a
// listing or a look that failed, a directory put at the name since:
// -ESTALE), which says nothing of the tree.
[[nodiscard]] int fsTreeRemovable(const FsTarget& root, T_fsTreeFailure& failure);
// Removes the process's own tree at a host path (a scratch directory it
// made), as fsDeleteTreeAt with FsTreeOwner::process; a removal that met a
// failure is tried once more, as a host that failed one call of it may answer
// the next. 0, also where nothing stands there (any more), or the last
// failure's code, described in failure.
[[nodiscard]] int fsDeleteOwnTree(const std::string& hostPath, T_fsTreeFailure& failure);
// Removes everything below a directory held open, the directory itself
// staying: each entry as fsDeleteTreeAt removes it. 0, or the first
// failure's code, described in failure.
[[nodiscard]] int fsDeleteBelow(const FsDirRef& dir, T_fsTreeFailure& failure, FsTreeOwner owner = FsTreeOwner::anyone);
// Empties a directory held open at any depth: every entry that is no
// directory goes (a link itself, never what it names), the directories stay.
// 0, or the first failure's code, described in failure.
[[nodiscard]] int fsEmptyTree(const FsDirRef& dir, T_fsTreeFailure& failure);

#endif
