// Directories held open for as long as their holds live: the work
// directories a run makes, a directory a step is given (the CDE directory,
// while the step unpacks there), the directory a tree walk is in and the
// tree a copy writes. A path that leads beneath a held directory is resolved
// from its descriptor and never through a link: a link met beneath it, on
// the way or at the final name, fails the call, and the held directory stays
// the one held, whatever is put at its name since.
//
// A hold is found by what a path leads to, not by how it is spelt: a path
// spelt as the hold was (its components, "." and empty ones left out) is
// matched at once, the longest hold first; any other spelling (absolute for
// a relative hold, through a link to it, out and back in through "..") is
// walked component by component as the host walks it, its links outside the
// holds followed, and judged by the identity of each directory it reaches,
// the final one included: the held directory itself, however spelt, is
// held. A ".." below a hold climbs from the directory the path has reached
// there, as the host climbs (a link before it fails the path, a missing
// name too). A path that only passes through a held directory and leaves it
// again by ".." resolves as the host resolves it.
// Every resolution of the file API asks the holds first (fsHostAt,
// fsResolveTarget, FsDir::open), so no caller can go round them. The
// registry is the file API's shared state: it is changed and read under its
// lock.
#ifndef KELDO_PLATFORM_FSHOST_FS_HOLD_H
#define KELDO_PLATFORM_FSHOST_FS_HOLD_H

#include <string>
#include <string_view>

#include "platform/fshost/fs_target.h"

class FsHold {
 public:
  // How the directories below a held one are taken: resolved anew at every
  // call (a link put on the way since fails it), or kept open from their
  // resolution, a few of the latest at a time, until the process removes or
  // renames a directory (the run's work directories, whose hops reach every
  // table through the same few directories: each is resolved once, not once
  // a call, and a tree of thousands costs no more descriptors than a few).
  // A directory kept so and opened again once out of the few must be the
  // one resolved at its names (device and inode): another put there since
  // fails the call (-ESTALE), never taken for it.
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

  [[nodiscard]] bool held() const { return serial_m != 0; }
  [[nodiscard]] const FsDirRef& dir() const { return dir_m; }
  // The target of the held name itself, as it was held (FsTarget::self set).
  [[nodiscard]] FsTarget target() const;
  void release();

 private:
  unsigned long serial_m = 0;
  FsDirRef dir_m;
};

// The directory a node path names, opened (its final link followed or not:
// never beneath a held directory) with the path's spelling: 0, or the node
// code of the failure.
[[nodiscard]] int fsNodeDirectory(const char* path, bool followLast, FsDirRef& dir);
// The same, held: the tree a copy writes, a directory a step is given (its
// links followed once, as the operator spells it).
[[nodiscard]] int fsHoldNodeDirectory(const char* path, FsHold& hold);
// Makes the directory a node path names where nothing stands, one that no
// other user may change (FsDir::makeOwnDir), and holds it with the directory
// its name stands in, the directories below it held once resolved: a work
// directory of the run. 0, or the node code.
[[nodiscard]] int fsMakeHeldDirectory(const char* path, FsHold& hold);

// Where the host path leads beneath a held directory (or to one): 1 with at
// set (the directory that holds its final name, opened beneath the held one,
// or the held directory itself with the name "."); 0 where it leads beneath
// none; minus the host's error number where its way fails (ELOOP for a link
// met beneath a hold). followLast says whether the call follows a final
// link: one outside the holds that leads into one is then resolved there.
[[nodiscard]] int fsHeldAt(std::string_view hostPath, FsAt& at, bool followLast = true);
// The target of the name of the held directory dir that the host path
// names itself (fsHeldAt's answer "."), as held (FsHold::target): in the
// directory its hold knows, else in the one the path's spelling leads to.
// 0, -EINVAL where the spelling names no such directory ("."), or the
// failure to resolve it.
[[nodiscard]] int fsHeldSelf(std::string_view hostPath, const FsDirRef& dir, FsTarget& self);
// The process removed or renamed a directory: the directories kept below
// the holds, and those above the working directory, are resolved anew.
void fsHeldBelowForget();
// How many directories the holds keep open below them, at most: the bound a
// run's descriptors count on.
constexpr std::size_t fsHeldBelowKept = 8;

#endif
