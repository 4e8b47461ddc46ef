// Inside the host back-end: the opcode handlers and what they share.
#ifndef KELDO_PLATFORM_FSHOST_FS_BACKEND_H
#define KELDO_PLATFORM_FSHOST_FS_BACKEND_H

#include "platform/fshost/fs_dir.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_handlers.h"
#include "platform/fshost/fs_heads.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_links.h"
#include "platform/fshost/fs_path.h"
#include "platform/fshost/fs_target.h"

// Runs op on the gate's target of a node path, or answers why there is none.
template <typename Op>
[[nodiscard]] int withNodeTarget(const char* path, FsLinks links, Op op) {
  FsTarget target;
  const int rc = fsNodeTarget(path, links, target);
  return rc != 0 ? rc : op(target);
}

// A handler's answer to the gate's 0 or failure: 1, or the node error.
[[nodiscard]] inline int fsNodeResult(int rc) { return rc == 0 ? 1 : fsNodeCode(rc); }

// A name spelt as a directory's takes no file, as the host refuses it: the
// second name of a link or a rename, FS_ENOTDIR where from is no directory.
[[nodiscard]] inline int fsSecondNameRefused(const FsTarget& from, const FsTarget& to) {
  return to.endsInSlash && from.kind != FsKind::directory ? FS_ENOTDIR : 0;
}

// Runs a handler, as a dispatched call, on one or two node paths (the
// second in the record's buffer); its result.
[[nodiscard]] inline int fsRunOnPaths(t_fsHandler handler, const char* path, const char* second = nullptr) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.buffer = const_cast<char*>(second);
  fsRunLocked(handler, &args, false);
  return args.rc;
}

#endif
