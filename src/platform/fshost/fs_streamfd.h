// The host side of the streams (fs_stream.h of the node's API): a descriptor
// a writer opened at a target taken on as the file API's, appending, and a
// stream of standard I/O on one.
#ifndef KELDO_PLATFORM_FSHOST_FS_STREAMFD_H
#define KELDO_PLATFORM_FSHOST_FS_STREAMFD_H

#include <cstdio>

#include "platform/fshost/fs_target.h"

// Takes on fd, a host descriptor opened for writing at the target's name, as
// a descriptor of the file API whose every write lands at the end of the file
// as it then stands, whoever else appends to it (runs that share one log),
// and moves the target on to the file fd has open. The descriptor, or minus
// the host's error number (fd then closed).
[[nodiscard]] int fsAdoptAppending(FsTarget& target, int fd);
// A stream of standard I/O on the file of a descriptor of the file API: its
// own descriptor, appending; null with *error set (minus the host's error
// number) on failure.
[[nodiscard]] std::FILE* fsStdioAppending(int fd, int* error);

#endif
