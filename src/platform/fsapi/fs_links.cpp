// Hard links among the back-end's host files: the copy of a file that moves
// no bytes (a reflink clone, else a hard link), and the break of a link before
// the first change through one of its names, so that no name of a linked file
// ever changes through another. The back-end knows every descriptor it opened
// and the name it opened it by; a break gives the name a file of its own and
// moves every descriptor opened by that name onto it.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/common/run_key.h"
#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_unix.h"

namespace {

constexpr mode_t modeBits = 07777;
constexpr std::size_t copyChunk = 64 * 1024;

struct OpenFile {
  std::string path;
  unsigned checkedEra;  // the link era in which the file was last seen unlinked
  bool known;           // id names the file the descriptor writes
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
// Moves on at every link the back-end makes: a descriptor seen unlinked in an
// earlier era is looked at again before its next write. Era 0 is never
// current, so every descriptor is looked at before its first write.
unsigned linkEra_g = 1;
unsigned long changes_g = 0;

int hostError() { return unix_errno_to_orva(errno); }

// The bytes of from into to, a clone where the file system offers one: 0,
// or the host error (ENOSPC for a write that stored nothing).
int copyBytes(int from, int to) {
  if (::ioctl(to, FICLONE, from) == 0) return 0;
  char buffer[copyChunk];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      if (w == 0) return ENOSPC;
      done += w;
    }
  }
}

// The bytes of the file path names into to, when it still is the file old
// describes: 0, or the host error (ESTALE where the name now leads to
// another file, whose bytes are not the ones the writer holds).
int copyLinked(const std::string& path, const struct stat& old, int to) {
  const int from = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (from < 0) return errno;
  struct stat st;
  const int error = ::fstat(from, &st) != 0 ? errno : fsFileIdOf(st) != fsFileIdOf(old) ? ESTALE : copyBytes(from, to);
  ::close(from);
  return error;
}

// Every descriptor opened by path on the old file now names the file path
// names, at the same offset and with the same flags.
int repoint(const std::string& path, const struct stat& old) {
  for (auto& [fd, file] : openFiles()) {
    struct stat st;
    if (file.path != path || ::fstat(fd, &st) != 0 || fsFileIdOf(st) != fsFileIdOf(old)) continue;
    const int flags = ::fcntl(fd, F_GETFL);
    const int fdFlags = ::fcntl(fd, F_GETFD);
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    const int fresh = ::open(path.c_str(), (flags & ~(O_CREAT | O_TRUNC | O_EXCL)) | O_NOFOLLOW | O_CLOEXEC);
    if (fresh < 0) return hostError();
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

// Gives path a file of its own: a temporary beside it with the file's mode
// (and its bytes, with keepData), renamed over it. 0 or the node error; each
// step's own error is kept where it happens, never read later from errno.
int breakLink(const std::string& path, const struct stat& old, bool keepData) {
  std::string temporary = fsHostDirectoryOf(path) + "/" + run_scratch_name(runScratchFileTemp) + "XXXXXX";
  const int to = ::mkostemp(&temporary[0], O_CLOEXEC);
  if (to < 0) return hostError();
  int error = ::fchmod(to, old.st_mode & modeBits) != 0 ? errno : 0;
  if (error == 0 && keepData) error = copyLinked(path, old, to);
  if (::close(to) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return unix_errno_to_orva(error);
  }
  return repoint(path, old);
}

// The device last seen to offer no clones: none is tried there again.
struct {
  bool known;
  dev_t device;
} noClone_g = {false, 0};

// A reflink clone of source, on device, as destination; false with nothing
// made when the file system offers none.
bool clone(const char* source, const char* destination, dev_t device) {
  const int from = ::open(source, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (from < 0) return false;
  const int to = ::open(destination, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  const bool cloned = to >= 0 && ::ioctl(to, FICLONE, from) == 0;
  const int error = errno;
  ::close(from);
  if (to >= 0) ::close(to);
  // The clone is a file with another's bytes, under a number that may have
  // been a dropped file's.
  if (cloned) fsForgetAllHeads();
  if (cloned) return true;
  if (to >= 0) ::unlink(destination);
  if (to >= 0 && (error == EOPNOTSUPP || error == ENOTTY || error == EINVAL || error == ENOSYS)) {
    noClone_g.known = true;
    noClone_g.device = device;
  }
  return false;
}

// The clone or link of source as destination, which must not exist.
int linkFile(const char* source, const char* destination) {
  struct stat st;
  if (::lstat(source, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  if (!noClone_g.known || noClone_g.device != st.st_dev) {
    if (clone(source, destination, st.st_dev)) return 0;
  }
  // A link shares the mode: only where a copy would get the same one.
  if ((st.st_mode & modeBits) != fsHostNewFileMode()) {
    errno = EPERM;
    return -1;
  }
  return ::link(source, destination);
}

int linkCopyHandler(t_args* args) { return fsLinkPaths(args, fsHostLinkFile); }

}  // namespace

int (*fsHostLinkFile)(const char* source, const char* destination) = linkFile;

void fsHostFdAdd(int fd, const char* full) {
  fsNoteFdGone(fd);
  openFiles()[fd] = OpenFile{full, 0, false, {}};
}

void fsHostFdRemove(int fd) { openFiles().erase(fd); }

bool fsHostFdOpened(int fd) { return openFiles().count(fd) != 0; }

int fsLinkPaths(t_args* args, int (*makeLink)(const char* from, const char* to)) {
  std::string from;
  int rc = withFullPath(args->path, [&from](const char* full) {
    from = full;
    return 0;
  }, FsLast::noFollow);
  if (rc) return rc;
  return withFullPath(args->buffer, [&from, makeLink](const char* full) {
    const int r = makeLink(from.c_str(), full);
    if (r == 0) fsNoteLink();
    return unix_to_orva_return(r);
  }, FsLast::noFollow);
}

void fsNoteLink() {
  ++linkEra_g;
  fsNoteChange();
}

void fsNoteChange() { ++changes_g; }

unsigned long fsChangeCount() { return changes_g; }

int fsBreakLinkForWrite(int fd) {
  auto it = openFiles().find(fd);
  if (it == openFiles().end() || it->second.checkedEra == linkEra_g) return 0;
  struct stat st;
  if (::fstat(fd, &st) != 0) return hostError();
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
    if (int rc = breakLink(it->second.path, st, true)) return rc;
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

int fsBreakLinkForTruncate(const char* full) {
  struct stat st;
  if (::lstat(full, &st) != 0) return 0;  // a new file: empty, its size tells
  if (!S_ISREG(st.st_mode)) fsForgetAllHeads();
  if (!S_ISREG(st.st_mode)) return 0;
  fsForgetHead(fsFileIdOf(st));
  return st.st_nlink <= 1 ? 0 : breakLink(full, st, false);
}

int fsLinkCopy(const char* source, const char* destination) {
  t_args args{};
  args.path = const_cast<char*>(source);
  args.buffer = const_cast<char*>(destination);
  fsRunLocked(linkCopyHandler, &args, false);
  return args.rc;
}
