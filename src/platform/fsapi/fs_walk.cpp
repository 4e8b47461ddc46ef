#include "platform/fsapi/fs_walk.h"

#include <algorithm>
#include <utility>

#include "platform/fsapi/fs_codes.h"
#include "platform/fsapi/fs_host.h"
#include "platform/fsapi/fs_regular.h"
#include "platform/fsapi/fsapi.h"

namespace {

// FSreaddir hands out names of up to 255 characters.
constexpr int dirEntrySize = 256;

bool isDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Hands each entry of the listing of dir but "." and ".." to take, with its
// type as the listing names it, until take answers false. FS_OK, or the
// open's failure.
template <class Take>
int listEntries(const std::string& dir, Take take) {
  t_dirfd fd = -1;
  const int rc = FSopendir(dir.c_str(), &fd);
  if (rc != FS_OK) return rc;
  char entry[dirEntrySize];
  std::uint16_t type = 0;
  while (fsReadDirTyped(fd, entry, type) == FS_OK && entry[0] != '\0') {
    if (!isDotEntry(entry) && !take(entry, type)) break;
  }
  FSclosedir(fd);
  return FS_OK;
}

}  // namespace

FsTreeWalk::FsTreeWalk(std::string root) : root_m(std::move(root)) {}

void FsTreeWalk::keep(int code) {
  if (error_m == 0 && code < 0) error_m = code;
}

bool FsTreeWalk::enter(const std::string& relative) {
  const std::string dir = relative.empty() ? root_m : join(root_m, relative);
  Level level{relative, {}};
  const int rc = listEntries(dir, [&level](const char* entry, std::uint16_t type) {
    level.entries.push_back(Entry{entry, type});
    return true;
  });
  if (rc != FS_OK) {
    keep(rc < 0 ? rc : FS_ENOTDIR);
    return false;
  }
  std::reverse(level.entries.begin(), level.entries.end());
  levels_m.push_back(std::move(level));
  return true;
}

FsTreeWalk::Kind FsTreeWalk::kindOf(std::uint16_t type) {
  int rc = FS_OK;
  const Kind kind = kindAt(type, path_m, rc);
  if (rc != FS_OK) keep(rc);
  return kind;
}

FsTreeWalk::Kind FsTreeWalk::kindAt(std::uint16_t type, const std::string& path, int& rc) {
  if (type == 0) {
    t_stat st;
    rc = fsLstat(path.c_str(), &st);
    if (rc != FS_OK) return Kind::other;
    type = st.st_mode & FS_S_IFMT;
  }
  switch (type) {
    case FS_S_IFDIR: return Kind::directory;
    case FS_S_IFREG: return Kind::file;
    case FS_S_IFLNK: return Kind::link;
    default: return Kind::other;
  }
}

bool FsTreeWalk::next() {
  if (!started_m) {
    started_m = true;
    enter("");
  } else if (pendingDir_m && !skip_m) {
    enter(relative_m);
  }
  pendingDir_m = false;
  skip_m = false;
  while (!levels_m.empty()) {
    Level& level = levels_m.back();
    if (level.entries.empty()) {
      std::string done = std::move(level.relative);
      levels_m.pop_back();
      if (levels_m.empty()) return false;  // the root: not reported
      event_m = Event::leave;
      kind_m = Kind::directory;
      relative_m = std::move(done);
      path_m = join(root_m, relative_m);
      name_m = relative_m.substr(relative_m.rfind('/') + 1);
      return true;
    }
    Entry entry = std::move(level.entries.back());
    level.entries.pop_back();
    name_m = std::move(entry.name);
    relative_m = join(level.relative, name_m);
    path_m = join(root_m, relative_m);
    event_m = Event::entry;
    kind_m = kindOf(entry.type);
    pendingDir_m = kind_m == Kind::directory;
    return true;
  }
  return false;
}

bool FsTreeWalk::holdsNonDirectory(const std::string& root, std::size_t maxPath) {
  bool found = false;
  listEntries(root, [&](const char* entry, std::uint16_t type) {
    const std::string path = join(root, entry);
    int rc = FS_OK;
    found = kindAt(type, path, rc) != Kind::directory && path.size() <= maxPath;
    return !found;
  });
  return found;
}
