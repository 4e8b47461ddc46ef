// Hard links among the back-end's host files: the copy of a file that moves
// no bytes (a reflink clone, else a hard link), and the break of a link before
// the first change through one of its names, so that no name of a linked file
// ever changes through another. The back-end knows every descriptor it opened
// and the directory and name it opened it by; a break gives the name a file
// of its own by the commit step and moves every descriptor opened by that
// name onto it.
#include "platform/fshost/fs_links.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>

#include "platform/common/run_key.h"
#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_unix.h"

namespace {

constexpr mode_t modeBits = 07777;
constexpr std::size_t copyChunk = 64 * 1024;

struct OpenFile {
  FsDirRef dir;          // null for a read by path, which never writes
  std::string name;      // in dir, or the path read
  unsigned checkedEra;   // the link era in which the file was last seen unlinked
  bool known;            // id names the file the descriptor writes
  FsFileId id;
};

void remember(OpenFile& file, const struct stat& st) {
  file.known = true;
  file.id = fsFileIdOf(st);
}

// Never destroyed: a file object of another static's lifetime may close its
// descriptor while the process ends, after this file's statics are gone.
std::map<int, OpenFile>& openFiles() {
  static auto* const files = new std::map<int, OpenFile>();
  return *files;
}
// The files the back-end gave a second name: the only ones a write breaks.
std::set<FsFileId>& linkedFiles() {
  static auto* const files = new std::set<FsFileId>();
  return *files;
}
// Moves on at every link the back-end makes: a descriptor seen unlinked in an
// earlier era is looked at again before its next write. Era 0 is never
// current, so every descriptor is looked at before its first write.
unsigned linkEra_g = 1;
unsigned long changes_g = 0;

int hostError(int negative) { return unix_errno_to_orva(-negative); }

// The bytes of from into the replacement: 0, or minus the host error
// (ENOSPC for a write that stored nothing).
int copyBytes(int from, FsReplacement& to) {
  if (::ioctl(to.fd(), FICLONE, from) == 0) return 0;
  char buffer[copyChunk];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -errno;
    if (n == 0) return 0;
    const long w = to.write(buffer, static_cast<std::size_t>(n));
    if (w != n) return w < 0 ? static_cast<int>(w) : -ENOSPC;
  }
}

// The bytes of the file at the target into the replacement, when it still
// is the file old describes: 0, or minus the host error (ESTALE where the
// name now leads to another file, whose bytes are not the ones the writer
// holds).
int copyLinked(const FsTarget& target, const struct stat& old, FsReplacement& to) {
  const int from = target.dir->openFile(target.name, O_RDONLY, 0);
  if (from < 0) return from;
  struct stat st;
  const int rc = ::fstat(from, &st) != 0 ? -errno : fsFileIdOf(st) != fsFileIdOf(old) ? -ESTALE : copyBytes(from, to);
  ::close(from);
  return rc;
}

// Whether a descriptor was opened by the target's name: by the directory it
// holds, or for a read by path, by the directory that path's own names.
bool openedBy(const OpenFile& file, const FsTarget& target) {
  if (file.dir != nullptr) return file.dir->id() == target.directory && file.name == target.name;
  FsAt dirAt;
  struct stat dir;
  return fsHostBaseOf(file.name) == target.name && fsHostAt(fsHostDirectoryOf(file.name), dirAt) == 0 &&
         fsAtStat(dirAt, true, dir) == 0 && fsFileIdOf(dir) == target.directory;
}

