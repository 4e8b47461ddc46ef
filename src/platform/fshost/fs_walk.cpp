#include "platform/fshost/fs_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_call.h"

namespace {

// Directories deeper than this many levels above the one in hand are closed
// and found again through ".." (checked by identity), so that a deep tree
// needs no more descriptors than these.
constexpr std::size_t openLevels = 32;

std::string join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  return dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

FsKind listedKind(unsigned char type) {
  switch (type) {
    case DT_REG: return FsKind::regular;
    case DT_DIR: return FsKind::directory;
    case DT_LNK: return FsKind::symlink;
    case DT_CHR: return FsKind::charDevice;
    case DT_UNKNOWN: return FsKind::missing;
    default: return FsKind::other;
  }
}

int noListingFault(const FsDir&, std::size_t) { return 0; }

// The host ends a listing and fails one alike, with a null entry: only errno,
// cleared before each read, tells them apart.
int readListing(const FsDir& dir, DIR* listing, std::vector<FsDirEntry>& entries) {
  for (std::size_t read = 0;; ++read) {
    if (const int fault = fsHostListingFault(dir, read)) return fault;
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) return errno == 0 ? 0 : -errno;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back(FsDirEntry{std::string(name), listedKind(entry->d_type)});
  }
}

}  // namespace

int (*fsHostListingFault)(const FsDir& dir, std::size_t entriesRead) = noListingFault;

int fsListDir(const FsDir& dir, std::vector<FsDirEntry>& entries) {
  entries.clear();
  const int listingFd = dir.openListing();
  if (listingFd < 0) return listingFd;
  DIR* listing = ::fdopendir(listingFd);
  if (listing == nullptr) {
    const int rc = -errno;
    ::close(listingFd);
    return rc;
  }
  const int rc = readListing(dir, listing, entries);
  ::closedir(listing);
  if (rc != 0) entries.clear();
  return rc;
}

int fsListDirKinds(const FsDirRef& dir, std::vector<FsDirEntry>& entries) {
  if (const int rc = fsListDir(*dir, entries)) return rc;
  for (FsDirEntry& entry : entries) {
    if (entry.kind != FsKind::missing) continue;
    FsTarget seen;
    if (const int rc = fsTargetAt(dir, entry.name, seen)) {
      entries.clear();
      return rc;
    }
    entry.kind = seen.kind;
  }
  return 0;
}

int fsDirAbove(const FsDir& below, const FsFileId& was, const std::string& spelling, FsDirRef& dir) {
  // Spelt as the walk spelt it on the way down, so that its hold is found by the caller's paths.
  FsDirRef up;
  if (const int rc = below.openDir("..", false, up, &spelling)) return rc;
  if (up->id() != was) return -ESTALE;
  dir = up;
  return 0;
}

// ---- the walk ---------------------------------------------------------------------

FsTreeWalk::FsTreeWalk(std::string root, Root how) : root_m(std::move(root)), how_m(how) {}

FsTreeWalk::FsTreeWalk(const FsDirRef& root, std::string spelling, Root how)
    : root_m(std::move(spelling)), rootDir_m(root), how_m(how) {}

void FsTreeWalk::fail(int code, const std::string& relative) {
  if (error_m != 0 || code >= 0) return;
  error_m = code;
  errorRelative_m = relative;
}

std::string FsTreeWalk::errorPath() const { return join(root_m, errorRelative_m); }

void FsTreeWalk::start() {
  FsDirRef root = rootDir_m;
  if (root == nullptr) {
    if (const int rc = fsNodeDirectory(root_m.c_str(), how_m != Root::notFollowed, root)) return fail(rc, "");
  }
  rootSpelling_m = root->path();
  enter(root, "");
}

void FsTreeWalk::hold(const Level& level) {
  if (how_m != Root::followedUnheld) hold_m = FsHold(level.dir, nullptr, "");
}

