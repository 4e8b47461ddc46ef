// The removal of a whole tree, for the run's clean-up and the sweep of dead
// runs. It works through directory descriptors (openat, unlinkat), so no
// path length limits it; it never follows a symbolic link (a link is removed
// as a link) and never leaves the tree it was given, also when a directory is
// moved while it runs. What cannot be removed is passed over, the rest goes.
#ifndef KELDO_PLATFORM_FSAPI_FS_DELTREE_H
#define KELDO_PLATFORM_FSAPI_FS_DELTREE_H

#include <string>
#include <vector>

#include "platform/fsapi/fs_target.h"

// The first entry that stayed and why.
struct T_fsTreeFailure {
  std::string path;  // host path, as long as it is
  int code = 0;      // minus the host's error number
};

// Removes the node path: a file or link itself, a directory with everything
// below it. 0, or the first failure's code (-ENOENT when nothing has that
// name), described in failure.
int fsDeleteTree(const std::string& nodePath, T_fsTreeFailure& failure);
// The same for a resolved target: only what stands at its name as resolved
// (a directory put there since stays, -ESTALE).
int fsDeleteTreeAt(const FsTarget& root, T_fsTreeFailure& failure);
// Removes everything below a directory held open, the directory itself
// staying: each entry as fsDeleteTreeAt removes it. 0, or the first
// failure's code, described in failure.
int fsDeleteBelow(const FsDirRef& dir, T_fsTreeFailure& failure);
// Empties a directory held open at any depth: every entry that is no
// directory goes (a link itself, never what it names), the directories stay.
// 0, or the first failure's code, described in failure.
int fsEmptyTree(const FsDirRef& dir, T_fsTreeFailure& failure);
// An entry of a listing: its name and its kind as the listing names it
// (FsKind::missing where the host's listing does not say).
struct FsDirEntry {
  std::string name;
  FsKind kind;
};
// The entries of a directory held open, "." and ".." left out: 0, or minus
// the host's error number.
int fsListDir(const FsDir& dir, std::vector<FsDirEntry>& entries);

#endif
