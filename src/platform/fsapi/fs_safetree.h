// The host "safe tree" service: the host file calls that the node's file API
// cannot express, for the layers above that must write trees and archives
// safely. A tree is created below a root without ever following a symbolic
// link (descriptor-relative calls, no-follow opens); a new file is created
// exclusively; a stat does not follow a final link and reports sizes above
// 2 GiB and full owner ids; a file is replaced in one commit step
// (FsReplacement). Beside them: a copy by link that moves no bytes, and the
// count of changes through the file layer, for readers that keep bytes.
//
// hostPath turns a node path into the host path the file API would use (its
// working-directory prefix, then the path); every other call takes host
// paths. Failures are minus the host error number.
#ifndef KELDO_PLATFORM_FSAPI_FS_SAFETREE_H
#define KELDO_PLATFORM_FSAPI_FS_SAFETREE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/common/file_id.h"
#include "platform/fsapi/fsapi.h"

// A host file as a no-follow stat sees it.
struct T_fsHostStat {
  std::uint16_t mode;  // permission bits plus the node's type bits
  unsigned long uid;
  unsigned long gid;
  unsigned long long size;  // of a regular file; 0 for anything else
  long mtime;
  FsFileId id;
};

// Stat of a node path that does not follow a final symbolic link, run like an
// opcode of the file API (locked, in the caller's record). For tree walks that
// must never descend into or remove through a link.
int fsLstat(const char* path, t_stat* statBuf);

// FSreaddir that also hands out the entry's type as a no-follow stat would
// see it (FS_S_IFREG, FS_S_IFDIR or FS_S_IFLNK), or 0 where the host's listing
// does not say and the caller must stat the entry.
int fsReadDirTyped(t_dirfd dirfd, char* name, std::uint16_t& type);

// A copy of the regular file source as destination (which must not exist)
// that moves no bytes: a reflink clone where the file system offers one,
// else a hard link where the source has the mode a new file gets. 1 when
// made; else the node error, and the caller copies the bytes. A linked file
// gets a file of its own before its first write, truncation or in-place
// change through either name, and every descriptor open by that name moves
// to it, so no name of a linked file changes through the other.
int fsLinkCopy(const char* source, const char* destination);
// Moves on at every change of a file through the file layer (a write, a
// truncating open, a link, an unlink, a replacement): bytes a reader kept
// from before may be stale.
unsigned long fsChangeCount();

// The first bytes of a file for readers that read the same unchanged file
// again. fsKeepHead keeps the got bytes a read of asked bytes from the start
// of the open file fd gave, when that read got them all (asked, or the whole
// file) and nothing changed through the file layer since fsChangeCount was
// changes (taken before the open). fsKeptHead copies up to n bytes kept of
// the file the node path names now, whichever of its names or directories
// they were read through: their count, as a read from the start would give
// it, or negative when none are kept or the file was written since (one stat).
constexpr unsigned fsKeptHeadBytes = 4096;  // the most kept of a file
void fsKeepHead(int fd, unsigned long changes, const char* bytes, unsigned asked, unsigned got);
int fsKeptHead(const char* path, char* buffer, unsigned n);
// The files of which bytes are kept.
std::size_t fsKeptHeadCount();

