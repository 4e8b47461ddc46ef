// The file API's one reader of directories and its one walk over a tree.
// Every listing of the run, the debug console and the node's tools, every
// tree walk, emptying and removal goes through these: a listing the host
// gives up on part way fails, and is never taken for a shorter directory.
//
// The walk goes without recursion, so that no tree, however deep, can
// exhaust a task's stack, and keeps a bounded number of directories open
// whatever the depth. Every directory is opened beneath the one above it,
// never through a link, and listed through that descriptor in full when the
// walk enters it; each entry is judged by what the listing and that
// descriptor show, never by its path again. The directory whose entries the
// walk reports is held (fs_hold.h): whatever a caller does by the walk's
// paths reaches the entries through it, so a directory turned into a link
// while the walk goes is never followed, neither by the walk nor by the
// caller. A link is reported as a link and never entered. The walk's first
// failure ends it: no caller goes on past a directory it could not read.
#ifndef KELDO_PLATFORM_FSHOST_FS_WALK_H
#define KELDO_PLATFORM_FSHOST_FS_WALK_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/fshost/fs_hold.h"
#include "platform/fshost/fs_target.h"

// An entry of a listing: its name and its kind as the listing names it
// (FsKind::missing where the host's listing does not say).
struct FsDirEntry {
  std::string name;
  FsKind kind;
};
// The entries of a directory held open, "." and ".." left out: 0, or minus
// the host's error number of the first failure while opening or reading the
// listing (entries then cleared).
[[nodiscard]] int fsListDir(const FsDir& dir, std::vector<FsDirEntry>& entries);
// What the host answers the one reader once it has read so many entries of
// the directory's listing: 0 to go on, or minus an error number with which
// the listing fails there. The host's own never fails; tests put in one
// that does, as a host that gives up on a listing part way.
extern int (*fsHostListingFault)(const FsDir& dir, std::size_t entriesRead);
// The same, each entry's kind found by a look that does not follow a link
// where the listing does not name it: 0, or the first failure.
[[nodiscard]] int fsListDirKinds(const FsDirRef& dir, std::vector<FsDirEntry>& entries);

// The directory above below, found again through ".." once it was closed to
// spare descriptors: 0 with dir set (spelt spelling) when it is the very
// directory it was (was), -ESTALE when another stands there now (the tree
// was moved away), or the host's failure (a descriptor limit among them).
[[nodiscard]] int fsDirAbove(const FsDir& below, const FsFileId& was, const std::string& spelling, FsDirRef& dir);

class FsTreeWalk {
 public:
  enum class Event {
    entry,  // an entry below the root; a directory's children follow unless skipped
    leave   // a directory after its children
  };

  // How the walk takes its root: a final link followed or not (a root that
  // is a link is then no directory), and whether the directory whose entries
  // it reports is held for the caller (not for a reader that only names the
  // entries and looks at them as the caller spells them).
  enum class Root { followed, notFollowed, followedUnheld };
  // The root, a node path, is not reported itself; it must be a directory.
  explicit FsTreeWalk(std::string root, Root how = Root::followed);
  // A walk of a directory held open (root), spelt spelling: its paths are
  // spelling joined with the relative ones.
  FsTreeWalk(const FsDirRef& root, std::string spelling, Root how = Root::followed);

  // Directories of the process's own that it may not list or search are
  // given back their owner's read, write and search bits before they are
  // entered: a tree the run made and must remove.
  void mendOwnDirectories() { mend_m = true; }

  // The next event; false when the walk is over, also at its first failure.
  [[nodiscard]] bool next();
  // The directory just reported by an entry event is not entered and gets no
  // leave event.
  void skip() { skip_m = true; }

  [[nodiscard]] Event event() const { return event_m; }
  // What stands at the entry, as the listing or a look that does not follow
  // a link shows it. At a leave event a directory, or what stands at its
  // name now where it was turned into something else before the walk could
  // enter it (its leave then comes at once, nothing of it entered).
  [[nodiscard]] FsKind kind() const { return kind_m; }
  // The root joined with the relative path.
  [[nodiscard]] const std::string& path() const;
  // The path below the root ("a/b/c").
  [[nodiscard]] const std::string& relative() const { return relative_m; }
  // The last component.
  [[nodiscard]] std::string_view name() const;
  // The directory held open that holds the entry reported (at a leave
  // event, the one that holds the directory left).
  [[nodiscard]] const FsDirRef& dir() const;
  // The first negative file-API code met: the root or a directory that could
  // not be opened or listed, an entry whose kind could not be read, a
  // directory moved away while the walk was below it. It ended the walk. 0
  // otherwise.
  [[nodiscard]] int error() const { return error_m; }
  // Where that failure was met: the path of the directory or entry concerned.
  [[nodiscard]] std::string errorPath() const;

  // Removes the directory a leave event reports, as what stands at its name
  // now: only the directory the walk emptied (by identity, a directory put
  // at its name since stays), or a link put there since, which goes as a
  // link, never what it leads to. 0, or minus the host's error number.
  [[nodiscard]] int removeLeft() const;

  // Whether the directory root lists an entry that is not a directory (a
  // file, a link or another kind) with a path of at most maxPath characters,
  // as a walk of its first level would report one: 1, 0, or the negative
  // file-API code of a root that could not be opened or listed
  // (FS_ENAMETOOLONG where the only such entries have longer paths).
  [[nodiscard]] static int holdsNonDirectory(const std::string& root, std::size_t maxPath);

 private:
  struct Level {
    std::string relative;
    FsDirRef dir;  // null once closed, for a deep tree
    FsFileId id;
    std::vector<FsDirEntry> entries;  // what is left to report, last first
  };
  void start();
  [[nodiscard]] int openBelow(const std::string& name, FsDirRef& dir);
  void enterPending();
  void enter(const FsDirRef& dir, const std::string& relative);
  [[nodiscard]] bool backTo(Level& level, const FsDirRef& below);
  void hold(const Level& level);
  void report(Event event, const std::string& relative, FsKind kind);
  void fail(int code, const std::string& relative);

  std::string root_m;
  FsDirRef rootDir_m;  // the root held open by the caller, when given so
  std::string rootSpelling_m;  // the root's host spelling, by which the holds of its levels are found
  Root how_m;
  bool mend_m = false;
  std::vector<Level> levels_m;
  FsHold hold_m;
  bool started_m = false;
  bool skip_m = false;
  bool pendingDir_m = false;
  bool pendingLeave_m = false;  // a directory it could not enter is reported as left
  Event event_m = Event::entry;
  FsKind kind_m = FsKind::other;
  FsFileId leftId_m;  // the directory a leave event reports, unknown where it was never entered
  mutable std::string path_m;  // made when asked: a reader of names alone never needs it
  mutable bool pathMade_m = false;
  std::string relative_m;
  int error_m = 0;
  std::string errorRelative_m;
};

#endif
