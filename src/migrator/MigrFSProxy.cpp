#include "migrator/MigrFSProxy.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

#include "migrator/MigrErrors.h"
#include "migrator/MigrUtility.h"
#include "platform/common/err_service.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_deltree.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_links.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_walk.h"

namespace {

constexpr int shortWrite = -1;
constexpr unsigned fileMode = 0666;
constexpr unsigned dirMode = 0777;
constexpr int copyChunk = 64 * 1024;
// FSreaddir hands out names of up to 255 characters.
constexpr int dirEntrySize = 256;

// What is at the path, without following a final symbolic link (missing
// where it cannot be seen, code then says why). A link, a device or a pipe
// is never descended into, copied or read.
FsKind kindOf(const std::string& path, int& code) {
  t_stat st;
  code = fsLstat(path.c_str(), &st);
  return code == FS_OK ? fsKindOfNodeMode(st.st_mode) : FsKind::missing;
}

// The size of the file open at fd, -1 where the host does not say.
long sizeOf(int fd) {
  t_stat st{};
  return FSfstat(fd, &st) == FS_OK && st.st_size >= 0 ? st.st_size : -1;
}

// A read buffer of the file's size and one byte more (the end shows in the
// first read), at most a chunk: the files read whole are small, and a full
// chunk for each would cost more than the read.
std::size_t readChunkFor(long size) {
  return size < 0 || size >= copyChunk ? copyChunk : static_cast<std::size_t>(size) + 1;
}

bool isDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Mode 0777 under the umask, unless something already has the name (or the
// host would not say whether something has).
int makeDirectory(const std::string& path) {
  t_stat st;
  const int looked = FSstat(path.c_str(), &st);
  if (looked == FS_OK) return 0;
  if (looked != FS_ENOENT) return looked;
  int made = FSmkdir(path.c_str(), dirMode);
  return made < 0 ? made : 0;
}

std::string childPath(const std::string& dir, const std::string& name) {
  std::string path;
  MigrUtility::appendPath(dir, name, path);
  return path;
}

// Writes all of the data: a short write goes on with the rest.
int writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    int chunk = size > static_cast<std::size_t>(copyChunk) ? copyChunk : static_cast<int>(size);
    int n = FSwrite(fd, data, chunk);
    if (n <= 0) return n < 0 ? n : shortWrite;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

MigrFSProxy* MigrFSProxy::instance() {
  static MigrFSProxy proxy;
  return &proxy;
}

namespace {

// The node syncs its file system after each change: a change is done only
// once the sync succeeded too. rc, or the sync's failure after a success.
int synced(int rc) {
  const int sync = FSsync();
  return rc < 0 || sync == FS_OK ? rc : sync;
}

}  // namespace

int MigrFSProxy::createDir(const std::string& path) { return synced(FSmkdir(path.c_str(), dirMode)); }

namespace {

// A tree's removal: rc, with why set from the failure where it failed.
int treeRemoved(int rc, const T_fsTreeFailure& failure, std::string* why) {
  if (rc != 0 && why != nullptr) *why = failure.path + ": " + fsErrorText(failure.code);
  return synced(rc);
}

}  // namespace

int MigrFSProxy::deleteDir(const std::string& path, std::string* why) {
  T_fsTreeFailure failure;
  return treeRemoved(fsDeleteTree(path, failure), failure, why);
}

int MigrFSProxy::deleteBelow(const std::string& path, std::string* why) {
  T_fsTreeFailure failure;
  FsDirRef dir;
  int rc = FsDir::open(fsHostPath(path), dir);
  if (rc != 0) failure = T_fsTreeFailure{path, rc};
  return treeRemoved(rc != 0 ? rc : fsDeleteBelow(dir, failure), failure, why);
}

int MigrFSProxy::moveEntries(const std::string& from, const std::string& to) {
  FsDirRef source;
  FsDirRef target;
  std::vector<FsDirEntry> entries;
  int rc = FsDir::open(fsHostPath(from), source);
  if (rc == 0) rc = FsDir::open(fsHostPath(to), target);
  if (rc == 0) rc = fsListDir(*source, entries);
  for (const FsDirEntry& entry : entries) {
    if (rc == 0) rc = source->rename(entry.name, *target, entry.name, FsRenameWay::noReplace);
  }
  return synced(fsNodeCode(rc));
}

int MigrFSProxy::copyDir(const std::string& source, const std::string& destination) {
  return synced(copyTree(source, destination));
}

int MigrFSProxy::copyTree(const std::string& source, const std::string& destination) {
  int code = 0;
  switch (kindOf(source, code)) {
    case FsKind::missing: return code;
    case FsKind::regular: return copyFile(source, destination);
    case FsKind::directory: break;
    default: return 0;
  }
  if (int made = makeDirectory(destination)) {
    hostReason(__LINE__, destination, made);
    return made;
  }
  // The source tree walked as every tree is, its directories held while their entries are copied by
  // link, named in them, never by their path again; the copy's directories found again beneath the
  // run's work directory as the walk goes on: a tree of any size costs a bounded few descriptors.
  CopyWalk copy{FsTreeWalk(source, FsTreeWalk::Root::notFollowed), destination, {}, {}};
  while (copy.walk.next()) {
    if (int failed = copyEntry(copy)) return failed;
  }
  if (const int failed = copy.walk.error()) {
    hostReason(__LINE__, copy.walk.errorPath(), failed);
    return failed;
  }
  return 0;
}

// The copy's directory of the source directory relative (below the tree):
// the last one found, or the one found now. 0, or the node code.
int MigrFSProxy::copyDirOf(CopyWalk& copy, const std::string& relative) {
  if (copy.to != nullptr && copy.toRelative == relative) return 0;
  copy.to.reset();
  const std::string path = relative.empty() ? copy.destination : childPath(copy.destination, relative);
  if (const int rc = FsDir::open(fsHostPath(path), copy.to)) return fsNodeCode(rc);
  copy.toRelative = relative;
  return 0;
}

int MigrFSProxy::copyEntry(CopyWalk& copy) {
  FsTreeWalk& walk = copy.walk;
  const std::string from = walk.path();
  const std::string relative = walk.relative();
  const std::string to = childPath(copy.destination, relative);
  // A directory something else took the place of before the walk could enter it was not copied.
  if (walk.event() == FsTreeWalk::Event::leave) {
    if (walk.kind() == FsKind::directory) return 0;
    hostReason(__LINE__, from, FS_ENOTREG);
    return FS_ENOTREG;
  }
  const std::size_t slash = relative.rfind('/');
  int rc = copyDirOf(copy, slash == std::string::npos ? std::string() : relative.substr(0, slash));
  const std::string name(walk.name());
  if (rc != 0) {
    hostReason(__LINE__, fsHostDirectoryOf(to), rc);
  } else if (walk.kind() == FsKind::directory) {
    // Made and held from here: the entries the walk reports next are its own.
    FsDirRef made;
    rc = fsNodeCode(copy.to->openDir(name, true, made));
    if (rc != 0) {
      hostReason(__LINE__, to, rc);
    } else {
      copy.to = made;
      copy.toRelative = relative;
    }
  } else if (walk.kind() != FsKind::regular) {
    // An archive's links, FIFOs and devices are unpacked as plain files: anything else in a
    // tree of the run was put there from outside, and is neither followed nor left out.
    rc = FS_ENOTREG;
    hostReason(__LINE__, from, rc);
  } else if (fsLinkCopyAt(walk.dir(), name, copy.to) != FS_OK) {
    rc = copyFile(from, to);
  } else {
    rc = synced(rc);
  }
  return rc;
}

bool MigrFSProxy::fileExist(const std::string& name) {
  if (name.empty()) return false;
  t_stat st;
  const int rc = FSstat(name.c_str(), &st);
  // A look the host refused is no absent file: what reads it next meets the failure and says so.
  return rc == FS_OK || (rc != FS_ENOENT && rc != FS_ENOTDIR);
}

int MigrFSProxy::findDirectory(const std::string& base, const std::string& name, std::string& parent) {
  std::vector<std::string> parents;
  if (const int rc = findDirectories(base, name, 1, parents)) return rc;
  if (parents.empty()) return 0;
  parent = parents.front();
  return 1;
}

// On the one walk, which reports a directory's entries by name and enters
// each subdirectory as it reports it: the directories found are those the
// search by a stack of paths finds, in the walk's order.
int MigrFSProxy::findDirectories(const std::string& base, const std::string& name, std::size_t most,
                                 std::vector<std::string>& parents) {
  int code = 0;
  const FsKind root = kindOf(base, code);
  if (root == FsKind::missing) return code == FS_ENOENT || code == FS_ENOTDIR ? 0 : code;
  if (root != FsKind::directory) return 0;
  FsTreeWalk walk(base, FsTreeWalk::Root::notFollowed);
  while (parents.size() < most && walk.next()) {
    if (walk.event() != FsTreeWalk::Event::entry || walk.kind() != FsKind::directory) continue;
    if (walk.name() != name) continue;
    // Not searched into: what lies below a container is the container's.
    walk.skip();
    const std::string& relative = walk.relative();
    const std::size_t slash = relative.rfind('/');
    parents.push_back(slash == std::string::npos ? base : childPath(base, relative.substr(0, slash)));
  }
  return walk.error();
}

int MigrFSProxy::listDirectory(const std::string& path, std::vector<std::string>& names) {
  t_dirfd dir = -1;
  int rc = FSopendir(path.c_str(), &dir);
  if (rc != FS_OK) return rc < 0 ? rc : FS_ENOTDIR;
  char entry[dirEntrySize];
  int read = 0;
  while ((read = FSreaddir(dir, entry)) == FS_OK) {
    if (!isDotEntry(entry)) names.emplace_back(entry);
  }
  rc = FSclosedir(dir);
  if (read != FS_ENOENT) return read;  // only its end ends a listing
  return rc == FS_OK ? 0 : rc;
}

int MigrFSProxy::createFile(const std::string& name) {
  int fd = FScreate(name.c_str(), fileMode);
  if (fd < 0) {
    error(__FILE__, ERR_CLASS_RECOV, __LINE__, "create", name, "(FS retval: %d)", fd);
    return fd;
  }
  if (const int closed = FSclose(fd); closed != FS_OK) {
    error(__FILE__, ERR_CLASS_RECOV, __LINE__, "close", name, "(FS retval: %d)", closed);
    return closed;
  }
  return fd;
}

int MigrFSProxy::deleteFile(const std::string& path) { return synced(FSunlink(path.c_str())); }

int MigrFSProxy::copyFile(const std::string& source, const std::string& destination) {
  // A link or clone moves no bytes; where the file system allows neither,
  // the bytes are copied. A destination already there is replaced.
  if (linkCopy(source, destination)) return synced(0);
  int from = FSopen(source.c_str(), FS_O_RDONLY, 0);
  if (from < 0) {
    error(__FILE__, ERR_CLASS_RECOV, __LINE__, "open", source, "descriptor: %d)", from);
    hostReason(__LINE__, source, from);
    return from;
  }
  // Only a name not there is no name to replace: another failure keeps what stands there.
  if (const int gone = FSunlink(destination.c_str()); gone != FS_OK && gone != FS_ENOENT) {
    hostReason(__LINE__, destination, gone);
    fsCloseAfterReading(from);
    return gone;
  }
  int to = FScreate(destination.c_str(), fileMode);
  if (to < 0) {
    hostReason(__LINE__, destination, to);
    fsCloseAfterReading(from);
    return to;
  }
  int rc = copyData(from, to, source, destination);
  fsCloseAfterReading(from);
  if (const int closed = FSclose(to); rc == 0 && closed != FS_OK) {
    hostReason(__LINE__, destination, closed);
    rc = closed;
  }
  return synced(rc);
}

bool MigrFSProxy::linkCopy(const std::string& source, const std::string& destination) {
  if (fsLinkCopy(source.c_str(), destination.c_str()) == FS_OK) return true;
  return FSunlink(destination.c_str()) == FS_OK && fsLinkCopy(source.c_str(), destination.c_str()) == FS_OK;
}

int MigrFSProxy::copyData(int from, int to, const std::string& source, const std::string& destination) {
  std::vector<char> chunk(copyChunk);
  for (;;) {
    int n = FSread(from, chunk.data(), copyChunk);
    if (n == 0) return 0;
    if (n < 0) {
      n = fsIoFailure(n);
      error(__FILE__, ERR_CLASS_RECOV, __LINE__, "read", source, "(FS retval: %d)", n);
      hostReason(__LINE__, source, n);
      return n;
    }
    if (int rc = writeAll(to, chunk.data(), static_cast<std::size_t>(n))) {
      error(__FILE__, ERR_CLASS_RECOV, __LINE__, "write", destination, "(FS retval: %d)", rc);
      hostReason(__LINE__, destination, rc);
      return rc;
    }
  }
}

int MigrFSProxy::readFile(const std::string& name, std::string& content) {
  return readFile(name, content, std::numeric_limits<std::size_t>::max());
}

int MigrFSProxy::readFile(const std::string& name, std::string& content, std::size_t limit) {
  content.clear();
  int fd = FSopen(name.c_str(), FS_O_RDONLY | FS_O_REGULAR, 0);
  if (fd < 0) return fd;
  const long size = sizeOf(fd);
  std::vector<char> chunk(readChunkFor(size));
  int rc = 0;
  for (;;) {
    int n = FSread(fd, chunk.data(), static_cast<int>(chunk.size()));
    if (n <= 0) {
      rc = n < 0 ? fsIoFailure(n) : 0;
      // The end answered before the size the open saw (the file shrank while read, or the host lost its
      // end) is no shorter file.
      if (rc == 0 && size > 0 && content.size() < static_cast<std::size_t>(size)) rc = FS_EIO;
      break;
    }
    if (static_cast<std::size_t>(n) > limit - content.size()) {
      rc = FS_EFBIG;
      break;
    }
    content.append(chunk.data(), static_cast<std::size_t>(n));
  }
  if (rc < 0) content.clear();
  if (const int closed = FSclose(fd); closed != FS_OK)
    error(__FILE__, ERR_CLASS_NON_RECOV, __LINE__, "close", name, "(fd: %d): %s", fd, fsErrorText(closed).c_str());
  return rc;
}

int MigrFSProxy::writeFile(const std::string& name, const std::string& text) {
  int fd = FSopen(name.c_str(), FS_O_WRONLY, 0);
  if (fd < 0) {
    error(__FILE__, ERR_CLASS_RECOV, __LINE__, "open", name, "(FS retval: %d)", fd);
    return fd;
  }
  int rc = writeAll(fd, text.data(), text.size());
  if (rc != 0) {
    error(__FILE__, ERR_CLASS_RECOV, __LINE__, "write", name, "(FS retval: %d)", rc);
    rc = shortWrite;
  }
  if (const int closed = FSclose(fd); closed != FS_OK) {
    error(__FILE__, ERR_CLASS_RECOV, __LINE__, "close", name, "(fd: %d): %s", fd, fsErrorText(closed).c_str());
    if (rc == 0) rc = closed;
  }
  return synced(rc);
}

void MigrFSProxy::error(const char* file, std::uint32_t errorclass, int line, const char* operation,
                        const std::string& name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string info = MigrUtility::vformat(format, args);
  va_end(args);
  err_printf(MIGR_ERR_FILE_PROXY, errorclass, MIGR_FILE_USER, file, line, "operation '%s' on file %s %s", operation,
             name.c_str(), info.c_str());
}

void MigrFSProxy::hostReason(int line, const std::string& name, int code) {
  err_printf(MIGR_ERR_FILE_PROXY, ERR_CLASS_RECOV, MIGR_FILE_USER, __FILE__, line, "%s: %s", name.c_str(),
             fsErrorText(code).c_str());
}
