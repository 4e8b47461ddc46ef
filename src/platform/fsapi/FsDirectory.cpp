// FsDirectory: a directory reader and the helpers that walk whole trees.
#include <cstring>

#include "platform/fsapi/File.h"
#include "platform/fsapi/fs_assert.h"
#include "platform/fsapi/fs_codes.h"
#include "platform/fsapi/fs_host.h"
#include "platform/fsapi/fs_regular.h"
#include "platform/fsapi/fs_walk.h"

namespace {

// Deepest level a recursive read enters below the opened directory.
constexpr int MAX_RECUR_LEVEL = 9;

void assertDirName(const char* dirName) {
  UDRO_FS_ASSERT(dirName != nullptr, "dirName!=0", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(std::strlen(dirName) <= MAX_PATH, "strlen(dirName)<=MAX_PATH", FS_FILE_SOURCE);
}

// What an entry is, seen without following a symbolic link.
enum class EntryKind { file, directory, link };

EntryKind kindOf(const char* path) {
  t_stat st;
  if (fsLstat(path, &st) != 1) return EntryKind::file;
  switch (st.st_mode & FS_S_IFMT) {
    case FS_S_IFDIR: return EntryKind::directory;
    case FS_S_IFLNK: return EntryKind::link;
    default: return EntryKind::file;
  }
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

FsDirectory::FsDirectory() : recursive_m(false), recurLevel_m(0), lastType_m(0) {
  for (t_dirfd& fd : dirfd_m) fd = -1;
}

FsDirectory::~FsDirectory() { close(); }

bool FsDirectory::open(const char* dirName, bool recursive) {
  assertDirName(dirName);
  close();
  recursive_m = recursive;
  recurLevel_m = 0;
  recurDirName_m = "";
  openDirName_m = dirName;
  return FSopendir(dirName, &dirfd_m[0]) == 1;
}

void FsDirectory::close() {
  for (t_dirfd& fd : dirfd_m) {
    if (fd >= 0) FSclosedir(fd);
    fd = -1;
  }
}

bool FsDirectory::read(FsFileName& fileName) {
  char name[256];
  for (;;) {
    int rc = fsReadDirTyped(dirfd_m[recurLevel_m], name, lastType_m);
    bool levelDone = rc == FS_ENOENT || (rc == 1 && name[0] == '\0');
    if (levelDone && recurLevel_m > 0) {
      // The end of a nested level: go on one level up.
      FSclosedir(dirfd_m[recurLevel_m]);
      dirfd_m[recurLevel_m--] = -1;
      int len = recurDirName_m.getLength() - 1;
      while (len > 0 && recurDirName_m[len - 1] != '/') --len;
      recurDirName_m = recurDirName_m.left(len);
      continue;
    }
    if (rc != 1 || name[0] == '\0') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!joinPath(recurDirName_m, name, fileName)) return false;
    FsFileName entry;
    if (recursive_m && recurLevel_m < MAX_RECUR_LEVEL && joinPath(openDirName_m, fileName, entry) &&
        (lastType_m != 0 ? lastType_m == FS_S_IFDIR : kindOf(entry) == EntryKind::directory)) {
      if (FSopendir(entry, &dirfd_m[recurLevel_m + 1]) != 1) return false;
      ++recurLevel_m;
      recurDirName_m += name;
      recurDirName_m += "/";
    }
    return true;
  }
}

bool FsDirectory::lastIsDirectory(const char* path) const {
  if (lastType_m == FS_S_IFREG) return false;
  if (lastType_m == FS_S_IFDIR) return true;
  return FsFile::isDirectory(path);
}

bool FsDirectory::makeDir(const char* dirName, int& error) {
  assertDirName(dirName);
  const char* slash = std::strrchr(dirName, '/');
  if (slash && slash > dirName) {
    FsFileName parent = FsFileName(dirName).left(static_cast<int>(slash - dirName));
    if (!FsFile::isDirectory(parent) && !makeDir(parent)) return false;
  }
  if (FsFile::isDirectory(dirName)) return true;
  int rc = FSmkdir(dirName, 511);
  if (rc < 0) {
    error = rc;
    return false;
  }
  FSsync();
  return true;
}

bool FsDirectory::makeDir(const char* dirName) {
  int error;
  return makeDir(dirName, error);
}

bool FsDirectory::exist(const char* dirName, int& error) { return FsFile::isDirectory(dirName, error); }

bool FsDirectory::exist(const char* dirName) { return FsFile::isDirectory(dirName); }

bool FsDirectory::chdir(const char* dirName) {
  assertDirName(dirName);
  return FSchdir(dirName) >= 0;
}

unsigned long FsDirectory::countFiles(const char* dirName, bool recursive, unsigned long limit) {
  assertDirName(dirName);
  unsigned long count = 0;
  FsTreeWalk walk(dirName);
  while (count < limit && walk.next()) {
    if (walk.event() != FsTreeWalk::Event::entry) continue;
    if (walk.kind() != FsTreeWalk::Kind::directory) {
      if (walk.path().size() <= MAX_PATH) ++count;
    } else if (!recursive) {
      walk.skip();
    }
  }
  return count;
}

unsigned long FsDirectory::getNbrOfFiles(const char* dirName, bool recursive) {
  return countFiles(dirName, recursive, ~0UL);
}

bool FsDirectory::hasFiles(const char* dirName, bool recursive) {
  if (recursive) return countFiles(dirName, recursive, 1) != 0;
  assertDirName(dirName);
  return FsTreeWalk::holdsNonDirectory(dirName, MAX_PATH);
}

// A link is removed itself, never followed; what cannot be removed leaves
// the tree not clean: 0.
int FsDirectory::cleanAndRemove(const char* dirName, bool removeDir, bool recursive) {
  assertDirName(dirName);
  int result = 1;
  FsTreeWalk walk(dirName);
  while (walk.next()) {
    const std::string& path = walk.path();
    if (walk.event() == FsTreeWalk::Event::leave) {
      if (removeDir) FSrmdir(path.c_str());
    } else if (path.size() > MAX_PATH) {
      walk.skip();
      result = 0;
    } else if (walk.kind() == FsTreeWalk::Kind::link) {
      // The link goes, never what it names.
      if (FSunlink(path.c_str()) != 1) result = 0;
    } else if (walk.kind() == FsTreeWalk::Kind::directory) {
      if (!recursive) walk.skip();
    } else if (!FsFile::remove(path.c_str())) {
      result = 0;
    }
  }
  return result;
}

bool FsDirectory::clean(const char* dirName, bool recursive) {
  cleanAndRemove(dirName, false, recursive);
  return true;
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

// Links are not copied, and a copy without them is incomplete: false.
bool FsDirectory::copy(const char* src, const char* dst, bool recursive) {
  UDRO_FS_ASSERT(src != nullptr, "src!=0", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(std::strlen(src) <= MAX_PATH, "strlen(src)<=MAX_PATH", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(dst != nullptr, "dst!=0", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(std::strlen(dst) <= MAX_PATH, "strlen(dst)<=MAX_PATH", FS_FILE_SOURCE);
  if (!FsFile::isDirectory(dst)) makeDir(dst);
  if (!FsFile::isDirectory(src)) return false;
  bool ok = true;
  FsTreeWalk walk(src);
  while (walk.next()) {
    if (walk.event() != FsTreeWalk::Event::entry) continue;
    FsFileName target;
    if (walk.path().size() > MAX_PATH || walk.kind() == FsTreeWalk::Kind::link ||
        !joinPath(dst, walk.relative().c_str(), target)) {
      walk.skip();
      ok = false;
    } else if (walk.kind() == FsTreeWalk::Kind::directory) {
      if (!recursive) {
        walk.skip();
      } else if (!FsFile::isDirectory(target) && !makeDir(target)) {
        walk.skip();
        ok = false;
      }
    } else if (!FsFile::copy(walk.path().c_str(), target)) {
      ok = false;
    }
  }
  return walk.error() == 0 && ok;
}

bool FsDirectory::isEmpty(const char* dirName) {
  FsDirectory d;
  if (!d.open(dirName, false)) return true;
  FsFileName name;
  return !d.read(name);
}
