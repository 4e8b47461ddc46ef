// The gate: the one way any layer writes, truncates, replaces, empties,
// removes, renames or makes a host name. A name is resolved once, to the
// directory that holds its final name (kept open as a descriptor) and that
// name there, with what stood there when it was resolved; every change is
// then made relative to that descriptor, never by the spelling again, and
// never through a link at the final name: a name someone changed after it
// was resolved is replaced or refused as it stands, and what a link put
// there since names stays as it is. Two names reach one file when they reach
// the same file where one stands, or the same name in the same directory
// where none does yet: never by their spelling. Names are host paths (the
// file API's paths in the tool, whose current directory is the working
// directory). This file's source is the only one of the file API, and of
// every layer above it, that makes, changes or removes a name on the host.
#ifndef KELDO_PLATFORM_FSHOST_FS_TARGET_H
#define KELDO_PLATFORM_FSHOST_FS_TARGET_H

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/common/file_id.h"

struct stat;
struct statvfs;

// What stands at a name, seen without following a link there: the one
// answer every layer asks of a name.
enum class FsKind { missing, regular, charDevice, directory, symlink, other };
// The kind a host stat's mode (st_mode) gives.
[[nodiscard]] FsKind fsKindOf(unsigned mode);
// Whether a path is spelt as a directory's, with a final '/' ("/" itself is
// the root's name): it then names a directory, never a file, as the host
// reads it.
[[nodiscard]] bool fsSpeltAsDirectory(std::string_view path);
// The path without its final '/'s, but the root's.
[[nodiscard]] std::string fsWithoutFinalSlash(std::string path);

// Whether a final symbolic link is followed (a name the operator gave),
// refused (a name the tool chose itself, an archive's entry), or taken as it
// stands (a name that is itself removed or renamed).
enum class FsLinks { follow, refuse, keep };

// How a name takes another's place (FsDir::rename): over whatever stands
// there, only where nothing does, or by exchanging the two.
enum class FsRenameWay { replace, noReplace, exchange };

class FsDir;
using FsDirRef = std::shared_ptr<const FsDir>;

// A directory held open. Its names are made, changed and removed only
// through these calls, each relative to the descriptor and none following a
// link at the name it acts on. Failures are minus the host's error number.
class FsDir {
 public:
  FsDir(const FsDir&) = delete;
  FsDir& operator=(const FsDir&) = delete;
  ~FsDir();

  // The directory at a host path, its links followed (the operator spells
  // it); its path stays as spelt, for messages and for the host paths of its
  // names: a process that may not search a directory above its working
  // directory still reaches it so.
  [[nodiscard]] static int open(const std::string& path, FsDirRef& dir);
  // Takes over a descriptor of a directory (opened with O_PATH or for
  // reading) that path names: 0 with dir set, or -ENOTDIR for another
  // kind, or the failure of the look at it (the descriptor then closed).
  [[nodiscard]] static int adopt(int fd, const std::string& path, FsDirRef& dir);

  [[nodiscard]] int fd() const { return fd_m; }
  [[nodiscard]] const FsFileId& id() const { return id_m; }
  [[nodiscard]] const std::string& path() const { return path_m; }
  // The host path of a name in it.
  [[nodiscard]] std::string pathOf(const std::string& name) const;

