// The opcode handlers of the host back-end. Each runs under the file-system
// lock with fp set to the calling task's record.
#include "platform/fshost/fs_handlers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_beneath.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_target.h"
#include "platform/fshost/fs_unix.h"

int fd_stdin = -1;
int fd_stdout = -1;

namespace {

// No data file is ever executable, whatever mode a caller asks for.
constexpr mode_t FILE_MODE_MASK = 0666;
// Bytes per inode assumed when a memory file system's figures are estimated.
constexpr unsigned long long MEM_BYTES_PER_FILE = 128;

void closeReserved(int& fd) {
  if (fd == -1) return;
  ::close(fd);
  fd = -1;
}

int statfsScaled(const struct statvfs& host, t_statfs* out) {
  statfs_unix2udro(host, out);
  return 1;
}

// A memory file system reports no blocks; the host's memory stands in.
int memoryStatfs(struct statvfs& host) {
  struct sysinfo si;
  if (::sysinfo(&si) != 0) return unix_to_orva_return(-1);
  unsigned long long total = static_cast<unsigned long long>(si.totalram) * si.mem_unit;
  unsigned long long free = static_cast<unsigned long long>(si.freeram) * si.mem_unit;
  unsigned long long bsize = host.f_frsize ? host.f_frsize : host.f_bsize;
  if (bsize == 0) bsize = 4096;
  host.f_frsize = bsize;
  host.f_blocks = total / bsize;
  host.f_bfree = host.f_bavail = free / bsize;
  host.f_files = total / MEM_BYTES_PER_FILE;
  host.f_ffree = host.f_favail = free / MEM_BYTES_PER_FILE;
  return 0;
}

}  // namespace

int fsNoSys(t_args*) { return FS_EINVAL; }

int fsExit(t_args*) {
  closeReserved(fd_stdin);
  closeReserved(fd_stdout);
  return unix_to_orva_return(-1);
}

int fsReadUnlocked(t_args* args) {
  FProc* rec = fp;
  if (!rec || !rec->fp_rcvChar) return 0;
  fsUnlock(1);
  int n = rec->fp_rcvChar(args->buffer, rec->fp_rcv_timeout, args->nbytes, rec->fp_rcvPar);
  fsLock(1);
  fp = rec;
  return n;
}

int fsWriteUnlocked(t_args* args) {
  FProc* rec = fp;
  if (!rec || !rec->fp_sendChar) return args->nbytes;
  fsUnlock(1);
  int n = rec->fp_sendChar(args->buffer, args->nbytes, rec->fp_sendPar);
  fsLock(1);
  fp = rec;
  return n;
}

namespace {

// The calls answer the host's -1 unchanged; the reason is kept for whoever
// reports it (fsLastIoError).
int noteIoError(ssize_t n) {
  if (n < 0) fsNoteIoError(-errno);
  return static_cast<int>(n);
}

// A write refused before the host was asked (a linked copy that could not be
// given a file of its own) keeps its reason as a host failure does.
int noteRefusal(int code) {
  fsNoteIoError(code);
  return code;
}

}  // namespace

int fsRead(t_args* args) {
  if (args->fd == STDIN) return fsReadUnlocked(args);
  if (args->nbytes < 0) return FS_EINVAL;
  return noteIoError(::read(args->fd, args->buffer, static_cast<std::size_t>(args->nbytes)));
}

int fsWrite(t_args* args) {
  if (args->fd == STDOUT) return fsWriteUnlocked(args);
  if (args->nbytes < 0) return FS_EINVAL;
  if (int rc = fsBreakLinkForWrite(args->fd)) return noteRefusal(rc);
  fsNoteWriteTo(args->fd);
  return noteIoError(::write(args->fd, args->buffer, static_cast<std::size_t>(args->nbytes)));
}

int fsHostFdReserved(int fd) {
  while (fd >= 0 && (fd == STDIN || fd == STDOUT)) {
    (fd == STDIN ? fd_stdin : fd_stdout) = fd;
    fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -errno;
  }
  return fd;
}

