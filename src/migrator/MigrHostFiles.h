// The two file services the engine needs that the node file API does not
// offer: whether two names denote one file, and the replacement of a file's
// text in one step with its mode kept. Both reach the host directly.
#ifndef KELDO_MIGRATOR_MIGRHOSTFILES_H
#define KELDO_MIGRATOR_MIGRHOSTFILES_H

#include <string>

// Equal texts, the same device and inode, or the same canonical path (for
// names of files that do not exist yet).
bool migrSameFile(const std::string& a, const std::string& b);

enum class MigrReplaceResult { done, openFailed, writeFailed, closeFailed };

// Writes text to a new file beside the one path names (its target, when path
// is a symbolic link), gives it that file's mode and renames it over it. On
// any failure the old file stays as it was and the new one is removed.
MigrReplaceResult migrReplaceFileText(const std::string& path, const std::string& text);

#endif
