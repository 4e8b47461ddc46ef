// The file API's result codes, each once: its name, its value and the node's
// text for it (what FSerror answers). Failures are minus the host's error
// number where the node has one; a code without a text of the node's is one
// the host back-end answers beyond the node's table, and FSerror gives it
// "unknown error" as it does any code not listed.
#ifndef KELDO_PLATFORM_FSHOST_FS_CODES_H
#define KELDO_PLATFORM_FSHOST_FS_CODES_H

// The misspelt text of -70 and the trailing blank of -28 are the node's own,
// kept on purpose: operators and scripts match them.
#define FS_NODE_CODES(X)                                                             \
  X(FS_OK, 1, "ok")                                                                  \
  X(FS_FAILURE, -1, "file system failure")                                           \
  X(FS_ENOENT, -2, "file or directory not found")                                    \
  X(FS_EINTR, -4, nullptr)                                                           \
  X(FS_EIO, -5, "I/O error")                                                         \
  X(FS_EBADF, -9, "bad file descriptor")                                             \
  X(FS_EACCES, -13, "access permission denied")                                      \
  X(FS_EEXIST, -17, "file exists on create")                                         \
  X(FS_ENOTDIR, -20, "not a directory")                                              \
  X(FS_EISDIR, -21, "is a directory")                                                \
  X(FS_EINVAL, -22, "invalid argument")                                              \
  X(FS_ENFILE, -23, "no free inodes on the file system")                             \
  X(FS_EMFILE, -24, "per-process number of open files exceeded")                     \
  X(FS_EFBIG, -27, "file too large")                                                 \
  X(FS_ENOSPC, -28, "no space of the file system ")                                  \
  X(FS_ENAMETOOLONG, -36, "pathname too long")                                       \
  X(FS_ELOOP, -40, nullptr)                                                          \
  X(FS_EINCONS, -50, "inconsistent inode/block status")                              \
  X(FS_ENOTFMT, -51, "file system not formatted")                                    \
  X(FS_ENOTEMPTY, -66, "directory not empty")                                        \
  X(FS_ENOPROC, -67, "no process entry allocated")                                   \
  X(FS_ENOSYS, -68, "system call not in the load")                                   \
  X(FS_EINVFMT, -69, "invalid file format or maximum number of links reached")       \
  X(FS_EBITMAP, -70, "inconsistancy in free inode/block bitmap")                     \
  X(FS_EINVDIR, -71, "invalid directory content")                                    \
  X(FS_EINVLEN, -72, "invalid length")                                               \
  X(FS_EBUSY, -73, "file is in use")                                                 \
  X(FS_EMOUNTED, -74, "already mounted")                                             \
  X(FS_EUNMOUNTED, -75, "already unmounted")                                         \
  X(FS_ECFSECTOR, -76, "wrong compact flash sector number")                          \
  X(FS_ECF, -77, "compact flash error")                                              \
  X(FS_ESAMEFILE, -78, "Files are the same")                                         \
  X(FS_ECFFATAL, -79, "compact flash fatal error")                                   \
  X(FS_ESTALE, -116, nullptr) /* not what was recorded stands at the name */         \
  X(FS_ENOTREG, -4095, nullptr) /* no host error number: "not a regular file" */

#define FS_CODE_CONSTANT(name, value, text) constexpr int name = value;
FS_NODE_CODES(FS_CODE_CONSTANT)
#undef FS_CODE_CONSTANT

#endif