// Every descriptor opened by the name on the old file now names the file at
// the name, at the same offset and with the same flags.
int repoint(const FsTarget& target, const struct stat& old) {
  for (auto& [fd, file] : openFiles()) {
    struct stat st;
    // A descriptor the host will not show may be one on the old file: left so, it would write into the other name.
    if (::fstat(fd, &st) != 0) return unix_errno_to_orva(errno);
    if (fsFileIdOf(st) != fsFileIdOf(old) || !openedBy(file, target)) continue;
    const int flags = ::fcntl(fd, F_GETFL);
    const int fdFlags = ::fcntl(fd, F_GETFD);
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    if (flags < 0 || fdFlags < 0 || offset < 0) return unix_errno_to_orva(errno);
    const int fresh = target.dir->openFile(target.name, flags & ~(O_CREAT | O_TRUNC | O_EXCL), 0);
    if (fresh < 0) return hostError(fresh);
    const bool moved = ::lseek(fresh, offset, SEEK_SET) == offset &&
                       ::dup3(fresh, fd, (fdFlags & FD_CLOEXEC) != 0 ? O_CLOEXEC : 0) == fd;
    const int error = errno;
    ::close(fresh);
    if (!moved) return unix_errno_to_orva(error);
    file.checkedEra = linkEra_g;
    file.known = false;
  }
  return 0;
}

// Gives the name a file of its own by the commit step: a temporary beside
// it with the file's mode (and its bytes, with keepData), put in its place.
// 0 or the node error; each step's own error is kept where it happens.
int breakLink(const FsDirRef& dir, const std::string& name, const struct stat& old, bool keepData) {
  FsTarget target;
  if (int rc = fsTargetAt(dir, name, target)) return hostError(rc);
  if (target.kind != FsKind::regular || target.file != fsFileIdOf(old)) return hostError(-ESTALE);
  FsReplacement replacement;
  const int fd = replacement.begin(target, run_scratch_name(runScratchFileTemp));
  if (fd < 0) return fd == FS_ENOTREG ? fd : hostError(fd);
  int rc = keepData ? copyLinked(target, old, replacement) : 0;
  if (rc == 0) rc = replacement.commit(FsReplaceSync::ordered);
  if (rc != 0) return rc == FS_ENOTREG ? rc : hostError(rc);
  return repoint(target, old);
}

// The device last seen to offer no clones: none is tried there again.
struct {
  bool known;
  unsigned long long device;
} noClone_g = {false, 0};

// A reflink clone of source, on its device, as destination; false with
// nothing made when the file system offers none.
bool clone(const FsTarget& source, const FsTarget& destination) {
  const int from = source.dir->openFile(source.name, O_RDONLY, 0);
  if (from < 0) return false;
  const int to = destination.dir->openFile(destination.name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  const bool cloned = to >= 0 && ::ioctl(to, FICLONE, from) == 0;
  const int error = errno;
  ::close(from);
  if (to >= 0) ::close(to);
  // The clone is a file with another's bytes, under a number that may have
  // been a dropped file's.
  if (cloned) fsForgetAllHeads();
  if (cloned) return true;
  // An empty file the clone left is replaced by the copy that follows, or its failure names the name.
  if (to >= 0) static_cast<void>(destination.dir->remove(destination.name));
  if (to >= 0 && (error == EOPNOTSUPP || error == ENOTTY || error == EINVAL || error == ENOSYS)) {
    noClone_g.known = true;
    noClone_g.device = source.file.dev;
  }
  return false;
}

// The clone or link of source as destination, which must not exist: 0, or
// -1 with errno.
int linkFile(const FsTarget& source, const FsTarget& destination) {
  if (source.kind != FsKind::regular) {
    errno = EINVAL;
    return -1;
  }
  if (!noClone_g.known || noClone_g.device != source.file.dev) {
    if (clone(source, destination)) return 0;
  }
  // A link shares the mode: only where a copy would get the same one.
  if ((source.mode & modeBits) != fsHostNewFileMode()) {
    errno = EPERM;
    return -1;
  }
  const int rc = source.dir->link(source.name, *destination.dir, destination.name);
  if (rc != 0) {
    errno = -rc;
    return -1;
  }
  return 0;
}

int linkTargets(const FsTarget& source, const FsTarget& destination) {
  if (fsHostLinkFile(source, destination) != 0) return unix_to_orva_return(-1);
  fsNoteLink(source.file);
  return 1;
}

int linkCopyHandler(t_args* args) {
  FsTarget source;
  FsTarget destination;
  int rc = fsNodeTarget(args->path, FsLinks::keep, source);
  if (rc == 0) rc = fsNodeTarget(args->buffer, FsLinks::keep, destination);
  return rc != 0 ? rc : linkTargets(source, destination);
}

struct LinkAt {
  const FsDirRef* from;
  const std::string* name;
  const FsDirRef* to;
};

// The destination is named only: the link refuses a name that is taken.
int linkCopyAtHandler(t_args* args) {
  const LinkAt& at = *reinterpret_cast<const LinkAt*>(args->buffer);
  FsTarget source;
  if (const int rc = fsTargetAt(*at.from, *at.name, source)) return unix_errno_to_orva(-rc);
  FsTarget destination;
  destination.dir = *at.to;
  destination.name = *at.name;
  return linkTargets(source, destination);
}

}  // namespace

