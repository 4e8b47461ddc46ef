// The files the tool writes one by one and names itself or is given by name:
// the log, the trace files and the console's exports. Whatever the name
// stands for, writing to it never blocks on a FIFO, never replaces or fills
// anything but a regular file, and writes a character device (such as
// /dev/null) as it is. The names the tool chooses itself are never followed
// through a symbolic link.
#ifndef KELDO_PLATFORM_FSAPI_FS_OUTPUT_H
#define KELDO_PLATFORM_FSAPI_FS_OUTPUT_H

#include <cstdio>
#include <string>

#include "platform/common/file_id.h"
#include "platform/fsapi/fsapi.h"

// What a node path names now.
enum class FsKind { missing, regular, charDevice, symlink, other };
// Following links; with noFollow a final link answers symlink.
FsKind fsPathKind(const char* path, bool noFollow = false);

// How fsOpenOutput opens: at the end of what is there, or emptied; through a
// final link, or refusing one.
constexpr unsigned fsOutAppend = 0;
constexpr unsigned fsOutTruncate = 1;
constexpr unsigned fsOutNoFollow = 2;
// Every write lands at the end of the file as it then stands, whoever else
// writes to it (runs that append to one log).
constexpr unsigned fsOutEveryWriteAtEnd = 4;

// FS_ENOTREG (fsapi.h) answers a name that stands for something the tool must
// not write: a FIFO, a directory, a socket, a block device, or a link where
// none is followed.

// Writes all size bytes to a descriptor of the file API, going on after a
// write that stopped short (a file system filling up) or was interrupted by a
// signal, in pieces the file API's count holds, until a write fails: 0, or
// the reason of that write (minus the host's error number, -EIO when it gave
// none, or the file API's refusal).
int fsWriteAll(int fd, const char* bytes, unsigned long size);

// Opens a node path for writing, created (mode 0666 under the umask) when
// missing, at its end unless emptied: a descriptor of the file API, or FS_ENOTREG, or minus the host
// error number.
int fsOpenOutput(const char* path, unsigned how, unsigned mode = 0666);
// A file an output open made or emptied, as it was when opened: removed later
// only while its name still leads to that very file.
struct FsOutputFile {
  std::string path;
  FsFileId id;
  bool regular = false;  // anything else (a device) is never removed
};
// What fd, opened for output by path, is.
FsOutputFile fsOutputFile(int fd, const char* path);
// Removes the regular file that the path leads to (through a link too) while
// it is the file opened; a file put there since, or a device, stays. True
// when it was removed.
bool fsRemoveOutput(const FsOutputFile& file);

// The same on a host path, as a stream of standard I/O (for the writers that
// run before or beside the file API); null with *error set on failure.
std::FILE* fsOpenOutputStream(const char* path, unsigned how, int* error);

#endif
