// Paths of the host back-end: a node path as a full host path behind the
// calling task's prefix, or beneath the node root while one is set, or as
// the gate's target; and the prefix itself (FSchdir, FSgetcwd).
#ifndef KELDO_PLATFORM_FSAPI_FS_PATH_H
#define KELDO_PLATFORM_FSAPI_FS_PATH_H

#include "platform/fsapi/fs_target.h"
#include "platform/fsapi/fsapi.h"

// Whether the host call that takes a full path follows a link in its last
// component (open, stat) or acts on the link itself (unlink, lstat, mkdir).
enum class FsLast { follow, noFollow };

// The full path of a node path, built behind the current record's prefix:
// 0 with *full set, -36 when too long, -22 for a null path. While a node
// root is set, the path is resolved beneath it (fs_beneath.h) and one that
// leaves it answers -2; *full then stays valid until the second call after.
int fsFullPath(const char* path, char** full, FsLast last = FsLast::follow);
// Whether a node path, its links followed, leads out of the node root, as
// fsBeneathLeaves tells it; false while no root is set.
bool fsPathLeavesRoot(const char* path);
// The gate's target of a node path (fs_target.h), behind the task's prefix,
// or beneath the node root while one is set: 0, or the node error (as
// fsFullPath's; FS_ENOTREG for a final link the gate refuses or one that
// names nothing).
int fsNodeTarget(const char* path, FsLinks links, FsTarget& target);
// Runs op on the full path of a node path, or answers fsFullPath's error.
template <typename Op>
int withFullPath(const char* path, Op op, FsLast last = FsLast::follow) {
  char* full;
  int rc = fsFullPath(path, &full, last);
  return rc ? rc : op(full);
}

// Test seam, never set by keldo: while dir is set, node paths resolve below
// it ("/" is dir, a relative path starts at dir plus the task's prefix, a
// ".." above dir answers -13); null turns it off.
void fsSetNodeRoot(const char* dir);

int fsChDir(t_args* args);
int fsGetcwd(t_args* args);

#endif