namespace {

// Drops a descriptor an open handed out, for a refusal.
int dropOpened(int fd, int rc) {
  ::close(fd);
  fsHostFdRemove(fd);
  return rc;
}

// The kind is checked on the descriptor itself, which the open got without
// waiting for the other end of a FIFO; a regular file then blocks as usual.
int acceptRegular(int fd) {
  if (fd < 0) return fsKindRefusal(fd, false);
  const int rc = fsAcceptOpenedKind(fd, false);
  return rc == 0 ? fd : dropOpened(fd, rc);
}

bool writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0; }

// A read, by the path as the task spells it.
int openForReading(const char* path, int flags, FsLast last) {
  return withNodeAt(path, [flags](const FsAt& at) {
    int fd;
    do {
      fd = fsAtOpenReading(at, flags);
    } while (fd == -EINTR);
    if (fd < 0) return unix_errno_to_orva(-fd);
    fd = fsHostFdReserved(fd);
    if (fd < 0) return unix_errno_to_orva(-fd);
    fsHostFdAdd(fd, at.dir, at.dir != nullptr ? at.name : at.path());
    return fd;
  }, last);
}

// A write, through the gate: the name resolved to its directory and final
// name, and opened there never through a link. A truncating open gives a
// linked copy of the work tree a file of its own first.
int openForWriting(const char* path, int flags, mode_t mode, FsLinks links) {
  FsTarget target;
  if (int rc = fsNodeTarget(path, links, target)) return rc;
  // A directory's spelling names no file to write.
  if (target.endsInSlash) return unix_errno_to_orva(EISDIR);
  if ((flags & O_TRUNC) != 0) {
    if (int broken = fsBreakLinkForTruncate(target)) return broken;
  }
  int fd = target.dir->openFile(target.name, flags, mode);
  if (fd < 0) return fd == -EINTR ? FS_EINTR : unix_errno_to_orva(-fd);
  fd = fsHostFdReserved(fd);
  if (fd < 0) return unix_errno_to_orva(-fd);
  fsHostFdAdd(fd, target.dir, target.name);
  return fd;
}

}  // namespace

int fsOpen(t_args* args) {
  const bool noFollow = (args->options & FS_O_NOFOLLOW) != 0;
  const int flags = orva_to_unix_open_flags(args->options) & ~O_NOFOLLOW;
  const mode_t mode = args->mode & FILE_MODE_MASK;
  const bool regular = (args->options & FS_O_REGULAR) != 0;
  int fd = writes(flags) ? openForWriting(args->path, flags, mode, noFollow ? FsLinks::refuse : FsLinks::follow)
                         : openForReading(args->path, flags | (noFollow ? O_NOFOLLOW : 0),
                                          noFollow ? FsLast::noFollow : FsLast::follow);
  // The gate's refusal of a final link: one refused as the host refuses it,
  // one that names nothing as naming no file (made there, it would be made elsewhere).
  if (fd == FS_ENOTREG && noFollow) fd = FS_ELOOP;
  if (regular) return acceptRegular(fd);
  return fd == FS_ENOTREG ? FS_ENOENT : fd;
}

int fsCreate(t_args* args) {
  const int fd = openForWriting(args->path, O_WRONLY | O_CREAT | O_TRUNC, args->mode & FILE_MODE_MASK, FsLinks::follow);
  // A final link that names nothing names no file to make.
  return fd == FS_ENOTREG ? FS_ENOENT : fd;
}


int fsClose(t_args* args) {
  int fd = args->fd;
  int r = unix_to_orva_return(::close(fd));
  if (r == 1) {
    fsHostFdRemove(fd);
    if (fd == fd_stdin) fd_stdin = -1;
    if (fd == fd_stdout) fd_stdout = -1;
  }
  return r;
}

int fslink(t_args* args) {
  return withNodeTarget(args->path, FsLinks::keep, [args](const FsTarget& from) {
    return withNodeTarget(args->buffer, FsLinks::keep, [&from](const FsTarget& to) {
      if (const int refused = fsSecondNameRefused(from, to)) return refused;
      const int rc = from.dir->link(from.name, *to.dir, to.name);
      if (rc == 0) fsNoteLink(from.file);
      return fsNodeResult(rc);
    });
  });
}

int fsUnlink(t_args* args) {
  return withNodeTarget(args->path, FsLinks::keep,
                    [](const FsTarget& target) { return fsNodeResult(target.dir->remove(target.name)); });
}

