// The commit step: the one way a whole file is written over the file that
// stands at a name (an archive, a configuration, an export, a shell's copy).
// A new file is made beside the file replaced, in the directory the gate
// holds (fs_target.h), written, flushed, and only then put in its place, so
// that a failure or a stop at any moment keeps the old file whole.
#ifndef KELDO_PLATFORM_FSHOST_FS_COMMIT_H
#define KELDO_PLATFORM_FSHOST_FS_COMMIT_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/common/file_id.h"
#include "platform/fshost/fs_target.h"

// How a replacement reaches the disk. durable: the new file's bytes, then the
// directory with its new name, are flushed to disk before the commit reports
// success (an operator's file). ordered: only the rename's atomicity, as for
// every other write through the file layer, whose sync does nothing on the
// host (a file of a work container, which reaches the disk only inside the
// output archive, itself replaced durably; a stream's start).
enum class FsReplaceSync { durable, ordered };

// Asked right before a new file or tree takes its name: false gives it up,
// the old one kept (a run asked to stop, a caller whose last steps failed).
// It may carry its caller's state (a lambda's captures).
using FsStillWanted = std::function<bool()>;

// One replacement of the file at a resolved target's name: a new file beside
// it, written through fd(), flushed, exchanged with what stands at the name,
// the directory flushed, and only then the old file (by now under the
// temporary's name) removed. The name is the gate's: a final link there was
// followed when it was resolved, and anything put at the name since (a link
// included) is replaced as a name, never followed; a directory put there is
// refused. The new file gets the old one's mode, and its owner and group
// where the process may set them (when the group cannot be kept, the group
// gets no more than others). Where nothing stood when it was resolved, the
// new file takes the name only while it is still free: a file made there
// since makes the commit fail. Until the commit succeeds, and after any
// failure, the old file stays as it was and the temporary is gone (also when
// the object goes unused), with two exceptions. On a file system that cannot
// exchange two names (nor refuse to replace one), a plain rename takes the
// name at once, so a failed flush of the directory comes after the old file
// went (and a file made at a free name since begin is replaced). And where
// the old file can neither take its name back after a failed flush of the
// directory (by a second exchange, else a rename over the new file) nor be
// removed after a good one, both files stay: the new one in its place, the
// old one kept (keptName) under a name no sweep removes, the replaced file's
// last name plus ".kept_" and a unique suffix (a rename that replaces
// nothing, else a link), or, where even that cannot be made, under the
// temporary's name, which abandon then leaves and the sweep of dead runs'
// temporaries leaves too (fsKeptByCommit). Once the new file stands at the
// name with its directory on disk, the replacement is done whatever follows:
// an old file that cannot be removed then is no failure of it but a leftover
// (fsEndReplacements), as is a temporary that a replacement given up cannot
// remove; the caller's outcome is never turned into a failure while the new
// file stands.
class FsReplacement {
 public:
  FsReplacement() = default;
  FsReplacement(const FsReplacement&) = delete;
  FsReplacement& operator=(const FsReplacement&) = delete;
  ~FsReplacement();

  // Makes the temporary, named prefix and a unique suffix, for the file at
  // the target. Refused before anything is made as the gate refuses a
  // replacement (fsTargetWritable): anything but a regular file or nothing,
  // a file without its owner's write bit, one the process may not write.
  // The temporary's descriptor, or the failure (minus the host's error
  // number, or FS_ENOTREG).
  [[nodiscard]] int begin(const FsTarget& target, const std::string& prefix);
  [[nodiscard]] int fd() const { return fd_m; }
  // Writes all n bytes to the temporary, going on after a short write, and
  // starts the disk's write of what has gathered, so that commit's flush
  // waits only for the last of it: n, or the failing write's result (a
  // shorter count, or minus the error number).
  [[nodiscard]] long write(const char* data, std::size_t n);
  // The temporary's last name and host path, and its identity, which it
  // keeps as the file.
  [[nodiscard]] const std::string& tempName() const { return temp_m; }
  [[nodiscard]] std::string tempPath() const;
  [[nodiscard]] const FsFileId& id() const { return id_m; }
  // The file it replaces, as resolved.
  [[nodiscard]] const FsTarget& target() const { return target_m; }
  // Whether a file stood at the name when it was resolved.
  [[nodiscard]] bool replaces() const { return target_m.kind != FsKind::missing; }
  // Flushes the new file (durable), closes it (unless keepOpen receives
  // its descriptor, now the file at the name), puts it in the old one's
  // place and flushes the directory (durable), then removes the old file: 0,
  // or the failure of any of these. stillWanted, when given, is asked once
  // the new file is flushed, right before it takes the name: false gives it
  // up as a failure (-EINTR), the old file kept (a run asked to stop).
  [[nodiscard]] int commit(FsReplaceSync sync, const FsStillWanted& stillWanted = {}, int* keepOpen = nullptr);
  // The commit in two steps, for files that take their names together (a
  // table's layout and its records): install does all that commit does but
  // the old file's removal, the old file waiting under the temporary's name;
  // then settle removes it (commit's last step) or rollBack gives it its name
  // back and removes the new file: 0, or the failure, with keptName set where
  // both stay (a rename over the old file, where the file system cannot
  // exchange, leaves nothing to give back: -EXDEV). Abandoned once
  // installed, a replacement settles: the new file stands. A run killed
  // between the steps leaves the old file under the temporary's name, which
  // the sweep of dead runs would take for one a failed commit kept: the
  // caller names such temporaries as a pair's (run_key.h), which it removes.
  [[nodiscard]] int install(FsReplaceSync sync, const FsStillWanted& stillWanted = {}, int* keepOpen = nullptr);
  void settle();
  [[nodiscard]] int rollBack();
  [[nodiscard]] bool installed() const { return installed_m; }
  // After a commit that failed with both files standing, the last name of
  // the old file kept beside the new one, and its host path; "" otherwise.
  [[nodiscard]] const std::string& keptName() const { return kept_m; }
  [[nodiscard]] std::string keptPath() const;
  // The temporary goes; the old file stays. A temporary the host would not
  // remove is left to fsEndReplacements.
  void abandon();

