// A walk over a directory tree without recursion, so that no tree, however
// deep, can exhaust a task's stack. Every directory is listed in full when
// the walk enters it, so no directory stays open while its children are
// visited. Entries are seen without following a final symbolic link: a link
// is reported as a link and never entered.
#ifndef KELDO_PLATFORM_FSAPI_FS_WALK_H
#define KELDO_PLATFORM_FSAPI_FS_WALK_H

#include <cstdint>
#include <string>
#include <vector>

class FsTreeWalk {
 public:
  enum class Kind { file, directory, link, other };
  enum class Event {
    entry,  // an entry below the root; a directory's children follow unless skipped
    leave   // a directory after its children
  };

  // The root itself is not reported; it must be a directory.
  explicit FsTreeWalk(std::string root);

  // The next event; false when the walk is over.
  bool next();
  // The directory just reported by an entry event is not entered and gets no
  // leave event.
  void skip() { skip_m = true; }

  Event event() const { return event_m; }
  Kind kind() const { return kind_m; }
  // The root joined with the relative path.
  const std::string& path() const { return path_m; }
  // The path below the root ("a/b/c").
  const std::string& relative() const { return relative_m; }
  // The last component.
  const std::string& name() const { return name_m; }
  // The first negative file-API code met: the root or a directory that could
  // not be listed, an entry whose status could not be read. 0 otherwise.
  int error() const { return error_m; }

  // Whether the directory root lists an entry that is not a directory (a
  // file, a link or another kind) with a path of at most maxPath characters,
  // as a walk of its first level would report one: the listing is read only
  // up to the first.
  static bool holdsNonDirectory(const std::string& root, std::size_t maxPath);

 private:
  struct Entry {
    std::string name;
    std::uint16_t type;  // as the listing names it; 0: not named
  };
  struct Level {
    std::string relative;
    std::vector<Entry> entries;  // what is left to report, last first
  };
  bool enter(const std::string& relative);
  static Kind kindAt(std::uint16_t type, const std::string& path, int& rc);
  // The kind of the entry at path_m, from its listed type or else a stat.
  Kind kindOf(std::uint16_t type);
  void keep(int code);

  std::string root_m;
  std::vector<Level> levels_m;
  bool started_m = false;
  bool skip_m = false;
  bool pendingDir_m = false;
  Event event_m = Event::entry;
  Kind kind_m = Kind::other;
  std::string path_m;
  std::string relative_m;
  std::string name_m;
  int error_m = 0;
};

#endif
