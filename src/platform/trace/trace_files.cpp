/*
 * Opens a file named by the operator for appending: resolves its host path once, with or without
 * following a final link, then opens a stream positioned at its end; a null name is treated as an
 * empty one.
 */
#include "platform/trace/trace_files.h"

#include "platform/fshost/fs_regular.h"
#include "platform/fsapi/fs_stream.h"
#include "platform/fshost/fs_target.h"

int fs_open_at_end(const char* name, bool noFollow) {
  FsTarget target;
  if (int rc = fsResolveTarget(fsHostPath(name != nullptr ? name : ""), noFollow ? FsLinks::refuse : FsLinks::follow, target))
    return rc;
  return fsStreamOpen(target, noFollow ? FsStreamStart::appendOwn : FsStreamStart::append, true);
}
