// Two host file services beside the node's file API, which has neither:
// whether two names denote one file, and the replacement of a file's text in
// one step with its mode and owner kept (a rewrite never leaves a half-written file).
#ifndef KELDO_PLATFORM_FSAPI_FS_REPLACE_H
#define KELDO_PLATFORM_FSAPI_FS_REPLACE_H

#include <string>

// Equal texts, the same device and inode, or the same canonical path (for
// names of files that do not exist yet).
bool fsHostSameFile(const std::string& a, const std::string& b);

enum class FsReplaceResult { done, openFailed, writeFailed, closeFailed };

// durable: the new text reaches the disk before the rename (an operator's
// file). ordered: only the rename's atomicity, as for every other write
// through the file layer, whose sync does nothing on the host (a file of a
// container the tool unpacked and packs again).
enum class FsReplaceSync { durable, ordered };

// Writes text to a new file beside the one path names (its target, when path
// is a symbolic link), gives it that file's mode, owner and group
// (FsSafeTree::createReplacement) and renames it over it; a file the process
// may not write is refused (openFailed, EACCES). On any failure the old file
// stays as it was and the new one is removed, and hostError (when given)
// receives the host's error number. A file that did not exist gets mode 0666
// under the umask.
FsReplaceResult fsHostReplaceText(const std::string& path, const std::string& text,
                                  FsReplaceSync sync = FsReplaceSync::durable, int* hostError = nullptr);

#endif
