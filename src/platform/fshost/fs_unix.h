// Translations between the host's file calls and the node's conventions,
// used by the host back-end.
#ifndef KELDO_PLATFORM_FSHOST_FS_UNIX_H
#define KELDO_PLATFORM_FSHOST_FS_UNIX_H

#include <sys/types.h>

#include <cstdint>

#include "platform/fshost/fs_call.h"

struct stat;
struct statvfs;

// 0 gives 1, -1 the node code of errno, anything else itself.
[[nodiscard]] int unix_to_orva_return(int retval);
// The node code of a host error number.
[[nodiscard]] int unix_errno_to_orva(int err);
// Node open options as host open flags.
[[nodiscard]] int orva_to_unix_open_flags(unsigned options);
// Keeps the regular-file and directory bits and the nine permission bits.
[[nodiscard]] std::uint16_t unix_to_orva_mode_field(mode_t mode);
// The node's record of a host stat: 0, or -1 with errno EFBIG where the
// size does not fit the node's 32-bit field, rather than wrapping. A link
// (a stat that did not follow it) answers the file type FS_S_IFLNK, so that
// tree walks can leave it alone.
[[nodiscard]] int unix_to_orva_stat(const struct stat& st, t_stat* out);
// The same of an open descriptor: 0 or -1 with errno.
[[nodiscard]] int unix_to_orva_fstat(int fd, t_stat* out);
// Scales host statistics into the node's 16-bit counts.
void statfs_unix2udro(const struct statvfs& host, t_statfs* out);

#endif