  // The directory name in this one, never through a link; with make, made
  // (mode 0777 under the umask) where nothing stands. Its path is pathOf(name)
  // unless spelling gives another.
  [[nodiscard]] int openDir(const std::string& name, bool make, FsDirRef& dir, const std::string* spelling = nullptr) const;
  // Where the directory is this user's, gives it its owner's read, write and
  // search bits (a tree the process made and must empty may have come
  // without them): 0, or the failure.
  [[nodiscard]] int mendOwnModes() const;
  // A descriptor that lists the directory (fdopendir takes it over).
  [[nodiscard]] int openListing() const;
  // Whether this process may remove names of the directory, as the host
  // answers for its effective rights (a superuser who passes over the modes
  // may): list it, search it and change its names. 0, or the host's refusal.
  [[nodiscard]] int mayRemoveNames() const;
  // Whether the directory's sticky bit lets this process remove the name
  // (a link itself): 0 where the bit is not set, where the name or the
  // directory is this user's or where the process passes over owners;
  // -EPERM, as the removal would fail, or the failure of a look (at the
  // names or at the process's capabilities).
  [[nodiscard]] int stickyAllows(const std::string& name) const;
  // A file of the directory by name, never through a link at it: hostFlags
  // are open(2)'s (O_CREAT, O_TRUNC, O_APPEND and O_EXCL included; O_NOFOLLOW
  // and O_CLOEXEC are added). The descriptor, or the failure.
  [[nodiscard]] int openFile(const std::string& name, int hostFlags, unsigned mode) const;
  // A new file of its own (mode 0666 under the umask, never one that stood)
  // named prefix and a unique suffix: its descriptor, open for writing, and
  // its name; or the failure.
  [[nodiscard]] int makeTemp(const std::string& prefix, std::string& name) const;
  // Makes a directory (0, or -EEXIST where anything stands).
  [[nodiscard]] int makeDir(const std::string& name, unsigned mode) const;
  // Makes a directory that no other user may change, whatever the umask
  // (mode 0700), where nothing stands, and opens it without following a
  // link: dir, its path spelt as given. 0, or the failure (-EEXIST where
  // anything stands, -EPERM where what was opened is not this user's).
  [[nodiscard]] int makeOwnDir(const std::string& name, const std::string& spelling, FsDirRef& dir) const;
  // Removes a name that is no directory (a link itself, never what it
  // names); with onlyIf known, only while the name still stands for that
  // file (-ESTALE otherwise).
  [[nodiscard]] int remove(const std::string& name, const FsFileId& onlyIf = FsFileId{}) const;
  // Removes an empty directory; with onlyIf known, only while the name still
  // stands for that directory (-ESTALE otherwise).
  [[nodiscard]] int removeDir(const std::string& name, const FsFileId& onlyIf = FsFileId{}) const;
  // Gives the file at from (in this directory) the name to in toDir, the
  // way asked; neither name's link is followed.
  [[nodiscard]] int rename(const std::string& from, const FsDir& toDir, const std::string& to, FsRenameWay way) const;
  // A second name to in toDir for the file at from here.
  [[nodiscard]] int link(const std::string& from, const FsDir& toDir, const std::string& to) const;
  // Flushes the directory's entries to disk.
  [[nodiscard]] int flush() const;

 private:
  FsDir(int fd, const FsFileId& id, const std::string& path) : fd_m(fd), id_m(id), path_m(path) {}
  [[nodiscard]] int unlinkName(const std::string& name, int flags, const FsFileId& onlyIf) const;

  int fd_m;
  FsFileId id_m;
  std::string path_m;
};

struct FsTarget {
  FsDirRef dir;               // the directory of the final name, held open; null when not resolved
  std::string directoryPath;  // its path, as the path and its links spell it
  std::string name;           // the final name's last component there
  FsFileId directory;
  FsFileId file;  // what stands at the name; unknown where nothing does
  FsKind kind = FsKind::missing;
  unsigned mode = 0;         // its permission bits
  unsigned long owner = 0;   // its owner and group
  unsigned long group = 0;
  unsigned long names = 0;   // its link count
  bool endsInSlash = false;  // spelt with a final '/': a directory, never a file
  // Where the name is a held directory (fs_hold.h): that very directory,
  // whatever stands at the name now.
  FsDirRef self;
  // Where the gate refused the name (a final link refused, one that names
  // nothing) but still says where it leads: its refusal, which every writer
  // of this target answers.
  int refusal = 0;

