/*
 * Opens, checks and removes the files the tool writes. fsOpenOutput and fsOpenOutputStream turn
 * the fsOut* bits into open flags with nodeOptions; a refused open is mapped to FS_ENOTREG by
 * fsKindRefusal, and an opened descriptor is checked by fsAcceptOpenedKind, which also clears
 * O_NONBLOCK. fsOutputFile records the opened file's identity, and fsRemoveOutput later unlinks
 * the path under the back-end lock only while it still resolves to that identity. fsPathKind and
 * fsRemoveOutput pass their inputs through t_args and get the handler's answer back in args.rc.
 */
#include "platform/fsapi/fs_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fs_target.h"
#include "platform/fsapi/fs_unix.h"

namespace {

constexpr int seekEnd = 2;

FsKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FsKind::regular;
  if (S_ISCHR(mode)) return FsKind::charDevice;
  if (S_ISLNK(mode)) return FsKind::symlink;
  return FsKind::other;
}

// The kind travels back as args->rc; a path that stats to nothing answers missing, and with
// noFollow lstat makes a final link answer symlink.
int kindHandler(t_args* args) {
  const bool noFollow = (args->options & FS_O_NOFOLLOW) != 0;
  return withFullPath(
      args->path,
      [noFollow](const char* full) {
        struct stat st;
        if ((noFollow ? ::lstat(full, &st) : ::stat(full, &st)) != 0) return static_cast<int>(FsKind::missing);
        return static_cast<int>(kindOf(st.st_mode));
      },
      noFollow ? FsLast::noFollow : FsLast::follow);
}

// FSwrite counts in int.
constexpr unsigned long writePiece = 1UL << 30;

// The file behind the path, links followed, removed while it is the one
// args->buffer's FsOutputFile names: 1, else 0.
int removeOutputHandler(t_args* args) {
  const FsOutputFile& file = *reinterpret_cast<const FsOutputFile*>(args->buffer);
  return withFullPath(args->path, [&file](const char* full) {
    FsTarget target;
    if (fsResolveTarget(full, FsLinks::follow, target) != 0 || target.kind != FsTargetKind::regular ||
        target.file != file.id)
      return 0;
    fsNoteChange();
    // Unlinks the resolved target's path, not file.path, so a followed link stays and the file it
    // led to goes.
    return ::unlink(target.path().c_str()) == 0 ? 1 : 0;
  });
}

unsigned nodeOptions(unsigned how) {
  // fsOutAppend adds no flag: appending then rests on the single seek to the end in fsOpenOutput.
  return FS_O_WRONLY | FS_O_OUTPUT | ((how & fsOutTruncate) != 0 ? FS_O_TRUNC : 0) |
         ((how & fsOutNoFollow) != 0 ? FS_O_NOFOLLOW : 0) | ((how & fsOutEveryWriteAtEnd) != 0 ? FS_O_APPEND : 0);
}

}  // namespace

// A FIFO without a reader and a socket answer ENXIO to a non-blocking open
// for writing, a directory EISDIR, a final link under O_NOFOLLOW ELOOP.
int fsKindRefusal(int code, bool noFollow) {
  if (code == -ENXIO || code == -EISDIR || (noFollow && code == -ELOOP)) return FS_ENOTREG;
  return code;
}

int fsAcceptOpenedKind(int fd, bool charDevice) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -errno;
  const FsKind kind = kindOf(st.st_mode);
  // A character device passes only when charDevice is set.
  if (kind != FsKind::regular && !(charDevice && kind == FsKind::charDevice)) return FS_ENOTREG;
  const int flags = ::fcntl(fd, F_GETFL);
  // Cleared so that later writes block normally once the open has not blocked.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return -errno;
  return 0;
}

FsKind fsPathKind(const char* path, bool noFollow) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.options = noFollow ? FS_O_NOFOLLOW : 0;
  fsRunLocked(kindHandler, &args, false);
  // A negative rc (a path error from withFullPath) reads as missing.
  return args.rc < 0 ? FsKind::missing : static_cast<FsKind>(args.rc);
}

int fsOutputOpened(int result, unsigned options) {
  if (result < 0) return fsKindRefusal(result, (options & FS_O_NOFOLLOW) != 0);
  // A refused kind is dropped from the back-end's descriptor records before it is closed.
  if (int rc = fsAcceptOpenedKind(result, true)) {
    fsHostFdRemove(result);
    ::close(result);
    return rc;
  }
  return result;
}

int fsWriteAll(int fd, const char* bytes, unsigned long size) {
  for (unsigned long done = 0; done < size;) {
    // Pieces of at most 2^30 bytes fit FSwrite's int count: 3 GiB goes as three pieces of 1 GiB.
    const unsigned long piece = size - done < writePiece ? size - done : writePiece;
    // Cleared first so a host error read after the call belongs to this write.
    fsForgetIoError();
    const int n = FSwrite(fd, bytes + done, static_cast<int>(piece));
    if (n > 0) {
      done += static_cast<unsigned long>(n);
      continue;
    }
    // No host error after the call: the file API refused before writing.
    const int host = fsLastIoError();
    if (n < 0 && host == -EINTR) continue;
    if (n < 0 && host != 0) return host;
    // n of 0, or -1 with no host error, answers -EIO; any n below -1 is the file API's own
    // refusal, passed on.
    return n < -1 ? n : -EIO;
  }
  return 0;
}

FsOutputFile fsOutputFile(int fd, const char* path) {
  FsOutputFile file;
  file.path = path != nullptr ? path : "";
  struct stat st;
  // On a failed fstat regular stays false, so fsRemoveOutput never removes this file.
  if (::fstat(fd, &st) != 0) return file;
  file.id = fsFileIdOf(st);
  file.regular = S_ISREG(st.st_mode);
  return file;
}

bool fsRemoveOutput(const FsOutputFile& file) {
  if (!file.regular) return false;
  t_args args{};
  args.path = const_cast<char*>(file.path.c_str());
  args.buffer = reinterpret_cast<char*>(const_cast<FsOutputFile*>(&file));
  fsRunLocked(removeOutputHandler, &args, false);
  return args.rc == 1;
}

int fsOpenOutput(const char* path, unsigned how, unsigned mode) {
  const int fd = FSopen(path, nodeOptions(how), mode);
  // Without truncation the descriptor starts at the end; later writes move on from there unless
  // fsOutEveryWriteAtEnd is set.
  if (fd >= 0 && (how & fsOutTruncate) == 0) FSlseek(fd, 0, seekEnd);
  return fd;
}

std::FILE* fsOpenOutputStream(const char* path, unsigned how, int* error) {
  const int flags = orva_to_unix_open_flags(nodeOptions(how));
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  int rc = fd < 0 ? fsKindRefusal(-errno, (how & fsOutNoFollow) != 0) : fsAcceptOpenedKind(fd, true);
  // Appending either way: other writers may write the same file through descriptors of their own.
  std::FILE* stream = rc == 0 ? ::fdopen(fd, "a") : nullptr;
  if (stream == nullptr && rc == 0) rc = -errno;
  // On success the stream owns fd; otherwise the descriptor is closed here.
  if (stream == nullptr && fd >= 0) ::close(fd);
  if (error != nullptr) *error = rc;
  return stream;
}
