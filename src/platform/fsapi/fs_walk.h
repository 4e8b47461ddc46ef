// A walk over a directory tree without recursion, so that no tree, however
// deep, can exhaust a task's stack. Every directory is opened beneath the
// one above it, never through a link, and listed through that descriptor in
// full when the walk enters it; each entry is judged by what the listing and
// that descriptor show, never by its path again. The directory whose entries
// the walk reports is held (fs_hold.h): whatever a caller does by the
// walk's paths reaches the entries through it, so a directory turned into a
// link while the walk goes is never followed, neither by the walk nor by the
// caller. A link is reported as a link and never entered.
#ifndef KELDO_PLATFORM_FSAPI_FS_WALK_H
#define KELDO_PLATFORM_FSAPI_FS_WALK_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/fsapi/fs_deltree.h"
#include "platform/fsapi/fs_hold.h"
#include "platform/fsapi/fs_target.h"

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

  // The next event; false when the walk is over.
  bool next();
  // The directory just reported by an entry event is not entered and gets no
  // leave event.
  void skip() { skip_m = true; }

  Event event() const { return event_m; }
  // What stands at the entry, as the listing or a look that does not follow
  // a link shows it.
  FsKind kind() const { return kind_m; }
  // The root joined with the relative path.
  const std::string& path() const;
  // The path below the root ("a/b/c").
  const std::string& relative() const { return relative_m; }
  // The last component.
  std::string_view name() const;
  // The first negative file-API code met: the root or a directory that could
  // not be opened or listed, an entry whose kind could not be read, a
  // directory moved away while the walk was below it (which ends the walk).
  // 0 otherwise.
  int error() const { return error_m; }

  // Whether the directory root lists an entry that is not a directory (a
  // file, a link or another kind) with a path of at most maxPath characters,
  // as a walk of its first level would report one: the listing is read only
  // up to the first.
  static bool holdsNonDirectory(const std::string& root, std::size_t maxPath);

 private:
  struct Level {
    std::string relative;
    FsDirRef dir;  // null once closed, for a deep tree
    FsFileId id;
    std::vector<FsDirEntry> entries;  // what is left to report, last first
  };
  void start();
  void enter(const FsDirRef& dir, const std::string& relative);
  bool backTo(Level& level, const FsDirRef& below);
  void hold(const Level& level);
  void report(Event event, const std::string& relative, FsKind kind);
  void keep(int code);

  std::string root_m;
  std::string rootSpelling_m;  // the root's host spelling, by which the holds of its levels are found
  Root how_m;
  std::vector<Level> levels_m;
  FsHold hold_m;
  bool started_m = false;
  bool skip_m = false;
  bool pendingDir_m = false;
  Event event_m = Event::entry;
  FsKind kind_m = FsKind::other;
  mutable std::string path_m;  // made when asked: a reader of names alone never needs it
  mutable bool pathMade_m = false;
  std::string relative_m;
  int error_m = 0;
};

// Removes the directory a walk has just left (a leave event's path) as what
// stands at its name now: one turned into a link while the walk was below it
// goes as a link, never what it leads to (the walk emptied the directory it
// held, wherever it went). The file API's result.
int fsRemoveLeftDirectory(const std::string& path);

#endif
