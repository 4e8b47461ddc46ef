// Streams: the second of the two ways a file is written (the commit step of
// fs_commit.h is the other). The log, the trace files and the database's
// diagnostics files are written line by line as the run goes: a stream
// starts as a new file at its name, with the mode of the file it replaces
// (another name of that file keeps its bytes), and is then appended to; with
// the operator's asking (-append) the file that stands there is appended to
// instead. A character device (such as /dev/null) is written as it is.
// Whatever stands at the name, a stream never blocks on a FIFO, never writes
// through a link put at the name and never fills anything but a regular file
// or a device.
#ifndef KELDO_PLATFORM_FSAPI_FS_STREAM_H
#define KELDO_PLATFORM_FSAPI_FS_STREAM_H

#include <cstdio>

#include "platform/fshost/fs_target.h"
#include "platform/fsapi/fsapi.h"

// How a stream starts at its name.
enum class FsStreamStart {
  fresh,      // a new file at the name in place of what stands there
  append,     // the file that stands there (the operator's, whatever its other names), else a new one
              // made only while the name is free: runs started together on one log share one file
  appendOwn,  // the same, for a name the tool chose: a file with other names is not its to append to
};

// Opens a stream at a resolved target and moves the target on to the file
// it opened, so that a later open (append) finds that very file. A
// descriptor of the file API (FSwrite and FSclose take it), or the failure:
// FS_ENOTREG for what the stream may not write (a directory, a FIFO, a link
// put at the name, a name ending in '/'), -EACCES for a file without its
// owner's write bit, -ESTALE where the file to append to was replaced since,
// minus the host's error number.
[[nodiscard]] int fsStreamOpen(FsTarget& target, FsStreamStart start, bool devicesToo);
// A stream of standard I/O on the file of a descriptor of the file API, for
// the writers beside it (the early log, the trace printer): its own
// descriptor, appending; null with *error set on failure.
[[nodiscard]] std::FILE* fsStreamFile(int fd, int* error);

// Writes all size bytes to a descriptor of the file API, going on after a
// write that stopped short (a file system filling up) or was interrupted by a
// signal, in pieces the file API's count holds, until a write fails: 0, or
// the reason of that write (minus the host's error number, -EIO when it gave
// none, or the file API's refusal).
[[nodiscard]] int fsWriteAll(int fd, const char* bytes, unsigned long size);

#endif
