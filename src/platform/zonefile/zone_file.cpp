#include "platform/zonefile/zone_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/common/file_id.h"
#include "platform/common/heap_marks.h"

namespace {

// What this process holds. The file is known by its directory, its name in it
// and its identity, so that removing it can never hit another file that took
// the name, wherever the process's working directory has gone since.
struct Backing {
  int fd;
  int dirFd;
  char* name;  // host heap: outlives every allocator of the node
  pid_t owner;
  FsFileId file;
  unsigned char* base;
  std::size_t length;
};

// Plain data: nothing of it is destroyed at exit before the exit hook reads it.
Backing backing_g = {-1, -1, nullptr, 0, {}, nullptr, 0};
bool exitHookSet_g = false;

constexpr unsigned fileMode = 0600;
// Another run's liveness probe holds the lock of a file it judges for a
// moment: a start tries this often before it counts the file as held.
constexpr int lockTries = 50;
constexpr long pauseNanoseconds = 2000000;
constexpr int openFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

void closeDescriptor(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Tried once more, as a host that failed one call may answer the next: 0,
// or the host's error number.
int removeName(int dirFd, const char* name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (unlinkat(dirFd, name, 0) == 0) return 0;
  }
  return errno;
}

// No caller is left at exit: a program that must tell of a file that stays
// removes it itself first (the migrator's clean-up); one left is a dead run's
// leftover, which the next run in the directory takes over.
void removeAtExit() { static_cast<void>(zone_file_remove()); }

void releaseBacking() {
  Backing& b = backing_g;
  if (b.base != nullptr) {
    // The allocators in the zone marked parts of it: a later mapping at the
    // same addresses starts clean.
    HEAP_MARK_USABLE(b.base, b.length);
    munmap(b.base, b.length);
  }
  b.base = nullptr;
  b.length = 0;
  closeDescriptor(b.fd);
  zone_file_remove();
}

// The directory part of path ("." for none) opened for the *at calls; name
// receives the last part.
int openDirectoryOf(const char* path, const char** name) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    *name = path;
    return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  *name = slash + 1;
  std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  char* dir = strndup(path, length);
  if (dir == nullptr) return -1;
  int fd = open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::free(dir);
  return fd;
}

void pauseBriefly() {
  const struct timespec pause = {0, pauseNanoseconds};
  nanosleep(&pause, nullptr);
}

// 0, or the host's error number (EWOULDBLOCK while a live run holds it).
int lockFile(int fd) {
  for (int tries = 1;; ++tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK || tries == lockTries) return errno;
    zone_file_lock_pause();
  }
}

// A regular file that no other run holds, locked and emptied. The lock comes
// before the truncation: a live run's file is never touched.
int takeFile(int dirFd, const char* name, int& fd, struct stat& st) {
  fd = openat(dirFd, name, openFlags, fileMode);
  if (fd < 0) return errno;
  if (fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EEXIST;
  if (int error = lockFile(fd)) return error;
  if (st.st_size != 0 && ftruncate(fd, 0) != 0) return errno;
  return 0;
}

// The file, known to backing_g from the moment it is this run's: 0 or the
// host's error number.
int createFile(const char* file_name) {
  Backing& b = backing_g;
  const char* name = nullptr;
  b.dirFd = openDirectoryOf(file_name, &name);
  if (b.dirFd < 0) return errno;
  struct stat st;
  int error = takeFile(b.dirFd, name, b.fd, st);
  if (error == 0 && (b.name = strdup(name)) == nullptr) error = ENOMEM;
  if (error != 0) {
    closeDescriptor(b.fd);
    closeDescriptor(b.dirFd);
    return error;
  }
  b.owner = getpid();
  b.file = fsFileIdOf(st);
  if (!exitHookSet_g) exitHookSet_g = std::atexit(removeAtExit) == 0;
  return 0;
}

int mapFile(std::size_t length) {
  Backing& b = backing_g;
  int error = posix_fallocate(b.fd, 0, static_cast<off_t>(length + 1));
  if (error != 0) return error;
  void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, b.fd, 0);
  if (base == MAP_FAILED) return errno;
  // The zone is read and written at scattered places: reading ahead would lay
  // out the file's pages around every one of them. Advice only: a host that
  // refuses it reads ahead as before.
  static_cast<void>(madvise(base, length, MADV_RANDOM));
  b.base = static_cast<unsigned char*>(base);
  b.length = length;
  return 0;
}

}  // namespace

void (*zone_file_lock_pause)() = pauseBriefly;

int zone_file_map(const char* file_name, std::size_t length, unsigned char** base) {
  releaseBacking();
  if (file_name == nullptr) return EINVAL;
  if (int error = createFile(file_name)) return error;
  if (int error = mapFile(length)) {
    closeDescriptor(backing_g.fd);
    zone_file_remove();
    return error;
  }
  *base = backing_g.base;
  return 0;
}

int zone_file_remove() {
  Backing& b = backing_g;
  if (b.name == nullptr) return 0;
  // A child of the process that made the file (a fork) leaves it to its maker.
  // A look the host refuses is no proof that the file went: the caller hears of it.
  struct stat st;
  int error = 0;
  if (b.owner == getpid()) {
    if (fstatat(b.dirFd, b.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) error = errno;
    } else if (fsFileIdOf(st) == b.file) {
      error = removeName(b.dirFd, b.name);
    }
  }
  std::free(b.name);
  b.name = nullptr;
  closeDescriptor(b.dirFd);
  return error;
}

void zone_file_keep() {
  Backing& b = backing_g;
  std::free(b.name);
  b.name = nullptr;
  closeDescriptor(b.dirFd);
}

std::string zone_file_directory(const char* file_name) {
  const char* slash = file_name != nullptr ? std::strrchr(file_name, '/') : nullptr;
  if (slash != nullptr) return std::string(file_name, slash == file_name ? 1 : slash - file_name);
  if (char* cwd = getcwd(nullptr, 0)) {
    std::string text = cwd;
    std::free(cwd);
    return text;
  }
  // A removed working directory has no name any more, but the kernel still
  // tells the one it had ("/x/y (deleted)").
  std::string link(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/cwd", &link[0], link.size());
    if (n <= 0) return "the working directory";
    if (static_cast<std::size_t>(n) < link.size()) {
      link.resize(static_cast<std::size_t>(n));
      return link;
    }
    link.resize(2 * link.size());
  }
}

int zone_file_is_left(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // Gone since it was listed, a link, a socket: no zone file of a run.
  if (fd < 0) return errno == ENOENT || errno == ELOOP || errno == ENXIO ? 0 : -errno;
  struct stat st;
  int left = fstat(fd, &st) != 0 ? -errno : S_ISREG(st.st_mode) ? 1 : 0;
  if (left == 1 && flock(fd, LOCK_EX | LOCK_NB) != 0) left = errno == EWOULDBLOCK ? 0 : -errno;
  close(fd);
  return left;
}