// A node path opened with the file API's options (FS_O_RDONLY, or
// FS_O_WRONLY | FS_O_CREAT for a file written anew) only when it names a
// regular file: the open never waits for the other end of a FIFO, and the
// kind is checked on the opened descriptor, so nothing swapped in after a
// check is read or written. followLast false refuses a final symbolic link
// (-40): for names the program chooses itself. A descriptor of the file API,
// FS_ENOTREG, or the node error.
int fsOpenRegular(const char* path, unsigned options, bool followLast);
// The replacement (FsReplacement, durable) of the file the node path target
// names, its final link followed beneath the root, for a writer through the
// file API: the temporary, named ".tmp_" + the replaced file's last name +
// "_" + a unique suffix, goes beside that file. A descriptor of the file API
// to write the new bytes through, or the node error (FS_ENOTREG for anything
// but a regular file, -13 for a file that may not be written). Exactly one of
// fsReplaceCommit and fsReplaceAbandon then ends it, with its descriptor.
// The temporary's name also carries the run key (".tmp_" NAME "_" KEY "_"
// SUFFIX), and every begin removes from its directory the temporaries so
// named of runs of this host that no longer run (a shell killed in a
// transfer), never one of a run still running.
int fsReplaceBegin(const char* target);
// fsReplaceBegin with a copy's choices: mode, the permission bits of a file
// made new (under the umask; a file replaced keeps its own), and followLast
// false, which refuses any final link at target (FS_ENOTREG) rather than
// replace the file it names.
int fsReplaceBeginAs(const char* target, unsigned mode, bool followLast);
// The commit step: FS_OK, or the node error with the old file kept and the
// temporary gone. keptName, when given, receives the last name under which
// a failed commit kept the old file beside the file it replaced, with the
// new file in its place (FsReplacement::keptName), or "".
int fsReplaceCommit(int fd, std::string* keptName = nullptr);
// The temporary goes, the old file stays.
void fsReplaceAbandon(int fd);
// Whether the node path (its final link followed) names the file open at
// the file API's descriptor fd: the same device and inode.
bool fsNamesOpenFile(const char* path, int fd);
// Renames the node path from to the node path to in one step, neither final
// link followed: a link at either name is moved or replaced itself. As the
// host's rename, it refuses a directory onto anything else and anything else
// onto a directory, touching neither. 1, or the node error.
int fsRenameName(const char* from, const char* to);
// Whether the directory the node path inner names (links followed) is the
// directory outer names or lies below it, by device and inode whatever the
// spelling; false when either names no directory.
bool fsLiesWithin(const char* inner, const char* outer);
// Whether the node path, its links followed, leads out of the node root (an
// absolute link, a link above the root), whether or not anything is there;
// a link that names nothing inside the root does not.
bool fsLeadsOutOfRoot(const char* path);

namespace FsSafeTree {

// The host path of a node path.
std::string hostPath(const std::string& nodePath);
// The path up to and including its last '/', "" when it has none.
std::string dirPart(const std::string& path);

enum EntryKind { regularFile, directory, otherKind };
// Stat without following a final link.
int lstat(const std::string& path, T_fsHostStat& st, EntryKind& kind);
// Stat following links: 0 with isDir set, or the failure.
int statIsDir(const std::string& path, bool& isDir);

// The directory in which a replacement of the file path names puts its
// temporary (FsReplacement): the path's own ("." for a bare name), or, when
// its last component is a symbolic link, that of the file the link names.
std::string replacementDirectory(const std::string& path);
// Renames from over to, which may exist.
int rename(const std::string& from, const std::string& to);
// Whether the host path (a final link not followed) names a regular file
// with bytes that was renamed since its last write (its change time is not
// its modification time): under a temporary's name, an old file a commit
// step kept (FsReplacement), never a new one written there, whose last write
// set both times alike. A sweep of temporaries leaves it.
bool keptByCommit(const std::string& path);

// n on success; otherwise the failing write's result (a shorter count, or
// minus the error number).
long writeAll(int fd, const char* data, std::size_t n);
// 0, or minus the host's error number of a failed close.
int close(int fd);

}  // namespace FsSafeTree

// How a replacement reaches the disk. durable: the new file's bytes, then the
// directory with its new name, are flushed to disk before the commit reports
// success (an operator's file). ordered: only the rename's atomicity, as for
// every other write through the file layer, whose sync does nothing on the
// host (a file of a work container, which reaches the disk only inside the
// output archive, itself replaced durably).
enum class FsReplaceSync { durable, ordered };

// The one way a file is replaced, in one commit step: a new file beside the
// file replaced, written through fd(), flushed, exchanged with it, the
// directory flushed, and only then the old file (by now under the
// temporary's name) removed. A final symbolic link is followed to the regular
// file it names, which is replaced beside itself; the link stays. The new
// file gets the old one's mode, and its owner and group where the process
// may set them (when the group cannot be kept, the group gets no more than
// others). Where no file stood at begin, the new file takes the name only
// while it is still free: a file made there since makes the commit fail.
// Until the commit succeeds, and after any failure, the old file stays as it
// was and the temporary is gone (also when the object goes unused), with two
// exceptions. On a file system that cannot exchange two names (nor refuse to
// replace one), a plain rename takes the name at once, so a failed flush of
// the directory comes after the old file went (and a file made at a free name
// since begin is replaced). And where the old file can neither take its name
// back after a failed flush of the directory (by a second exchange, else a
// rename over the new file) nor be removed after a good one, both files stay:
// the new one in its place, the old one kept (keptName) under a name no sweep
// removes, the replaced file's last name plus ".kept_" and a unique suffix
// (a rename that replaces nothing, else a link), or, where even that cannot
// be made, under the temporary's name, which abandon then leaves and the
// sweep of dead runs' temporaries leaves too (FsSafeTree::keptByCommit).
class FsReplacement {
 public:
  FsReplacement() = default;
  FsReplacement(const FsReplacement&) = delete;
  FsReplacement& operator=(const FsReplacement&) = delete;
  ~FsReplacement() { abandon(); }