namespace {

// A stat by name in the node's record, a final link followed or not.
int statByName(t_args* args, FsLast last) {
  if (!args->statBuf) return FS_EINVAL;
  return withNodeAt(args->path, [args, last](const FsAt& at) {
    struct stat st;
    if (const int rc = fsAtStat(at, last == FsLast::follow, st)) return unix_errno_to_orva(-rc);
    return unix_to_orva_return(unix_to_orva_stat(st, args->statBuf));
  }, last);
}

}  // namespace

int fsStat(t_args* args) { return statByName(args, FsLast::follow); }

int fsLstatHandler(t_args* args) { return statByName(args, FsLast::noFollow); }

int fsFstat(t_args* args) {
  if (!args->statBuf) return FS_EINVAL;
  return unix_to_orva_return(unix_to_orva_fstat(args->fd, args->statBuf));
}

// Answers the position itself, or minus the host error number.
int fsLseek(t_args* args) {
  off_t r = ::lseek(args->fd, args->offset, args->reference);
  if (r < 0) return -errno;
  if (r > INT32_MAX) return FS_EFBIG;
  return static_cast<int>(r);
}

int fsMkDir(t_args* args) {
  FsTarget target;
  const int rc = fsNodeTarget(args->path, FsLinks::keep, target);
  // A link spelt as a directory's is what stands at the name: it is taken, as the host answers.
  if (rc == FS_ENOTDIR && target.kind == FsKind::symlink) return FS_EEXIST;
  return rc != 0 ? rc : fsNodeResult(target.dir->makeDir(target.name, args->mode));
}

int fsRmDir(t_args* args) {
  return withNodeTarget(args->path, FsLinks::keep,
                    [](const FsTarget& target) { return fsNodeResult(target.dir->removeDir(target.name)); });
}

int fsStatfs(t_args* args) {
  if (!args->statfsBuf) return FS_EINVAL;
  return withNodeAt(args->path, [args](const FsAt& at) {
    struct statvfs host;
    if (const int rc = fsAtStatvfs(at, host)) return unix_errno_to_orva(-rc);
    if (host.f_blocks == 0) {
      int rc = memoryStatfs(host);
      if (rc) return rc;
    }
    return statfsScaled(host, args->statfsBuf);
  });
}

int fsFstatfs(t_args* args) {
  if (!args->statfsBuf) return FS_EINVAL;
  struct statvfs host;
  if (::fstatvfs(args->fd, &host) != 0) return unix_to_orva_return(-1);
  return statfsScaled(host, args->statfsBuf);
}

int fsProcessCbks(t_args* args) {
  t_fsProcessCbks* c = args->processCbks;
  if (!c) return FS_EINVAL;
  std::swap(fp->fp_rcvChar, c->fsRcvChar);
  std::swap(fp->fp_sendChar, c->fsSendChar);
  std::swap(fp->fp_rcvPar, c->fsRcvPar);
  std::swap(fp->fp_sendPar, c->fsSendPar);
  fp->fp_waitSendEnd = c->fsWaitSendEnd;
  c->fsWaitSendEnd = nullptr;
  return 1;
}

int fsIoctl(t_args* args) {
  switch (args->request) {
    case FS_IOCTL_RCV_TIMEOUT:
      if (args->fd != STDIN) return FS_EBADF;
      if (!args->ioctl) return FS_EINVAL;
      fp->fp_rcv_timeout = args->ioctl->timeout;
      return 1;
    case FS_IOCTL_WAIT_SEND_END:
      if (args->fd != STDOUT) return FS_EBADF;
      if (fp->fp_waitSendEnd) fp->fp_waitSendEnd();
      return 1;
    default:
      return FS_EINVAL;
  }
}

// Operations of the node's flash file system that mean nothing on host files.
int fsMount(t_args*) { return 1; }
int fsUmount(t_args*) { return 1; }
int fsSync(t_args*) { return 1; }
int fsChRoot(t_args*) { return -1; }
int fsExist(t_args*) { return 1; }
int fsCheck(t_args*) { return 1; }
int fsGarbageCollection(t_args*) { return 1; }
int fsFormat(t_args*) { return 1; }
int fsProtect(t_args*) { return 1; }
int fsReset(t_args*) { return 1; }
int fsVer(t_args*) { return 1; }
