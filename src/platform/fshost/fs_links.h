// Copies by link: the copy of a file of the run's work tree that moves no
// bytes (a reflink clone, else a hard link), broken before the first change
// through either name, so that no name of a linked file ever changes through
// the other.
#ifndef KELDO_PLATFORM_FSHOST_FS_LINKS_H
#define KELDO_PLATFORM_FSHOST_FS_LINKS_H

#include <string>

#include "platform/fshost/fs_target.h"

// A copy of the regular file source as destination (which must not exist)
// that moves no bytes: a reflink clone where the file system offers one,
// else a hard link where the source has the mode a new file gets. 1 when
// made; else the node error, and the caller copies the bytes. A linked file
// gets a file of its own (by the commit step) before its first write,
// truncation or in-place change through either name, and every descriptor
// open by that name moves to it. Only files the file layer linked (so, or by
// FSlink) are ever broken: a file with other names that the tool did not
// link (an operator's log with a second name) is written as it is.
[[nodiscard]] int fsLinkCopy(const char* source, const char* destination);
// The same for the entry name of a directory held open, copied under the
// same name into another: for a walk that holds both trees' directories.
[[nodiscard]] int fsLinkCopyAt(const FsDirRef& from, const std::string& name, const FsDirRef& to);
// Moves on at every change of a file through the file layer (a write, a
// truncating open, a link, an unlink, a replacement): bytes a reader kept
// from before may be stale.
[[nodiscard]] unsigned long fsChangeCount();

// The host descriptors the back-end opened and has not closed, each with the
// directory and name it was opened by (a read by path: no directory, the
// path as name).
void fsHostFdAdd(int fd, const FsDirRef& dir, const std::string& name);
void fsHostFdRemove(int fd);
[[nodiscard]] bool fsHostFdOpened(int fd);
// Before the first write through fd since the back-end last made a link: a
// file fsLinkCopy linked that still has another name gets one of its own.
// 0, or the node error that refuses the write.
[[nodiscard]] int fsBreakLinkForWrite(int fd);
// Before an open that truncates the file at the target: the same, without
// copying the bytes.
[[nodiscard]] int fsBreakLinkForTruncate(const FsTarget& target);
// A file changes: fsChangeCount moves on.
void fsNoteChange();
// A write changes the file of fd: its kept first bytes (fs_heads.h) go.
void fsNoteWriteTo(int fd);
// The back-end gave file a second name (a copy by link, FSlink): descriptors
// are looked at again before a write, and only a file so linked is broken.
void fsNoteLink(const FsFileId& file);
// Forgets the files the back-end linked, for a caller that has removed every
// one of them (a fresh node root), so that their record goes with them. A
// file it linked that still has both names is then written as one the tool
// did not link: through both.
void fsForgetLinkedFiles();

#endif