  [[nodiscard]] bool resolved() const { return dir != nullptr; }
  // The final name's host path.
  [[nodiscard]] std::string path() const { return directoryPath == "/" ? "/" + name : directoryPath + "/" + name; }
  // Whether writing to this target stands for writing to other: the same
  // file where one stands at both, else the same name in the same directory.
  // A character device is written as it is: nobody's file.
  [[nodiscard]] bool reaches(const FsTarget& other) const;
};

// Resolves a host path: 0 with target set, or why no writer may go there:
// FS_ENOTREG for a final link where links are refused and for a link that
// names nothing (target then says where the file it names would be), -ELOOP
// for a loop of links, minus the host's error number for a directory on the
// way that is missing or no directory.
[[nodiscard]] int fsResolveTarget(const std::string& hostPath, FsLinks links, FsTarget& target);
// The same for the entry name of a directory held open, never through a
// link: what a tree walk or an archive's extraction is about to write.
[[nodiscard]] int fsTargetAt(const FsDirRef& dir, const std::string& name, FsTarget& target);
// The target of the name of a directory held open (self) in the directory
// parent, as self is: whatever stands at the name now, a change of it acts
// only while it is self (a removal by identity). Unresolved where parent is
// null or self cannot be looked at.
[[nodiscard]] FsTarget fsTargetOfDirectory(const FsDirRef& parent, const std::string& name, const FsDirRef& self);
// The target as its final name stands now, not following a link there: a
// file may have been made, replaced or removed since it was resolved. 0 with
// now set (kind missing where nothing stands; an unresolved target as it
// is), or the host's failure of the look: what stands there is then unknown,
// never taken for nothing.
[[nodiscard]] int fsTargetNow(const FsTarget& target, FsTarget& now);

// How a writer writes what stands at its name: in place (opened, emptied or
// appended to), or replacing it by a file made beside it.
enum class FsWriteWay { inPlace, replacing };
// A host path resolved for one host call by name: the directory that holds
// its final name, and that name there. Beneath a held directory (fs_hold.h)
// or a node root, dir was opened beneath it and noFollow says that the final
// name is never followed (it was resolved already, or no link is followed
// there at all); elsewhere dir is null and the host resolves the whole path,
// name, from the working directory, following its links as it follows an
// operator's. Every host call of the file API that takes a name takes it so.
struct FsAt {
  FsDirRef dir;
  std::string name;
  bool noFollow = false;

  // The descriptor the call is relative to (AT_FDCWD where dir is null).
  [[nodiscard]] int fd() const;
  // The host path, for messages and for records that outlive the call.
  [[nodiscard]] std::string path() const { return dir != nullptr ? dir->pathOf(name == "." ? "" : name) : name; }
};

// A host path for one call: 0 with at set, or minus the host's error number
// where its way beneath a held directory fails (ELOOP: a link met on it).
// followLast says whether the call follows a final link.
[[nodiscard]] int fsHostAt(std::string_view hostPath, FsAt& at, bool followLast = true);
// The reading calls by name, each relative to at: an open for reading
// (readFlags may add O_NONBLOCK, O_NOFOLLOW, O_DIRECTORY, O_PATH; nothing
// else), the descriptor or minus the host's error number; a stat, with
// followLast as the host follows a final link where at allows it; a stat of
// the file system that holds the name.
[[nodiscard]] int fsAtOpenReading(const FsAt& at, int readFlags);
[[nodiscard]] int fsAtStat(const FsAt& at, bool followLast, struct stat& st);
// What the host answers a look by name (fsAtStat, behind FSstat and the
// file classes' queries) before it is made: 0 to make it, or minus an error
// number it fails with. The host's own never fails; tests put in one that
// does, as a disk that refuses one look.
extern int (*fsHostLookFault)(const FsAt& at);
[[nodiscard]] int fsAtStatvfs(const FsAt& at, struct statvfs& st);