void FsTreeWalk::enter(const FsDirRef& dir, const std::string& relative) {
  Level level{relative, dir, dir->id(), {}};
  int rc = mend_m ? dir->mendOwnModes() : 0;
  if (rc == 0) rc = fsListDirKinds(dir, level.entries);
  if (rc != 0) return fail(fsNodeCode(rc), relative);
  std::sort(level.entries.begin(), level.entries.end(),
            [](const FsDirEntry& a, const FsDirEntry& b) { return a.name > b.name; });
  levels_m.push_back(std::move(level));
  if (levels_m.size() > openLevels) levels_m[levels_m.size() - 1 - openLevels].dir.reset();
  hold(levels_m.back());
}

// The level above the one just left, found again through ".." where it was
// closed: it must be the very directory it was, else the tree was moved
// away under the walk, which then ends.
bool FsTreeWalk::backTo(Level& level, const FsDirRef& below) {
  if (level.dir == nullptr) {
    if (const int rc = fsDirAbove(*below, level.id, join(rootSpelling_m, level.relative), level.dir)) {
      fail(fsNodeCode(rc), level.relative);
      return false;
    }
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

const FsDirRef& FsTreeWalk::dir() const {
  static const FsDirRef none;
  return levels_m.empty() ? none : levels_m.back().dir;
}

// Enters the directory the last entry event reported. One turned into
// something else (or gone) before the walk could open it is not entered:
// its leave event comes at once with what stands there now, so that a
// remover takes a link put there as a link and a copier learns it has
// nothing of it.
void FsTreeWalk::enterPending() {
  FsDirRef dir;
  const int rc = levels_m.back().dir->openDir(std::string(name()), false, dir);
  if (rc == 0) return enter(dir, relative_m);
  FsTarget now;
  if (rc != -ENOTDIR && rc != -ELOOP && rc != -ENOENT) return fail(fsNodeCode(rc), relative_m);
  const int seen = fsTargetAt(levels_m.back().dir, std::string(name()), now);
  if (seen != 0) return fail(fsNodeCode(seen), relative_m);
  if (now.kind == FsKind::directory) return fail(fsNodeCode(-ESTALE), relative_m);
  leftId_m = FsFileId{};
  report(Event::leave, relative_m, now.kind);
  pendingLeave_m = true;
}

bool FsTreeWalk::next() {
  if (!started_m) {
    started_m = true;
    start();
  } else if (pendingDir_m && !skip_m && error_m == 0) {
    pendingDir_m = false;
    enterPending();
    if (pendingLeave_m) {
      pendingLeave_m = false;
      return true;
    }
  }
  pendingDir_m = false;
  skip_m = false;
  while (error_m == 0 && !levels_m.empty()) {
    Level& level = levels_m.back();
    if (level.entries.empty()) {
      Level done = std::move(level);
      levels_m.pop_back();
      if (levels_m.empty() || !backTo(levels_m.back(), done.dir)) break;  // the root: not reported
      leftId_m = done.id;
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

int FsTreeWalk::removeLeft() const {
  const FsDirRef& parent = dir();
  if (parent == nullptr) return -EBADF;
  const std::string left(name());
  // Only while its name is still the directory emptied: one put in its place since stays, but for a
  // link, which goes as a link (the directory it replaced was emptied, wherever it went).
  int rc = leftId_m.known() ? parent->removeDir(left, leftId_m) : -ESTALE;
  if (rc != -ESTALE) return rc;
  FsTarget now;
  if (const int seen = fsTargetAt(parent, left, now)) return seen;
  if (now.kind == FsKind::symlink) return fsTargetRemove(now);
  // A directory never entered that is gone since leaves nothing to remove.
  return now.kind == FsKind::missing && !leftId_m.known() ? 0 : rc;
}

int FsTreeWalk::holdsNonDirectory(const std::string& root, std::size_t maxPath) {
  FsDirRef dir;
  std::vector<FsDirEntry> entries;
  if (const int rc = fsNodeDirectory(root.c_str(), true, dir)) return rc;
  if (const int rc = fsListDirKinds(dir, entries)) return fsNodeCode(rc);
  bool tooLong = false;
  for (const FsDirEntry& entry : entries) {
    if (entry.kind == FsKind::directory) continue;
    if (join(root, entry.name).size() <= maxPath) return 1;
    tooLong = true;
  }
  return tooLong ? FS_ENAMETOOLONG : 0;
}