 private:
  [[nodiscard]] int putInPlace(bool durable);
  [[nodiscard]] int renameInPlace(bool durable);
  [[nodiscard]] int settleExchange();
  void putOldBack();
  void keepOld();
  void removeTemp(const FsFileId& file);
  void track(bool open);
  [[nodiscard]] const FsDir& dir() const { return *target_m.dir; }

  int fd_m = -1;
  FsTarget target_m;
  std::string temp_m;  // the temporary's, while it holds a file abandon removes
  std::string kept_m;  // the old file's, where a failed commit kept it
  unsigned long long written_m = 0;  // bytes written through write
  unsigned long long started_m = 0;  // of those, whose write-back is started
  FsFileId id_m;
  FsFileId old_m;  // the file the exchange put under the temporary's name
  bool installed_m = false;  // the new file stands; temp_m, where set, holds the old one
};

// A name a replacement left that no one wants: an old file replaced whose
// removal the host refused, or the temporary of a replacement given up that
// it would not remove. failure is the host's reason (minus its error number).
struct FsLeftover {
  FsDirRef dir;
  std::string name;
  FsFileId file;
  int failure = 0;
  [[nodiscard]] std::string path() const;
};
// The end of the process (keldo's exit sweeper, the node shell's end): every
// replacement still begun (a whole file the run's failure or stop cut short)
// is given up, its temporary removed and the old file kept, and every
// leftover is removed, each only while its name still stands for the file
// left. What stays, with the host's reason, for the caller to name.
[[nodiscard]] std::vector<FsLeftover> fsEndReplacements();
// fsEndReplacements at the end of a program without a log (keldo_tar, the
// node shell): each that stays is said on standard error (std_err_left),
// whose std_err_left_status gives the run's status.
void fsEndReplacementsSaid(const char* program);

// Writes all n bytes through a host descriptor of the tool's own: n on
// success; otherwise the failing write's result (a shorter count, or minus
// the error number).
[[nodiscard]] long fsWriteAllHost(int fd, const char* data, std::size_t n);
// Closes a host descriptor of the tool's own: 0, or minus the host's error
// number of a failed close (a file system may report a write it could not
// complete only here).
[[nodiscard]] int fsCloseHost(int fd);

// Gives what is open at a host descriptor of the file layer's own (a new
// file, a new tree's directory) the owner and group of the one it replaces
// where the process may set them, then its mode; a group not kept gets the
// others' rights only. 0, or minus the host's error number of a change
// refused for another reason than a right the process lacks.
[[nodiscard]] int fsTakeOver(int fd, const FsTarget& old);

// Whether the name in dir (a final link not followed) is a regular file
// with bytes that was renamed since its last write (its change time is not
// its modification time): under a temporary's name, an old file a commit
// step kept, never a new one written there, whose last write set both times
// alike. A sweep of temporaries leaves it. 1, 0, or minus the host's error
// number of a look that failed, which says neither: such a file stays too.
[[nodiscard]] int fsKeptByCommit(const FsDir& dir, const std::string& name);

// The commit step for writers through the file API (the node shell's copies,
// typed files and download). fsReplaceBeginAs begins the replacement of the
// file the node path names, its final link followed beneath the node root,
// or with followLast false refusing any final link (FS_ENOTREG); mode is the
// permission bits of a file made new (under the umask; a file replaced keeps
// its own). The temporary, named ".tmp_" + the replaced file's last name +
// "_" + the run key + "_" + a unique suffix, goes beside that file, and every
// begin removes from its directory the temporaries so named of runs of this
// host that no longer run (a shell killed in a transfer), never one of a run
// still running. A descriptor of the file API to write the new bytes
// through, or the node error (FS_ENOTREG for anything but a regular file,
// -13 for a file that may not be written). Exactly one of fsReplaceCommit and
// fsReplaceAbandon then ends it, with its descriptor.
[[nodiscard]] int fsReplaceBeginAs(const char* target, unsigned mode, bool followLast);
[[nodiscard]] int fsReplaceBegin(const char* target);
// The same for a target the caller resolved (an export, a run's file): the
// temporary is named prefix and a unique suffix; no sweep.
[[nodiscard]] int fsReplaceBeginAt(const FsTarget& target, const std::string& prefix);
// The commit step (durable): FS_OK, or the node error with the old file kept
// and the temporary gone. keptName, when given, receives the last name under
// which a failed commit kept the old file beside the file it replaced, with
// the new file in its place (FsReplacement::keptName), or "".
[[nodiscard]] int fsReplaceCommit(int fd, std::string* keptName = nullptr);
// The temporary goes, the old file stays.
void fsReplaceAbandon(int fd);
// The commit in two steps (FsReplacement::install): fsReplaceInstall, then
// exactly one of fsReplaceSettle and fsReplaceRollBack with the same
// descriptor, which stays open until then.
[[nodiscard]] int fsReplaceInstall(int fd);
void fsReplaceSettle(int fd);
[[nodiscard]] int fsReplaceRollBack(int fd, std::string* keptName = nullptr);

#endif
