// The one gate of the names a run or a session writes, truncates, replaces,
// empties or deletes. Each such name is resolved once, before any work, to
// the name it finally stands for: its links followed (an operator's name) or
// a final link refused (a name the tool chose, an entry of an archive), the
// directory that holds it resolved to its identity, and the file that stands
// there, if any. Two names reach one file when they reach the same file
// where one stands, or the same name in the same directory where none does
// yet: never by their spelling. Names are host paths (the file API's paths
// in the tool, whose current directory is the working directory).
#ifndef KELDO_PLATFORM_FSAPI_FS_TARGET_H
#define KELDO_PLATFORM_FSAPI_FS_TARGET_H

#include <string>

#include "platform/common/file_id.h"

// What stands at a final name.
enum class FsTargetKind { missing, regular, charDevice, directory, other };

// Whether a final symbolic link is followed (a name the operator gave) or
// refused (a name the tool chose itself, an archive's entry).
enum class FsLinks { follow, refuse };

struct FsTarget {
  std::string directoryPath;  // the directory of the final name, as the path and its links spell it
  std::string name;           // the final name's last component there
  FsFileId directory;
  FsFileId file;  // what stands at the name; unknown where nothing does
  FsTargetKind kind = FsTargetKind::missing;
  unsigned mode = 0;  // its permission bits

  // The final name's host path.
  std::string path() const { return directoryPath == "/" ? "/" + name : directoryPath + "/" + name; }
  // Whether writing to this target stands for writing to other: the same
  // file where one stands at both, else the same name in the same directory.
  // A character device is written as it is: nobody's file.
  bool reaches(const FsTarget& other) const;
};

// Resolves a host path: 0 with target set, or why no writer may go there:
// FS_ENOTREG for a final link where links are refused and for a link that
// names nothing (target then says where the file it names would be), -ELOOP
// for a loop of links, minus the host's error number for a directory on the
// way that is missing or no directory.
int fsResolveTarget(const std::string& hostPath, FsLinks links, FsTarget& target);
// The same for the entry name of the directory open at dirFd, never through
// a link: what a tree walk or an archive's extraction is about to write.
int fsTargetAt(int dirFd, const std::string& name, FsTarget& target);
// The target as its final name stands now, not following a link there: a
// file may have been made, replaced or removed since it was resolved.
FsTarget fsTargetNow(const FsTarget& target);

// How a writer writes what stands at its name: in place (opened, emptied or
// appended to), or replacing it by a file made beside it.
enum class FsWriteWay { inPlace, replacing };
// Whether a writer may write the target: 0; FS_ENOTREG for anything but a
// regular file (a character device passes where devices are written as they
// are); -EACCES for a file without its owner's write bit, whoever runs; minus
// the host's error number where the process may not write the file in place
// or add a name to its directory (asked only of a target resolved by path).
int fsTargetWritable(const FsTarget& target, FsWriteWay way, bool devicesToo = false);

// Whether the directory at the host path dir (links followed) is the
// directory outer or lies below it, by identity, whatever the spelling.
bool fsHostDirWithin(const std::string& dir, const FsFileId& outer);

#endif
