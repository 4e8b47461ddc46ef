// Resolution of a relative path beneath a directory: every component, each
// symbolic link met on the way included, must stay below that directory. A
// path that would leave it (an absolute link, a ".." above it, a link to
// outside) fails with EXDEV, whatever exists out there. The kernel's openat2
// does the walk where it has one; elsewhere a walk of one component at a
// time without following links does it the same way.
#ifndef KELDO_PLATFORM_FSHOST_FS_BENEATH_H
#define KELDO_PLATFORM_FSHOST_FS_BENEATH_H

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/fshost/fs_target.h"

// The non-empty components of a path in turn, "." dropped and ".." kept,
// read in place: no copy of the path is made (the holds read every path the
// file API is given). at() is where the path goes on after the last one.
class FsPathReader {
 public:
  explicit FsPathReader(std::string_view path, std::size_t from = 0) : path_m(path), at_m(from) {}
  [[nodiscard]] bool next(std::string_view& part);
  [[nodiscard]] std::size_t at() const { return at_m < path_m.size() ? at_m : path_m.size(); }

 private:
  std::string_view path_m;
  std::size_t at_m;
};

// The same components, each a string.
[[nodiscard]] std::vector<std::string> fsPathComponents(std::string_view path);

// A path-only descriptor (O_PATH) of rel beneath dirFd ("" is dirFd's
// directory itself), or minus the host error number. With wantDirectory
// anything but a directory fails with ENOTDIR; with noLinks any link on the
// way, the last name's included, fails with ELOOP.
[[nodiscard]] int fsBeneathPath(int dirFd, const std::string& rel, bool wantDirectory, bool noLinks = false);

// The walk of one component at a time, which fsBeneathPath takes where the
// kernel has no openat2; tests call it directly.
[[nodiscard]] int fsBeneathWalk(int dirFd, const std::string& rel, bool wantDirectory, bool noLinks = false);

// The host path of a descriptor (its link in /proc/self/fd read), or "".
[[nodiscard]] std::string fsHostPathOfFd(int fd);

// The node root of the host back-end (fsSetNodeRoot): null forgets it. 0,
// or minus the host's error number where it cannot be opened.
[[nodiscard]] int fsBeneathSetRoot(const char* dir);
// The host spelling of the node path below the root: the root's path as
// given, then the path below it. Holds beneath the root are found by it.
[[nodiscard]] std::string fsBeneathSpelling(const std::string& below);
// The node path below the root (relative to the root, "" the root itself)
// for one host call by name: at's directory, resolved beneath the root and
// held, so that the call cannot leave the root through a link swapped in on
// the way, and its final name, never followed (at.noFollow). With followLast
// a final link is resolved first, and one that names nothing fails:
// creating a file through a dangling link could create it anywhere. 0, -2
// for a path that leaves the root, or the node code of the host's error.
[[nodiscard]] int fsBeneathPin(std::string below, bool followLast, FsAt& at);
// The gate's target (fs_target.h) of the node path below the root: its
// directory resolved beneath the root and held open. With FsLinks::follow a
// final link is resolved first, beneath the root, and one that names nothing
// or leads out fails (-2); with refuse a final link answers FS_ENOTREG; with
// keep it is the target itself. 0, or the node error (-2 for a path that
// leaves the root).
[[nodiscard]] int fsBeneathTarget(std::string below, FsLinks links, FsTarget& target);
// Whether the node path below the root (as fsBeneathPin takes it), its links
// followed, leads out of the root, whether or not anything is there: a link
// that names nothing inside the root does not. 1, 0, or the node error of a
// look that failed, which says neither.
[[nodiscard]] int fsBeneathLeaves(std::string below);
// The directory the node path below the root leads to, its links followed
// beneath the root: 0 with below set to that directory's own path below the
// root (what a ".." after it climbs from), -2 where it names nothing there or
// leads out of the root, -20 where it names no directory.
[[nodiscard]] int fsBeneathDirectory(std::string& below);

#endif