int (*fsHostLinkFile)(const FsTarget& source, const FsTarget& destination) = linkFile;

void fsHostFdAdd(int fd, const FsDirRef& dir, const std::string& name) {
  fsNoteFdGone(fd);
  openFiles()[fd] = OpenFile{dir, name, 0, false, {}};
}

void fsHostFdRemove(int fd) { openFiles().erase(fd); }

bool fsHostFdOpened(int fd) { return openFiles().count(fd) != 0; }

void fsNoteLink(const FsFileId& file) {
  linkedFiles().insert(file);
  ++linkEra_g;
  fsNoteChange();
}

void fsForgetLinkedFiles() { linkedFiles().clear(); }

void fsNoteChange() { ++changes_g; }

unsigned long fsChangeCount() { return changes_g; }

int fsBreakLinkForWrite(int fd) {
  auto it = openFiles().find(fd);
  if (it == openFiles().end() || it->second.checkedEra == linkEra_g) return 0;
  struct stat st;
  if (::fstat(fd, &st) != 0) return unix_errno_to_orva(errno);
  if (S_ISREG(st.st_mode) && st.st_nlink > 1 && it->second.dir != nullptr &&
      linkedFiles().count(fsFileIdOf(st)) != 0) {
    if (int rc = breakLink(it->second.dir, it->second.name, st, true)) return rc;
  } else {
    remember(it->second, st);
  }
  it->second.checkedEra = linkEra_g;
  return 0;
}

void fsNoteWriteTo(int fd) {
  fsNoteChange();
  auto it = openFiles().find(fd);
  struct stat st;
  if (it != openFiles().end() && !it->second.known && ::fstat(fd, &st) == 0) remember(it->second, st);
  if (it == openFiles().end() || !it->second.known) {
    fsForgetAllHeads();
    return;
  }
  fsForgetHead(it->second.id);
}

int fsBreakLinkForTruncate(const FsTarget& target) {
  fsNoteChange();
  if (target.kind == FsKind::missing) return 0;  // a new file: empty, its size tells
  if (target.kind != FsKind::regular) fsForgetAllHeads();
  if (target.kind != FsKind::regular) return 0;
  fsForgetHead(target.file);
  if (target.names <= 1 || linkedFiles().count(target.file) == 0) return 0;
  struct stat st;
  // A file the host will not show may still share its bytes: no truncation goes through it then.
  if (const int rc = fsAtStat(FsAt{target.dir, target.name, true}, false, st))
    return rc == -ENOENT ? 0 : hostError(rc);
  return breakLink(target.dir, target.name, st, false);
}

int fsLinkCopyAt(const FsDirRef& from, const std::string& name, const FsDirRef& to) {
  LinkAt at{&from, &name, &to};
  t_args args{};
  args.buffer = reinterpret_cast<char*>(&at);
  fsRunLocked(linkCopyAtHandler, &args, false);
  return args.rc;
}

int fsLinkCopy(const char* source, const char* destination) {
  t_args args{};
  args.path = const_cast<char*>(source);
  args.buffer = const_cast<char*>(destination);
  fsRunLocked(linkCopyHandler, &args, false);
  return args.rc;
}
