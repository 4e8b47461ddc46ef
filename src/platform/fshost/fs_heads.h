// The first bytes of table files kept by host file, for readers that read
// the same unchanged file again (a database scan reads every table's header
// once per open, and a hop's copy links the files it copies).
#ifndef KELDO_PLATFORM_FSHOST_FS_HEADS_H
#define KELDO_PLATFORM_FSHOST_FS_HEADS_H

#include <cstddef>

#include "platform/common/file_id.h"

// fsKeepHead keeps the got bytes a read of asked bytes from the start of the
// open file fd gave, when that read got them all (asked, or the whole file)
// and nothing changed through the file layer since fsChangeCount
// (fs_links.h) was changes (taken before the open). fsKeptHead copies up to
// n bytes kept of the file the node path names now, whichever of its names
// or directories they were read through: their count, as a read from the
// start would give it, or negative when none are kept or the file was
// written since (one stat).
constexpr unsigned fsKeptHeadBytes = 4096;  // the most kept of a file
void fsKeepHead(int fd, unsigned long changes, const char* bytes, unsigned asked, unsigned got);
[[nodiscard]] int fsKeptHead(const char* path, char* buffer, unsigned n);
// The files of which bytes are kept.
[[nodiscard]] std::size_t fsKeptHeadCount();

// The kept bytes of file go (a write changed it), or those of every file (a
// write through a name or a descriptor that does not tell which file; one
// through fd: fsNoteWriteTo, fs_links.h).
void fsForgetHead(const FsFileId& file);
void fsForgetAllHeads();
// The safe tree created the file (dev, ino) and writes it from its start
// through fd; writeAll wrote result of n bytes through fd; fd is closed or
// reused.
void fsNoteFreshFile(int fd, const FsFileId& file);
void fsNoteWriteAll(int fd, const char* data, std::size_t n, long result);
void fsNoteFdGone(int fd);

#endif
