// The opcode handlers of the host back-end. Each runs under the file-system
// lock with fp set to the calling task's record.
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

#include "platform/common/run_key.h"
#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_beneath.h"
#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fs_safetree.h"
#include "platform/fsapi/fs_unix.h"

int fd_stdin = -1;
int fd_stdout = -1;

namespace {

constexpr int FS_EINTR = -4;
constexpr int FS_EBADF = -9;
constexpr int FS_EINVAL = -22;
constexpr int FS_EFBIG = -27;
// No data file is ever executable, whatever mode a caller asks for.
constexpr mode_t FILE_MODE_MASK = 0666;
// Bytes per inode assumed when a memory file system's figures are estimated.
constexpr unsigned long long MEM_BYTES_PER_FILE = 128;

// A descriptor passes unchanged; an interrupted open is simply repeated.
int hostOpen(const char* full, int flags, mode_t mode) {
  int r;
  do {
    r = fsBeneathOpen(full, flags, mode);
    if (r < 0) r = unix_to_orva_return(-1);
  } while (r == FS_EINTR);
  return r;
}

// The numbers of STDIN and STDOUT must never name a file: when the host hands
// one out, it is kept open (reserved) and the file is opened again.
int openReserved(const char* full, int flags, mode_t mode) {
  int r = hostOpen(full, flags, mode);
  while (r >= 0 && (r == STDIN || r == STDOUT)) {
    (r == STDIN ? fd_stdin : fd_stdout) = r;
    r = hostOpen(full, flags, mode);
  }
  if (r >= 0) fsHostFdAdd(r, fsBeneathLasting(full));
  return r;
}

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

// The host's error of the last read or write that failed: the calls answer
// the host's -1 unchanged, the reason is kept for whoever reports it.
int lastIoError_g = 0;

int noteIoError(ssize_t n) {
  if (n < 0) lastIoError_g = errno;
  return static_cast<int>(n);
}

}  // namespace

int fsLastIoError() { return -lastIoError_g; }

void fsForgetIoError() { lastIoError_g = 0; }

int fsRead(t_args* args) {
  if (args->fd == STDIN) return fsReadUnlocked(args);
  if (args->nbytes < 0) return FS_EINVAL;
  return noteIoError(::read(args->fd, args->buffer, static_cast<std::size_t>(args->nbytes)));
}

int fsWrite(t_args* args) {
  if (args->fd == STDOUT) return fsWriteUnlocked(args);
  if (args->nbytes < 0) return FS_EINVAL;
  if (int rc = fsBreakLinkForWrite(args->fd)) return rc;
  fsNoteWriteTo(args->fd);
  return noteIoError(::write(args->fd, args->buffer, static_cast<std::size_t>(args->nbytes)));
}

// A truncating open gives a linked file a file of its own first.
int openChanging(const char* full, int flags, mode_t mode) {
  if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY) {
    if (int rc = fsBreakLinkForTruncate(full)) return rc;
    fsNoteChange();  // the kept bytes of the file went above
  }
  return openReserved(full, flags, mode);
}

namespace {

// Drops a descriptor openReserved handed out, for a refusal.
int dropOpened(int fd, int rc) {
  ::close(fd);
  fsHostFdRemove(fd);
  return rc;
}

// The kind is checked on the descriptor itself, which the open got without
// waiting for the other end of a FIFO; a regular file then blocks as usual.
int openRegularAt(const char* full, int flags, mode_t mode) {
  const int fd = openChanging(full, flags | O_NONBLOCK, mode);
  if (fd < 0) return fsKindRefusal(fd, false);
  const int rc = fsAcceptOpenedKind(fd, false);
  return rc == 0 ? fd : dropOpened(fd, rc);
}

}  // namespace

int fsOpen(t_args* args) {
  const FsLast last = (args->options & FS_O_NOFOLLOW) != 0 ? FsLast::noFollow : FsLast::follow;
  return withFullPath(args->path, [args](const char* full) {
    const int flags = orva_to_unix_open_flags(args->options);
    const mode_t mode = args->mode & FILE_MODE_MASK;
    if ((args->options & FS_O_REGULAR) != 0) return openRegularAt(full, flags, mode);
    const int r = openChanging(full, flags, mode);
    return (args->options & FS_O_OUTPUT) != 0 ? fsOutputOpened(r, args->options) : r;
  }, last);
}

int fsCreate(t_args* args) {
  return withFullPath(args->path, [args](const char* full) {
    return openChanging(full, O_WRONLY | O_CREAT | O_TRUNC, args->mode & FILE_MODE_MASK);
  });
}

