#include "platform/fshost/fs_streamfd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fshost/fs_handlers.h"
#include "platform/fshost/fs_links.h"

namespace {

// The target moves on to the file a descriptor has open at its name.
void takeOpened(FsTarget& target, int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  target.file = fsFileIdOf(st);
  target.kind = S_ISCHR(st.st_mode) ? FsKind::charDevice : FsKind::regular;
  target.mode = st.st_mode & 07777;
  target.owner = st.st_uid;
  target.group = st.st_gid;
  target.names = st.st_nlink;
}

}  // namespace

int fsAdoptAppending(FsTarget& target, int fd) {
  takeOpened(target, fd);
  const int flags = ::fcntl(fd, F_GETFL);
  // A stream that cannot append would write over another writer's lines.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_APPEND) != 0) {
    const int rc = -errno;
    ::close(fd);
    return rc;
  }
  fd = fsHostFdReserved(fd);
  if (fd < 0) return fd;
  fsHostFdAdd(fd, target.dir, target.name);
  return fd;
}

std::FILE* fsStdioAppending(int fd, int* error) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  std::FILE* stream = own >= 0 ? ::fdopen(own, "a") : nullptr;
  const int rc = stream != nullptr ? 0 : -errno;
  if (stream == nullptr && own >= 0) ::close(own);
  if (error != nullptr) *error = rc;
  return stream;
}
