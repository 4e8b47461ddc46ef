#include "platform/fsapi/fs_walk.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/fsapi/fs_codes.h"
#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fs_regular.h"
#include "platform/fsapi/fsapi.h"

namespace {

// Directories deeper than this many levels above the one in hand are closed
// and found again through ".." (checked by identity), so that a deep tree
// needs no more descriptors than these.
constexpr std::size_t openLevels = 32;

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The entries of a directory, last first, each with its kind as the listing
// or a look that does not follow a link shows it: 0, or the failure.
int listed(const FsDirRef& dir, std::vector<FsDirEntry>& entries) {
  if (const int rc = fsListDir(*dir, entries)) return rc;
  std::sort(entries.begin(), entries.end(),
            [](const FsDirEntry& a, const FsDirEntry& b) { return a.name > b.name; });
  int failed = 0;
  for (FsDirEntry& entry : entries) {
    FsTarget seen;
    if (entry.kind != FsKind::missing) continue;
    const int rc = fsTargetAt(dir, entry.name, seen);
    entry.kind = rc == 0 ? seen.kind : FsKind::other;
    if (rc != 0 && failed == 0) failed = rc;
  }
  return failed;
}

}  // namespace

FsTreeWalk::FsTreeWalk(std::string root, Root how) : root_m(std::move(root)), how_m(how) {}

void FsTreeWalk::keep(int code) {
  if (error_m == 0 && code < 0) error_m = code;
}

void FsTreeWalk::start() {
  FsDirRef root;
  const int rc = fsNodeDirectory(root_m.c_str(), how_m != Root::notFollowed, root);
  if (rc != 0) {
    keep(rc);
    return;
  }
  rootSpelling_m = root->path();
  enter(root, "");
}

void FsTreeWalk::hold(const Level& level) {
  if (how_m != Root::followedUnheld) hold_m = FsHold(level.dir, nullptr, "");
}

void FsTreeWalk::enter(const FsDirRef& dir, const std::string& relative) {
  Level level{relative, dir, dir->id(), {}};
  if (const int rc = listed(dir, level.entries)) keep(fsNodeCode(rc));
  levels_m.push_back(std::move(level));
  if (levels_m.size() > openLevels) levels_m[levels_m.size() - 1 - openLevels].dir.reset();
  hold(levels_m.back());
}

// The level above the one just left, found again through ".." where it was
// closed: it must be the very directory it was, else the tree was moved
// away under the walk, which then ends.
bool FsTreeWalk::backTo(Level& level, const FsDirRef& below) {
  if (level.dir == nullptr) {
    FsDirRef up;
    if (below->openDir("..", false, up) != 0 || up->id() != level.id) {
      keep(fsNodeCode(-ESTALE));
      return false;
    }
    // Spelt as the walk spelt it on the way down, so that its hold is found by the caller's paths.
    level.dir = FsDir::adopt(::dup(up->fd()), join(rootSpelling_m, level.relative));
  }
  hold(level);
  return true;
}

void FsTreeWalk::report(Event event, const std::string& relative, FsKind kind) {
  event_m = event;
  kind_m = kind;
  relative_m = relative;
  pathMade_m = false;
}

const std::string& FsTreeWalk::path() const {
  if (!pathMade_m) path_m = join(root_m, relative_m);
  pathMade_m = true;
  return path_m;
}

std::string_view FsTreeWalk::name() const {
  const std::string_view relative = relative_m;
  return relative.substr(relative.rfind('/') + 1);
}

bool FsTreeWalk::next() {
  if (!started_m) {
    started_m = true;
    start();
  } else if (pendingDir_m && !skip_m) {
    FsDirRef dir;
    if (const int rc = levels_m.back().dir->openDir(std::string(name()), false, dir)) {
      keep(fsNodeCode(rc));
    } else {
      enter(dir, relative_m);
    }
  }
  pendingDir_m = false;
  skip_m = false;
  while (!levels_m.empty()) {
    Level& level = levels_m.back();
    if (level.entries.empty()) {
      Level done = std::move(level);
      levels_m.pop_back();
      if (levels_m.empty() || !backTo(levels_m.back(), done.dir)) break;  // the root: not reported
      report(Event::leave, done.relative, FsKind::directory);
      return true;
    }
    FsDirEntry entry = std::move(level.entries.back());
    level.entries.pop_back();
    report(Event::entry, join(level.relative, entry.name), entry.kind);
    pendingDir_m = kind_m == FsKind::directory;
    return true;
  }
  levels_m.clear();
  hold_m.release();
  return false;
}

bool FsTreeWalk::holdsNonDirectory(const std::string& root, std::size_t maxPath) {
  FsDirRef dir;
  std::vector<FsDirEntry> entries;
  if (fsNodeDirectory(root.c_str(), true, dir) != 0 || listed(dir, entries) != 0) return false;
  return std::any_of(entries.begin(), entries.end(), [&](const FsDirEntry& entry) {
    return entry.kind != FsKind::directory && join(root, entry.name).size() <= maxPath;
  });
}

int fsRemoveLeftDirectory(const std::string& path) {
  const int rc = FSrmdir(path.c_str());
  t_stat st{};
  if (rc != FS_ENOTDIR || fsLstat(path.c_str(), &st) != FS_OK || (st.st_mode & FS_S_IFMT) != FS_S_IFLNK) return rc;
  return FSunlink(path.c_str());
}