  // Makes the temporary, named prefix and a unique suffix, for the file the
  // host path names. Refused before anything is made: anything but a regular
  // file there, a final link that names nothing or, without followLink (a
  // path resolved already), any final link (FS_ENOTREG); a file without its
  // owner's write bit, whoever runs, or one the process may not write, as an
  // open for writing would refuse it (-EACCES). The temporary's descriptor,
  // or the failure (minus the host's error number).
  int begin(const std::string& path, const std::string& prefix, bool followLink = true);
  int fd() const { return fd_m; }
  // Writes to the temporary as FsSafeTree::writeAll does, and starts the
  // disk's write of what has gathered, so that commit's flush waits only for
  // the last of it.
  long write(const char* data, std::size_t n);
  // The temporary's last name and host path, and its identity, which it
  // keeps as the file.
  const std::string& tempName() const { return temp_m; }
  std::string tempPath() const { return dir_m + "/" + temp_m; }
  const FsFileId& id() const { return id_m; }
  // Whether a file stood at the name at begin, which the commit replaces.
  bool replaces() const { return replaces_m; }
  // Flushes the new file (durable), closes it, puts it in the old one's
  // place and flushes the directory (durable), then removes the old file:
  // 0, or the failure of any of these. stillWanted, when given, is asked
  // once the new file is flushed, right before it takes the name: false
  // gives it up as a failure (-EINTR), the old file kept (a run asked to
  // stop).
  int commit(FsReplaceSync sync, bool (*stillWanted)() = nullptr);
  // After a commit that failed with both files standing, the last name of
  // the old file kept beside the new one, and its host path; "" otherwise.
  const std::string& keptName() const { return kept_m; }
  std::string keptPath() const;
  // The temporary goes; the old file stays.
  void abandon();

 private:
  int putInPlace(bool durable);
  int renameInPlace(bool durable);
  int settleExchange();
  void putOldBack();
  void keepOld();
  void closeDirectory();

  int fd_m = -1;
  int dirFd_m = -1;     // the directory of the file replaced and the temporary
  std::string dir_m;    // its host path
  std::string name_m;   // the file's last name there
  std::string temp_m;   // the temporary's, while it holds a file abandon removes
  std::string kept_m;   // the old file's, where a failed commit kept it
  bool replaces_m = false;  // a file stood there at begin
  unsigned long long written_m = 0;  // bytes written through write
  unsigned long long started_m = 0;  // of those, whose write-back is started
  FsFileId id_m;
};

// A tree below a root directory. The root is taken as given (the operator may
// name a link); below it no link is ever followed, missing directories are
// created with mode 0777, and files are created with mode 0666. The latest
// directory used stays open until close.
class C_fsSafeTree {
 public:
  C_fsSafeTree() = default;
  C_fsSafeTree(const C_fsSafeTree&) = delete;
  C_fsSafeTree& operator=(const C_fsSafeTree&) = delete;
  ~C_fsSafeTree() { close(); }

  // baseDir is the node path of an existing directory, ending with '/'; it
  // prefixes the paths in messages.
  int open(const std::string& baseDir);
  void close();
  const std::string& baseDir() const { return baseDir_m; }

  // The directory relDir below the base ("" the base itself), created where
  // missing; a component that is a link or no directory fails. dirFd stays
  // valid until the next call or close.
  int openDir(const std::string& relDir, int& dirFd);
  // mkdir in dirFd. 0 also when a directory is already there; -EEXIST when
  // something else is.
  static int makeDir(int dirFd, const std::string& name, unsigned mode);
  // A regular file in dirFd for writing: created, or an existing one
  // emptied. Anything else at that name (a link, a FIFO, a device, a
  // directory) is never opened: FS_ENOTREG. Nor is a file of the run
  // (fs_runfiles.h), whatever name leads to it: -EEXIST, *runRole its role.
  static int createFile(int dirFd, const std::string& name, int& fd, const char** runRole = nullptr);
  // An existing regular file in dirFd, for reading, not through a link.
  static int openFile(int dirFd, const std::string& name, int& fd);
  // Copies the rest of from into to: 0 or the failure.
  static int copyData(int from, int to);

 private:
  int walk(const std::string& relDir, int& dirFd);

  std::string baseDir_m;
  int baseFd_m = -1;
  std::string cachedRel_m;
  int cachedFd_m = -1;
};

#endif
