// Paths of the host back-end: a node path for a host call by name, behind
// the calling task's prefix, or beneath the node root while one is set, and
// from a held directory where one holds it; or as the gate's target; and the
// prefix itself (FSchdir, FSgetcwd).
#ifndef KELDO_PLATFORM_FSHOST_FS_PATH_H
#define KELDO_PLATFORM_FSHOST_FS_PATH_H

#include <string>

#include "platform/fshost/fs_target.h"
#include "platform/fshost/fs_call.h"

// Whether the host call that takes a full path follows a link in its last
// component (open, stat) or acts on the link itself (unlink, lstat, mkdir).
enum class FsLast { follow, noFollow };

// A node path for one host call by name (fs_target.h's FsAt): behind the
// task's prefix, or beneath the node root while one is set (fs_beneath.h),
// and from a held directory where one holds it (fs_hold.h). 0 with at set,
// -36 when too long, -22 for a null path, -2 for one that leaves the node
// root, -20 for a name spelt with a final '/' that names no directory, or
// the node code of the host's error.
[[nodiscard]] int fsNodeAt(const char* path, FsAt& at, FsLast last = FsLast::follow);
// The host spelling of a node path, by which holds are found: the path
// behind the task's prefix, or the node root's path and the path below it.
[[nodiscard]] std::string fsNodeSpelling(const char* path);
// Whether a node path, its links followed, leads out of the node root, as
// fsBeneathLeaves tells it (1, 0 or the node error); 0 while no root is set.
[[nodiscard]] int fsPathLeavesRoot(const char* path);
// The gate's target of a node path (fs_target.h), behind the task's prefix,
// or beneath the node root while one is set: 0, or the node error (as
// fsNodeAt's; FS_ENOTREG for a final link the gate refuses, one that names
// nothing, or a link on the way beneath a held directory).
[[nodiscard]] int fsNodeTarget(const char* path, FsLinks links, FsTarget& target);
// Runs op on a node path resolved for a call by name, or answers fsNodeAt's
// error.
template <typename Op>
[[nodiscard]] int withNodeAt(const char* path, Op op, FsLast last = FsLast::follow) {
  FsAt at;
  const int rc = fsNodeAt(path, at, last);
  return rc ? rc : op(at);
}

// Test seam, never set by keldo: while dir is set, node paths resolve below
// it ("/" is dir, a relative path starts at dir plus the task's prefix, a
// ".." above dir answers -13); null turns it off. 0, or minus the host's
// error number where dir cannot be opened (the root is then off).
[[nodiscard]] int fsSetNodeRoot(const char* dir);

[[nodiscard]] int fsChDir(t_args* args);
[[nodiscard]] int fsGetcwd(t_args* args);

#endif