// Whether a writer may write the target: 0; the gate's refusal where it
// refused the name when resolving it; FS_ENOTREG for anything but a
// regular file (a character device passes where devices are written as they
// are) and for a name spelt with a final '/'; -EACCES for a file without its
// owner's write bit, whoever runs; minus the host's error number where the
// process may not write the file in place or add a name to its directory.
[[nodiscard]] int fsTargetWritable(const FsTarget& target, FsWriteWay way, bool devicesToo = false);

// Opens what stands at a resolved target for writing, never through a link,
// without waiting for the other end of a FIFO: only a regular file (or, with
// devicesToo, a character device), only while it is the file resolved
// (-ESTALE where another stands there now); append puts every write at the
// file's end. The descriptor, or the failure (FS_ENOTREG for another kind).
[[nodiscard]] int fsTargetOpenWrite(const FsTarget& target, bool append, bool devicesToo);
// Removes what stands at a resolved target's name while it is the file
// resolved (a link put there since stays): 0, or the failure.
[[nodiscard]] int fsTargetRemove(const FsTarget& target);

// The kernel's resolution of rel beneath dirFd (openat2 with RESOLVE_BENEATH,
// and RESOLVE_NO_SYMLINKS with noLinks): a path-only descriptor (O_PATH; a
// directory only with wantDirectory), or minus the host's error number
// (ENOSYS or EPERM where the kernel has none or a sandbox filters it).
[[nodiscard]] int fsHostOpenBeneath(int dirFd, const std::string& rel, bool wantDirectory, bool noLinks);

// The climb from the directory open at fd (or, with fd negative, the
// failure to open it) by ".." up to the host's root, which is its own
// parent: each directory's identity is shown to reached, the directory
// itself first, until reached answers true. 1 then, 0 once the root was
// shown, or minus the host's error number where a step failed. Closes fd.
[[nodiscard]] int fsHostClimb(int fd, const std::function<bool(const FsFileId&)>& reached);
// Whether the directory open at fd (or, with fd negative, the failure to
// open it) is outer or lies below it, by that climb. 1, 0, or minus the
// host's error number where a step of the climb failed: a climb cut short
// says nothing. Closes fd.
[[nodiscard]] int fsHostClimbsTo(int fd, const FsFileId& outer);
// The same for the directory at the host path dir (links followed), by
// identity, whatever the spelling.
[[nodiscard]] int fsHostDirWithin(const std::string& dir, const FsFileId& outer);
// The same for a directory held open.
[[nodiscard]] int fsDirWithin(const FsDir& dir, const FsFileId& outer);

// How many symbolic links one resolution follows at most: past it the
// host's own resolution gives up (ELOOP), and so does every walk of ours.
constexpr int fsLinkHopsLimit = 40;
// The text of the link name in the directory open at dirFd (AT_FDCWD: the
// working directory; "" names the link a descriptor opened without
// following it is open on), however long: 0, or minus the host's error
// number.
[[nodiscard]] int fsReadLinkAt(int dirFd, const std::string& name, std::string& text);

// The mode a new file gets: 0666 under the umask; a new directory: 0777.
[[nodiscard]] unsigned fsHostNewFileMode();
[[nodiscard]] unsigned fsHostNewDirMode();
// Six characters nobody else is likely to pick at once: for new names.
[[nodiscard]] std::string fsUniqueSuffix();
// A path's directory ("." for a bare name) and its last component.
[[nodiscard]] std::string fsHostDirectoryOf(const std::string& path);
[[nodiscard]] std::string fsHostBaseOf(const std::string& path);

// 0 when a descriptor opened non-blocking names a regular file (or, with
// charDevice, a character device), which then blocks as any other; else
// FS_ENOTREG or minus the host error number, the descriptor left open.
[[nodiscard]] int fsAcceptOpenedKind(int fd, bool charDevice);
// FS_ENOTREG for an open's failure that refused the kind (a FIFO or socket
// without a reader, a directory, with noFollow a final link); else code.
[[nodiscard]] int fsKindRefusal(int code, bool noFollow);

#endif
