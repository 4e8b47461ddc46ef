#include "platform/fsapi/fs_walk.h"

#include <algorithm>
#include <utility>

#include "platform/fsapi/fs_host.h"
#include "platform/fsapi/fsapi.h"

namespace {

constexpr int FS_ENOTDIR = -20;
// FSreaddir hands out names of up to 255 characters.
constexpr int dirEntrySize = 256;

bool isDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

FsTreeWalk::FsTreeWalk(std::string root) : root_m(std::move(root)) {}

void FsTreeWalk::keep(int code) {
  if (error_m == 0 && code < 0) error_m = code;
}

bool FsTreeWalk::enter(const std::string& relative) {
  const std::string dir = relative.empty() ? root_m : join(root_m, relative);
  t_dirfd fd = -1;
  int rc = FSopendir(dir.c_str(), &fd);
  if (rc != FS_OK) {
    keep(rc < 0 ? rc : FS_ENOTDIR);
    return false;
  }
  Level level{relative, {}};
  char entry[dirEntrySize];
  while (FSreaddir(fd, entry) == FS_OK && entry[0] != '\0') {
    if (!isDotEntry(entry)) level.names.emplace_back(entry);
  }
  FSclosedir(fd);
  std::reverse(level.names.begin(), level.names.end());
  levels_m.push_back(std::move(level));
  return true;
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
    if (level.names.empty()) {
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
    name_m = std::move(level.names.back());
    level.names.pop_back();
    relative_m = join(level.relative, name_m);
    path_m = join(root_m, relative_m);
    event_m = Event::entry;
    t_stat st;
    int rc = fsLstat(path_m.c_str(), &st);
    if (rc != FS_OK) {
      keep(rc);
      kind_m = Kind::other;
      return true;
    }
    switch (st.st_mode & FS_S_IFMT) {
      case FS_S_IFDIR: kind_m = Kind::directory; break;
      case FS_S_IFREG: kind_m = Kind::file; break;
      case FS_S_IFLNK: kind_m = Kind::link; break;
      default: kind_m = Kind::other; break;
    }
    pendingDir_m = kind_m == Kind::directory;
    return true;
  }
  return false;
}
