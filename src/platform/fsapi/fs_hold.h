// Directories held open for as long as their holds live: the work
// directories a run makes, a directory it is given (the CDE directory), the
// directory a tree walk is in and the tree a copy writes. A path spelt
// beneath a held directory is resolved from its descriptor and never through
// a link: a link met on the way or at the final name fails the call, and the
// held directory (and below a work directory each directory once resolved)
// stays the one held, whatever is put at its name since. Holds
// are found by spelling (host paths, "." and empty components left out), the
// longest first; every resolution of the file API asks them first (fsHostAt,
// fsResolveTarget, FsDir::open), so no caller can go round them.
#ifndef KELDO_PLATFORM_FSAPI_FS_HOLD_H
#define KELDO_PLATFORM_FSAPI_FS_HOLD_H

#include <string>
#include <string_view>

#include "platform/fsapi/fs_target.h"

class FsHold {
 public:
  // How the directories below a held one are taken: resolved anew at every
  // call (a link put on the way since fails it), or held themselves from
  // their first resolution until the process removes or renames a directory
  // (the run's work directories, whose hops reach every table through the
  // same few directories: each is resolved once, not once a call).
  enum class Below { resolvedEachTime, heldOnceResolved };

  FsHold() = default;
  // Holds dir under its path. parent, where known, is the directory its name
  // stands in, name that name: the changes of the held name itself (its
  // removal at the end) go there, only while it is the directory held.
  FsHold(const FsDirRef& dir, const FsDirRef& parent, const std::string& name,
         Below below = Below::resolvedEachTime);
  FsHold(FsHold&& other) noexcept;
  FsHold& operator=(FsHold&& other) noexcept;
  FsHold(const FsHold&) = delete;
  FsHold& operator=(const FsHold&) = delete;
  ~FsHold() { release(); }

  bool held() const { return serial_m != 0; }
  const FsDirRef& dir() const { return dir_m; }
  // The target of the held name itself, as it was held (FsTarget::self set).
  FsTarget target() const;
  void release();

 private:
  unsigned long serial_m = 0;
  FsDirRef dir_m;
};

// The directory a node path names, opened (its final link followed or not:
// never beneath a held directory) with the path's spelling: 0, or the node
// code of the failure.
int fsNodeDirectory(const char* path, bool followLast, FsDirRef& dir);
// The same, held: a directory the run is given (its links followed once, as
// the operator spells it), or the tree a copy writes.
int fsHoldNodeDirectory(const char* path, FsHold& hold);
// Makes the directory a node path names where nothing stands, one that no
// other user may change (FsDir::makeOwnDir), and holds it with the directory
// its name stands in, the directories below it held once resolved: a work
// directory of the run. 0, or the node code.
int fsMakeHeldDirectory(const char* path, FsHold& hold);

// Where the host path lies beneath a held directory (or is one): 1 with at
// set (the directory that holds its final name, opened beneath the held one,
// or the held directory itself with the name "."); 0 where it lies beneath
// none; minus the host's error number where its way fails (ELOOP for a link
// met on it).
int fsHeldAt(std::string_view hostPath, FsAt& at);
// Where the host path is a held directory whose parent is known: 1 with
// self the target of its name there, as held (FsHold::target); else 0.
int fsHeldSelf(std::string_view hostPath, FsTarget& self);
// The process removed or renamed a directory: the directories held once
// resolved are resolved anew from their holds.
void fsHeldBelowForget();

#endif
