// A host file service beside the node's file API, which has none: the
// replacement of a file's text in one step with its mode and owner kept (a
// rewrite never leaves a half-written file).
#ifndef KELDO_PLATFORM_FSHOST_FS_REPLACE_H
#define KELDO_PLATFORM_FSHOST_FS_REPLACE_H

#include <string>

#include "platform/fshost/fs_commit.h"

// openFailed: refused or not begun; writeFailed: the text not written whole;
// closeFailed: the commit step failed (the new file's flush or close, its
// rename, the directory's flush).
enum class FsReplaceResult { done, openFailed, writeFailed, closeFailed };

// Replaces the file at a resolved target (the file a final symbolic link
// named when it was resolved, the link kept) by one holding text, in one
// commit step (FsReplacement, with sync); a file the process may not write
// is refused (openFailed, EACCES), and so is anything but a regular file
// (openFailed, FS_ENOTREG's number). On any failure the old file stays as it
// was and the new one is removed, and hostError (when given) receives the
// host's error number; where the commit step could not restore the old
// file, the new one stands in its place and keptPath (when given) receives
// the host path the old file is kept under (FsReplacement::keptPath), else
// "". A file that did not exist gets mode 0666 under the umask.
[[nodiscard]] FsReplaceResult fsHostReplaceText(const FsTarget& target, const std::string& text,
                                  FsReplaceSync sync = FsReplaceSync::durable, int* hostError = nullptr,
                                  std::string* keptPath = nullptr);
// The same for a host path, resolved here (its final link followed).
[[nodiscard]] FsReplaceResult fsHostReplaceText(const std::string& path, const std::string& text,
                                  FsReplaceSync sync = FsReplaceSync::durable, int* hostError = nullptr,
                                  std::string* keptPath = nullptr);
// The same for a node path of the file API (beneath the node root while one
// is set), run as one of its calls: a record the diagnostics keep beside
// their own files. A final link at the name is refused (FS_ENOTREG): the
// name is the caller's own. 1, or the node error.
[[nodiscard]] int fsNodeReplaceText(const char* path, const std::string& text, FsReplaceSync sync);

#endif