namespace {

constexpr unsigned REPLACE_NO_FOLLOW = 1;
constexpr std::size_t TEMP_SUFFIX_LENGTH = 6;  // FsReplacement's unique suffix

// The run key in the name of a replacement's temporary begun here, ".tmp_"
// NAME "_" KEY "_" SUFFIX (KEY itself "%lx_%lx"), or "" for any other name.
std::string temporaryKey(const std::string& name) {
  const std::string prefix = ".tmp_";
  if (name.compare(0, prefix.size(), prefix) != 0) return "";
  std::size_t bars[3];
  std::size_t at = name.size();
  for (std::size_t& bar : bars) {
    bar = at == 0 ? std::string::npos : name.rfind('_', at - 1);
    if (bar == std::string::npos || bar <= prefix.size()) return "";
    at = bar;
  }
  return name.substr(bars[2] + 1, bars[0] - bars[2] - 1);
}

// The name of a replacement's temporary up to its suffix: the replaced
// file's name cut to leave room for the rest within a name's limit.
std::string temporaryPrefix(const std::string& name) {
  const std::string key = "_" + run_key() + "_";
  const std::size_t room = NAME_MAX - std::string(".tmp_").size() - key.size() - TEMP_SUFFIX_LENGTH;
  return ".tmp_" + name.substr(0, room) + key;
}

// Removes from dir the temporaries of replacements whose run no longer runs
// (a shell killed in a transfer): regular files only, never one of a run of
// this host that still runs, nor of another host, nor one that holds an old
// file a failed commit step kept (FsSafeTree::keptByCommit), as keldo's own
// sweep leaves it.
void sweepDeadTemporaries(const std::string& dir) {
  const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* listing = ::fdopendir(dirFd);
  if (!listing) {
    ::close(dirFd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string key = temporaryKey(entry->d_name);
    struct stat st;
    if (key.empty() || !run_key_is_dead(key)) continue;
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (FsSafeTree::keptByCommit((dir.empty() ? "./" : dir) + entry->d_name)) continue;
    fsNoteChange();
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(listing);
}

// The replacements begun through the file API, by their descriptor. Never
// destroyed: the process's end may come while one is open.
std::map<int, std::unique_ptr<FsReplacement>>& replacements() {
  static auto* const all = new std::map<int, std::unique_ptr<FsReplacement>>();
  return *all;
}

// The path is pinned at the file a final link names: a link there now was
// swapped in since, and is refused rather than followed out of the root.
// args->options: REPLACE_NO_FOLLOW refuses any final link; args->mode: the
// permission bits of a file made new. The temporary carries the run key, so
// that one a shell left when it was killed is known as a dead run's.
int replaceBeginHandler(t_args* args) {
  const bool noFollow = (args->options & REPLACE_NO_FOLLOW) != 0;
  return withFullPath(args->path, [args, noFollow](const char* full) {
    const bool follow = !noFollow && fsBeneathLasting(full) == full;
    auto replacement = std::make_unique<FsReplacement>();
    const int fd = replacement->begin(full, temporaryPrefix(fsHostBaseOf(full)), follow);
    if (fd < 0) return fd == FS_ENOTREG ? fd : unix_errno_to_orva(-fd);
    // A file made new takes the mode asked for under the umask; one replaced keeps its own.
    if (!replacement->replaces()) ::fchmod(fd, args->mode & fsHostNewFileMode());
    sweepDeadTemporaries(FsSafeTree::dirPart(replacement->tempPath()));
    const bool pinned = fsBeneathLasting(full) != full;
    // Recorded by the root's path, which stays true after the call.
    const std::string lasting = FsSafeTree::dirPart(fsBeneathLasting(full)) + replacement->tempName();
    fsHostFdAdd(fd, (pinned ? lasting : replacement->tempPath()).c_str());
    replacements()[fd] = std::move(replacement);
    return fd;
  }, noFollow ? FsLast::noFollow : FsLast::follow);
}

// args->options: 1 commits, 0 abandons. args->buffer receives (args->nbytes
// at most) the name a failed commit kept the old file under, or "".
int replaceEndHandler(t_args* args) {
  const auto it = replacements().find(args->fd);
  if (it == replacements().end()) return FS_EBADF;
  fsHostFdRemove(args->fd);
  int rc = 0;
  if (args->options != 0) rc = it->second->commit(FsReplaceSync::durable);
  const std::string& kept = it->second->keptName();
  std::snprintf(args->buffer, static_cast<std::size_t>(args->nbytes), "%s", kept.c_str());
  replacements().erase(it);
  return rc == 0 ? FS_OK : unix_errno_to_orva(-rc);
}

int endReplacement(int fd, unsigned commit, std::string* keptName = nullptr) {
  char kept[NAME_MAX + 1] = "";
  t_args args{};
  args.fd = fd;
  args.options = commit;
  args.buffer = kept;
  args.nbytes = sizeof kept;
  fsRunLocked(replaceEndHandler, &args, false);
  if (keptName != nullptr) *keptName = kept;
  return args.rc;
}

int sameFileHandler(t_args* args) {
  struct stat opened;
  if (::fstat(args->fd, &opened) != 0) return 0;
  return withFullPath(args->path, [&opened](const char* full) {
    struct stat named;
    return ::stat(full, &named) == 0 && fsFileIdOf(named) == fsFileIdOf(opened) ? 1 : 0;
  });
}

// Names move by one rename, neither final link followed, as a link and an
// unlink would move them.
int renameNameHandler(t_args* args) {
  fsNoteChange();
  return fsLinkPaths(args, ::rename);
}

int withinHandler(t_args* args) {
  struct stat outer;
  const int rc = withFullPath(args->buffer, [&outer](const char* full) { return ::stat(full, &outer) == 0 ? 0 : -1; });
  if (rc != 0) return 0;
  return withFullPath(args->path, [&outer](const char* full) {
    return fsHostClimbsTo(fsBeneathOpen(full, O_PATH | O_DIRECTORY | O_CLOEXEC, 0), fsFileIdOf(outer)) ? 1 : 0;
  });
}

int leavesRootHandler(t_args* args) { return fsPathLeavesRoot(args->path) ? 1 : 0; }

// Runs a handler on one or two node paths; its result.
int runOnPaths(t_fsHandler handler, const char* path, const char* second = nullptr) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.buffer = const_cast<char*>(second);
  fsRunLocked(handler, &args, false);
  return args.rc;
}

}  // namespace

int fsRenameName(const char* from, const char* to) { return runOnPaths(renameNameHandler, from, to); }

bool fsLiesWithin(const char* inner, const char* outer) { return runOnPaths(withinHandler, inner, outer) == 1; }

bool fsLeadsOutOfRoot(const char* path) { return runOnPaths(leavesRootHandler, path) == 1; }

int fsOpenRegular(const char* path, unsigned options, bool followLast) {
  return FSopen(path, options | FS_O_REGULAR | (followLast ? 0 : FS_O_NOFOLLOW), 0666);
}

int fsReplaceBegin(const char* target) { return fsReplaceBeginAs(target, 0666, true); }

int fsReplaceBeginAs(const char* target, unsigned mode, bool followLast) {
  t_args args{};
  args.path = const_cast<char*>(target);
  args.mode = mode;
  args.options = followLast ? 0 : REPLACE_NO_FOLLOW;
  fsRunLocked(replaceBeginHandler, &args, false);
  return args.rc;
}

int fsReplaceCommit(int fd, std::string* keptName) { return endReplacement(fd, 1, keptName); }

void fsReplaceAbandon(int fd) { endReplacement(fd, 0); }

bool fsNamesOpenFile(const char* path, int fd) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.fd = fd;
  fsRunLocked(sameFileHandler, &args, false);
  return args.rc == 1;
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

int fslink(t_args* args) { return fsLinkPaths(args, ::link); }

int fsUnlink(t_args* args) {
  fsNoteChange();
  return withFullPath(
      args->path, [](const char* full) { return unix_to_orva_return(::unlink(full)); }, FsLast::noFollow);
}

int fsStat(t_args* args) {
  if (!args->statBuf) return FS_EINVAL;
  return withFullPath(args->path, [args](const char* full) {
    return unix_to_orva_return(unix_to_orva_stat(full, args->statBuf));
  });
}

int fsLstatHandler(t_args* args) {
  if (!args->statBuf) return FS_EINVAL;
  return withFullPath(args->path, [args](const char* full) {
    return unix_to_orva_return(unix_to_orva_lstat(full, args->statBuf));
  }, FsLast::noFollow);
}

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
  return withFullPath(args->path, [args](const char* full) {
    return unix_to_orva_return(::mkdir(full, static_cast<mode_t>(args->mode)));
  }, FsLast::noFollow);
}

int fsRmDir(t_args* args) {
  return withFullPath(
      args->path, [](const char* full) { return unix_to_orva_return(::rmdir(full)); }, FsLast::noFollow);
}

int fsStatfs(t_args* args) {
  if (!args->statfsBuf) return FS_EINVAL;
  return withFullPath(args->path, [args](const char* full) {
    struct statvfs host;
    if (::statvfs(full, &host) != 0) return unix_to_orva_return(-1);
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
