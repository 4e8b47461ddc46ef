// What the node's shell asks of two node paths, each asked as a dispatched
// call under the file-system lock.
#include "platform/fshost/fs_shellpaths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_unix.h"

namespace {

// 1 where the path names the open file, 0 where it names another or
// nothing, else the node error of a look that failed: no answer either way.
int sameFileHandler(t_args* args) {
  struct stat opened;
  if (::fstat(args->fd, &opened) != 0) return unix_errno_to_orva(errno);
  const int rc = withNodeAt(args->path, [&opened](const FsAt& at) {
    struct stat named;
    if (const int looked = fsAtStat(at, true, named)) return unix_errno_to_orva(-looked);
    return fsFileIdOf(named) == fsFileIdOf(opened) ? 1 : 0;
  });
  // A link met on the way beneath a hold is never followed: the path names no file there, and the
  // writer that asked refuses the link itself.
  return rc == FS_ENOENT || rc == FS_ENOTDIR || rc == FS_ELOOP ? 0 : rc;
}

// Names move by one rename, neither final link followed, as a link and an
// unlink would move them.
int renameNameHandler(t_args* args) {
  return withNodeTarget(args->path, FsLinks::keep, [args](const FsTarget& from) {
    return withNodeTarget(args->buffer, FsLinks::keep, [&from](const FsTarget& to) {
      if (const int refused = fsSecondNameRefused(from, to)) return refused;
      return fsNodeResult(from.dir->rename(from.name, *to.dir, to.name, FsRenameWay::replace));
    });
  });
}

// A name that is not there, or no directory, holds nothing: within nothing.
int withinAnswer(int rc) { return rc == -ENOENT || rc == -ENOTDIR ? 0 : fsNodeCode(rc); }

int withinHandler(t_args* args) {
  struct stat outer;
  const int rc = withNodeAt(args->buffer, [&outer](const FsAt& at) { return withinAnswer(fsAtStat(at, true, outer)); });
  if (rc != 0) return rc == FS_ENOENT || rc == FS_ENOTDIR ? 0 : rc;
  const int within = withNodeAt(args->path, [&outer](const FsAt& at) {
    return withinAnswer(fsHostClimbsTo(fsAtOpenReading(at, O_PATH | O_DIRECTORY), fsFileIdOf(outer)));
  });
  return within == FS_ENOENT || within == FS_ENOTDIR ? 0 : within;
}

int leavesRootHandler(t_args* args) { return fsPathLeavesRoot(args->path); }

}  // namespace

int fsRenameName(const char* from, const char* to) { return fsRunOnPaths(renameNameHandler, from, to); }

int fsLiesWithin(const char* inner, const char* outer) { return fsRunOnPaths(withinHandler, inner, outer); }

int fsLeadsOutOfRoot(const char* path) { return fsRunOnPaths(leavesRootHandler, path); }

int fsNamesOpenFile(const char* path, int fd) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.fd = fd;
  fsRunLocked(sameFileHandler, &args, false);
  return args.rc;
}
