// The names a writer made itself and keeps as its own across runs (the
// random-operation test's tree), or within one (what a diagnostic made, gone
// with its failed check): what stands at a node path, known again by
// its identity and its birth, and its removal only while the name still
// stands for what was recorded, so that whatever someone else put there
// since stays.
#ifndef KELDO_PLATFORM_FSHOST_FS_OWNED_H
#define KELDO_PLATFORM_FSHOST_FS_OWNED_H

#include "platform/common/file_id.h"
#include "platform/fshost/fs_codes.h"

// What a writer records of a file or directory it made, to know it again in
// a later process: its identity, and its birth time where the host keeps
// one (0 where it keeps none). A file someone made since, after the one
// recorded was removed, may take its inode number; it is born later.
struct FsMadeId {
  FsFileId id;
  long long born = 0;  // nanoseconds since the epoch

  [[nodiscard]] bool known() const { return id.known(); }
  bool operator==(const FsMadeId&) const = default;
};

// What stands at the node path, a final link itself (never followed): 1 with
// made set, or the node error (-2 where nothing stands).
[[nodiscard]] int fsNodeMadeId(const char* path, FsMadeId& made);
// Removes the node path only while it stands for made: a file or a link, or
// with directory an empty directory. 1, or the node error (FS_ESTALE where
// something else stands there, which stays as it is).
[[nodiscard]] int fsRemoveIfSame(const char* path, const FsMadeId& made, bool directory);

#endif
