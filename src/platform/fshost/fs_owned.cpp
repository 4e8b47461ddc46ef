// The names a writer made itself, known again by identity and birth.
#include "platform/fshost/fs_owned.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fshost/fs_backend.h"

namespace {

// The birth time of the target's name, in nanoseconds; 0 where the host keeps none.
long long bornAt(const FsTarget& target) {
  struct statx st {};
  if (::statx(target.dir->fd(), target.name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) != 0 ||
      (st.stx_mask & STATX_BTIME) == 0)
    return 0;
  return static_cast<long long>(st.stx_btime.tv_sec) * 1000000000LL + st.stx_btime.tv_nsec;
}

int madeIdHandler(t_args* args) {
  return withNodeTarget(args->path, FsLinks::keep, [args](const FsTarget& target) {
    if (target.kind == FsKind::missing) return FS_ENOENT;
    *reinterpret_cast<FsMadeId*>(args->buffer) = FsMadeId{target.file, bornAt(target)};
    return 1;
  });
}

// args->options: 1 for a directory. The birth is judged first, the identity
// by the removal itself.
int removeIfSameHandler(t_args* args) {
  const FsMadeId& made = *reinterpret_cast<const FsMadeId*>(args->buffer);
  if (!made.known()) return FS_EINVAL;
  return withNodeTarget(args->path, FsLinks::keep, [args, &made](const FsTarget& target) {
    if (target.kind != FsKind::missing && bornAt(target) != made.born) return FS_ESTALE;
    const FsDir& dir = *target.dir;
    return fsNodeResult(args->options != 0 ? dir.removeDir(target.name, made.id) : dir.remove(target.name, made.id));
  });
}

}  // namespace

int fsNodeMadeId(const char* path, FsMadeId& made) {
  made = FsMadeId{};
  return fsRunOnPaths(madeIdHandler, path, reinterpret_cast<const char*>(&made));
}

int fsRemoveIfSame(const char* path, const FsMadeId& made, bool directory) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.buffer = reinterpret_cast<char*>(const_cast<FsMadeId*>(&made));
  args.options = directory ? 1 : 0;
  fsRunLocked(removeIfSameHandler, &args, false);
  return args.rc;
}
