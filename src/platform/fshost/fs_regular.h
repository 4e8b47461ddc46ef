// The reads and stats of the file API that never follow a final link or wait
// on a FIFO: for tree walks that must never descend into or remove through a
// link, and for readers that must not be fed for ever by a device.
#ifndef KELDO_PLATFORM_FSHOST_FS_REGULAR_H
#define KELDO_PLATFORM_FSHOST_FS_REGULAR_H

#include <cstdint>
#include <string>

#include "platform/common/file_id.h"
#include "platform/fshost/fs_target.h"
#include "platform/fshost/fs_call.h"

// A host file as a no-follow stat sees it.
struct T_fsHostStat {
  std::uint16_t mode;  // permission bits plus the node's type bits
  unsigned long uid;
  unsigned long gid;
  unsigned long long size;  // of a regular file; 0 for anything else
  long mtime;
  FsFileId id;
};

// The node's type bits (FS_S_IFREG, FS_S_IFDIR, FS_S_IFLNK) of a kind; 0
// for any other kind and where the kind is unknown.
[[nodiscard]] std::uint16_t fsNodeTypeOf(FsKind kind);
// The kind the node's type bits of a mode give (the reverse of fsNodeTypeOf;
// FsKind::other for any other type).
[[nodiscard]] FsKind fsKindOfNodeMode(unsigned mode);

// Stat of a node path that does not follow a final symbolic link, run like an
// opcode of the file API (locked, in the caller's record).
[[nodiscard]] int fsLstat(const char* path, t_stat* statBuf);

// A node path opened with the file API's options (FS_O_RDONLY, or
// FS_O_WRONLY | FS_O_CREAT for a file written anew) only when it names a
// regular file: the open never waits for the other end of a FIFO, and the
// kind is checked on the opened descriptor, so nothing swapped in after a
// check is read or written. followLast false refuses a final symbolic link:
// for names the program chooses itself. A descriptor of the file API,
// FS_ENOTREG, or the node error.
[[nodiscard]] int fsOpenRegular(const char* path, unsigned options, bool followLast);

// The whole regular file name of the directory held open, never through a
// link at the name and never waiting on a FIFO: 0 with bytes set, FS_ENOTREG
// for anything but a regular file, FS_EFBIG for one longer than limit, or
// minus the host's error number of an open, a look or a read that failed
// (never a shorter file: -EIO where the end comes before the size the open
// saw).
[[nodiscard]] int fsReadFileAt(const FsDir& dir, const std::string& name, std::size_t limit, std::string& bytes);

// The host path of a node path (the file API's working-directory prefix,
// then the path).
[[nodiscard]] std::string fsHostPath(const std::string& nodePath);
// The path up to and including its last '/', "" when it has none.
[[nodiscard]] std::string fsDirPart(const std::string& path);

// Stat of a host path without following a final link: 0, or minus the
// host's error number.
[[nodiscard]] int fsHostLstat(const std::string& path, T_fsHostStat& st, FsKind& kind);
// Stat following links: 0 with isDir set, or the failure.
[[nodiscard]] int fsHostStatIsDir(const std::string& path, bool& isDir);

#endif
