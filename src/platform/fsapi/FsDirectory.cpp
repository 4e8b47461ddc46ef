// FsDirectory: a directory reader and the helpers that walk whole trees.
#include <algorithm>
#include <cstring>

#include "platform/fsapi/File.h"
#include "platform/fshost/fs_assert.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_walk.h"

namespace {

// Deepest level a recursive read enters below the opened directory.
constexpr int MAX_RECUR_LEVEL = 9;

void assertDirName(const char* dirName) {
  UDRO_FS_ASSERT(dirName != nullptr, "dirName!=0", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(std::strlen(dirName) <= MAX_PATH, "strlen(dirName)<=MAX_PATH", FS_FILE_SOURCE);
}


// dir + "/" + name, the "/" only when dir does not end in one. The name
// comes from the disk, so a path that does not fit is a failed entry, not a
// programming error: false instead of the FsFileName assertion.
bool joinPath(const char* dir, const char* name, FsFileName& out) {
  std::size_t d = std::strlen(dir);
  bool slash = d > 0 && dir[d - 1] != '/';
  if (d + (slash ? 1 : 0) + std::strlen(name) > MAX_PATH) return false;
  out = dir;
  if (slash) out += "/";
  out += name;
  return true;
}

}  // namespace

FsDirectory::FsDirectory() : recursive_m(false), pending_m(false), lastType_m(0) {}

FsDirectory::~FsDirectory() { close(); }

bool FsDirectory::open(const char* dirName, bool recursive) {
  assertDirName(dirName);
  close();
  recursive_m = recursive;
  // A reader only names the entries: its caller's own look at one follows a link as it spells it.
  walk_m = std::make_unique<FsTreeWalk>(dirName, FsTreeWalk::Root::followedUnheld);
  pending_m = walk_m->next();
  return pending_m || walk_m->error() == 0;
}

void FsDirectory::close() {
  walk_m.reset();
  tooLong_m.clear();
  pending_m = false;
}

bool FsDirectory::read(FsFileName& fileName) {
  while (pending_m) {
    FsTreeWalk& walk = *walk_m;
    const std::string& relative = walk.relative();
    const FsKind kind = walk.kind();
    if (walk.event() != FsTreeWalk::Event::entry) {
      pending_m = walk.next();
      continue;
    }
    // An entry whose path does not fit ends the reading as a failure: the rest is never a shorter listing.
    if (relative.size() > MAX_PATH) {
      tooLong_m = walk.path();
      pending_m = false;
      return false;
    }
    fileName = relative.c_str();
    const auto depth = std::count(relative.begin(), relative.end(), '/') + 1;
    if (kind == FsKind::directory && (!recursive_m || depth > MAX_RECUR_LEVEL)) walk.skip();
    lastType_m = fsNodeTypeOf(kind);
    pending_m = walk.next();
    return true;
  }
  return false;
}

int FsDirectory::error() const {
  if (!tooLong_m.empty()) return FS_ENAMETOOLONG;
  return walk_m != nullptr ? walk_m->error() : 0;
}

std::string FsDirectory::errorPath() const {
  if (!tooLong_m.empty()) return tooLong_m;
  return walk_m != nullptr ? walk_m->errorPath() : std::string();
}

bool FsDirectory::lastIsDirectory(const char* path, int& error) const {
  error = 1;
  if (lastType_m == FS_S_IFREG) return false;
  if (lastType_m == FS_S_IFDIR) return true;
  return FsFile::isDirectory(path, error);
}

bool FsDirectory::makeDir(const char* dirName, int& error) {
  assertDirName(dirName);
  const char* slash = std::strrchr(dirName, '/');
  if (slash && slash > dirName) {
    FsFileName parent = FsFileName(dirName).left(static_cast<int>(slash - dirName));
    // Up only while the parent is not there, so a deep path costs one look per level made; a
    // refused look goes up too, where the parent's own look reports it.
    int parentLooked = 0;
    if (!FsFile::isDirectory(parent, parentLooked) && !makeDir(parent, error)) return false;
  }
  int looked = 0;
  if (FsFile::isDirectory(dirName, looked)) return true;
  // A name the host would not show is not known to be free: nothing is made over it.
  if (looked != 1 && looked != FS_ENOENT) {
    error = looked;
    return false;
  }
  int rc = FSmkdir(dirName, 511);
  if (rc < 0) {
    error = rc;
    return false;
  }
  rc = FSsync();
  if (rc != FS_OK) error = rc;
  return rc == FS_OK;
}

bool FsDirectory::makeDir(const char* dirName) {
  int error;
  return makeDir(dirName, error);
}

bool FsDirectory::exist(const char* dirName, int& error) { return FsFile::isDirectory(dirName, error); }

bool FsDirectory::chdir(const char* dirName) {
  assertDirName(dirName);
  return FSchdir(dirName) >= 0;
}

unsigned long FsDirectory::countFiles(const char* dirName, bool recursive, unsigned long limit, int& error) {
  assertDirName(dirName);
  unsigned long count = 0;
  error = 0;
  FsTreeWalk walk(dirName);
  while (error == 0 && count < limit && walk.next()) {
    if (walk.event() != FsTreeWalk::Event::entry) continue;
    if (walk.kind() != FsKind::directory) {
      // A file whose path does not fit is no file of the count: the count ends there as a failure.
      if (walk.path().size() <= MAX_PATH) ++count;
      else error = FS_ENAMETOOLONG;
    } else if (!recursive) {
      walk.skip();
    }
  }
  if (error == 0) error = walk.error();
  return count;
}

unsigned long FsDirectory::getNbrOfFiles(const char* dirName, bool recursive, int& error) {
  return countFiles(dirName, recursive, ~0UL, error);
}

bool FsDirectory::hasFiles(const char* dirName, bool recursive, int& error) {
  error = 0;
  if (recursive) return countFiles(dirName, recursive, 1, error) != 0;
  assertDirName(dirName);
  const int found = FsTreeWalk::holdsNonDirectory(dirName, MAX_PATH);
  if (found < 0) error = found;
  return found > 0;
}

// A link is removed itself, never followed; what cannot be removed leaves
// the tree not clean: 0. So does a directory that cannot be read, whose
// entries would otherwise stay unseen; a directory that is not there holds
// nothing to remove. error: the first failure's code, 0 where none.
int FsDirectory::cleanAndRemove(const char* dirName, bool removeDir, bool recursive, int& error) {
  assertDirName(dirName);
  error = 0;
  const auto failed = [&error](int code) {
    if (error == 0) error = code;
  };
  FsTreeWalk walk(dirName);
  while (walk.next()) {
    const std::string& path = walk.path();
    if (walk.event() == FsTreeWalk::Event::leave) {
      if (removeDir) failed(fsNodeCode(walk.removeLeft()));
    } else if (path.size() > MAX_PATH) {
      walk.skip();
      failed(FS_ENAMETOOLONG);
    } else if (walk.kind() == FsKind::symlink) {
      // The link goes, never what it names.
      if (const int rc = FSunlink(path.c_str()); rc != 1) failed(rc);
    } else if (walk.kind() == FsKind::directory) {
      if (!recursive) walk.skip();
    } else if (int code = 0; !FsFile::remove(path.c_str(), code)) {
      failed(code < 0 ? code : FS_FAILURE);
    }
  }
  if (walk.error() != FS_ENOENT) failed(walk.error());
  return error == 0 ? 1 : 0;
}

int FsDirectory::cleanAndRemove(const char* dirName, bool removeDir, bool recursive) {
  int error = 0;
  return cleanAndRemove(dirName, removeDir, recursive, error);
}

// Not always true, as the node's was: a directory left with entries it could
// not read or remove is not clean, and its caller must not build on it.
bool FsDirectory::clean(const char* dirName, bool recursive, int& error) {
  return cleanAndRemove(dirName, false, recursive, error) == 1;
}

bool FsDirectory::clean(const char* dirName, bool recursive) {
  int error = 0;
  return clean(dirName, recursive, error);
}

bool FsDirectory::makeEmpty(const char* dirName) { return cleanAndRemove(dirName, true, true) == 1; }

bool FsDirectory::remove(const char* dirName, int& error) {
  error = cleanAndRemove(dirName, true, true);
  int rc = FSrmdir(dirName);
  if (rc != 1) error = rc;
  return error == 1;
}

bool FsDirectory::remove(const char* dirName) {
  int error;
  return remove(dirName, error);
}

bool FsDirectory::copy(const char* src, const char* dst, bool recursive) {
  FsCopyFailure failure;
  return copy(src, dst, recursive, failure);
}

namespace {

// The first failure of a copy is the one reported: false.
bool copyFailed(FsCopyFailure& failure, const std::string& path, int code) {
  if (failure.code == 0) failure = FsCopyFailure{path, code};
  return false;
}

}  // namespace

// Links are not copied, and a copy without them is incomplete: false.
bool FsDirectory::copy(const char* src, const char* dst, bool recursive, FsCopyFailure& failure) {
  failure = FsCopyFailure{};
  UDRO_FS_ASSERT(src != nullptr, "src!=0", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(std::strlen(src) <= MAX_PATH, "strlen(src)<=MAX_PATH", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(dst != nullptr, "dst!=0", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(std::strlen(dst) <= MAX_PATH, "strlen(dst)<=MAX_PATH", FS_FILE_SOURCE);
  // A destination that could not be made is a copy that failed.
  int made = 0;
  if (!makeDir(dst, made)) return copyFailed(failure, dst, made);
  // The look at the source says why, a source that is no directory included.
  int looked = 0;
  if (!FsFile::isDirectory(src, looked)) return copyFailed(failure, src, looked < 0 ? looked : FS_ENOTDIR);
  FsTreeWalk walk(src);
  while (walk.next()) {
    // A directory turned into something else before the walk entered it was not copied.
    if (walk.event() == FsTreeWalk::Event::leave) {
      if (walk.kind() != FsKind::directory) copyFailed(failure, walk.path(), FS_ENOTDIR);
      continue;
    }
    FsFileName target;
    if (walk.kind() == FsKind::symlink) {
      walk.skip();
      copyFailed(failure, walk.path(), FS_ENOTREG);
    } else if (walk.path().size() > MAX_PATH || !joinPath(dst, walk.relative().c_str(), target)) {
      walk.skip();
      copyFailed(failure, walk.path(), FS_ENAMETOOLONG);
    } else if (walk.kind() == FsKind::directory) {
      if (!recursive) {
        walk.skip();
      } else if (!makeDir(target, made)) {
        walk.skip();
        copyFailed(failure, std::string(target), made);
      }
    } else {
      FsCopyFailure file;
      if (!FsFile::copy(walk.path().c_str(), target, file)) copyFailed(failure, file.path, file.code);
    }
  }
  if (walk.error() != 0) copyFailed(failure, walk.errorPath(), walk.error());
  return failure.code == 0;
}

// A directory that cannot be read is not known to be empty, as the node took
// it; a name that holds no directory holds nothing.
bool FsDirectory::isEmpty(const char* dirName, int& error) {
  FsDirectory d;
  error = 0;
  if (!d.open(dirName, false)) {
    error = fsSaysAbsent(d.error()) ? 0 : d.error();
    return error == 0;
  }
  FsFileName name;
  const bool listed = d.read(name);
  error = d.error();
  return !listed && error == 0;
}
