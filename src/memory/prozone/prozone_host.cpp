#include "memory/prozone/prozone_host.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/config_words.h"

namespace {

// What this process made. The file is known by its directory, its name in it
// and its identity, so that removing it can never hit another file that took
// the name, wherever the process's working directory has gone since.
struct Backing {
  int fd;
  int dirFd;
  char* name;  // host heap: outlives every allocator of the node
  pid_t owner;
  dev_t device;
  ino_t inode;
  unsigned char* base;
  std::size_t length;
};

// Plain data: nothing of it is destroyed at exit before the exit hook reads it.
Backing backing_g = {-1, -1, nullptr, 0, 0, 0, nullptr, 0};
bool exitHookSet_g = false;

constexpr int cannotCreateStatus = -1;

// The directory the file was to be made in, for the operator: the path's own
// directory part, else the working directory's name, if it still has one.
void printDirectory(const char* file_name) {
  const char* slash = file_name != nullptr ? std::strrchr(file_name, '/') : nullptr;
  if (slash != nullptr) {
    std::fprintf(stderr, "%.*s", static_cast<int>(slash == file_name ? 1 : slash - file_name), file_name);
    return;
  }
  char* cwd = getcwd(nullptr, 0);
  if (cwd != nullptr) {
    std::fputs(cwd, stderr);
    std::free(cwd);
    return;
  }
  // A removed working directory has no name any more, but the kernel still
  // tells the one it had ("/x/y (deleted)").
  std::string link(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/cwd", &link[0], link.size());
    if (n <= 0) link = "the working directory";
    if (n <= 0 || static_cast<std::size_t>(n) < link.size()) {
      if (n > 0) link.resize(static_cast<std::size_t>(n));
      break;
    }
    link.resize(2 * link.size());
  }
  std::fputs(link.c_str(), stderr);
}

// error is the host's error number.
[[noreturn]] void cannotCreate(const char* file_name, int error) {
  std::fputs("Cannot create a prozone\n", stderr);
  printDirectory(file_name);
  std::fprintf(stderr, ": %s\n", std::strerror(error));
  std::exit(cannotCreateStatus);
}

void closeDescriptor(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void removeAtExit() { prozone_remove_file(); }

void releaseBacking() {
  Backing& b = backing_g;
  if (b.base != nullptr) munmap(b.base, b.length);
  b.base = nullptr;
  b.length = 0;
  closeDescriptor(b.fd);
  prozone_remove_file();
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

// The new file, known to backing_g from the moment it exists; false when the
// name cannot be made.
bool createFile(const char* file_name) {
  Backing& b = backing_g;
  const char* name = nullptr;
  b.dirFd = openDirectoryOf(file_name, &name);
  if (b.dirFd < 0) return false;
  b.fd = openat(b.dirFd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st;
  if (b.fd < 0 || fstat(b.fd, &st) != 0 || (b.name = strdup(name)) == nullptr) {
    const int error = errno;
    closeDescriptor(b.fd);
    closeDescriptor(b.dirFd);
    errno = error;
    return false;
  }
  b.owner = getpid();
  b.device = st.st_dev;
  b.inode = st.st_ino;
  if (!exitHookSet_g) exitHookSet_g = std::atexit(removeAtExit) == 0;
  return true;
}

}  // namespace

void init_prozone_pointers(kword* table, kword* topCommon, std::uint32_t, std::uint32_t, const char* file_name) {
  releaseBacking();
  if (file_name == nullptr) cannotCreate(file_name, EINVAL);
  if (!createFile(file_name)) cannotCreate(file_name, errno);
  Backing& b = backing_g;
  const std::size_t mapped = _Prozone_Size;
  void* base = MAP_FAILED;
  int error = posix_fallocate(b.fd, 0, static_cast<off_t>(mapped + 1));
  if (error == 0) {
    base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, b.fd, 0);
    if (base == MAP_FAILED) error = errno;
  }
  if (base == MAP_FAILED) {
    closeDescriptor(b.fd);
    prozone_remove_file();
    cannotCreate(file_name, error);
  }
  b.base = static_cast<unsigned char*>(base);
  b.length = mapped;
  *table = reinterpret_cast<kword>(b.base);
  *topCommon = reinterpret_cast<kword>(b.base + mapped - sizeof(std::uint32_t));
}

unsigned char* prozone_base() { return backing_g.base; }

std::size_t prozone_length() { return backing_g.length; }

bool prozone_contains(const void* p) {
  auto a = static_cast<const unsigned char*>(p);
  return backing_g.base != nullptr && a >= backing_g.base && a < backing_g.base + backing_g.length;
}

void prozone_remove_file() {
  Backing& b = backing_g;
  if (b.name == nullptr) return;
  // A child of the process that made the file (a fork) leaves it to its maker.
  struct stat st;
  if (b.owner == getpid() && fstatat(b.dirFd, b.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == b.device &&
      st.st_ino == b.inode) {
    unlinkat(b.dirFd, b.name, 0);
  }
  std::free(b.name);
  b.name = nullptr;
  closeDescriptor(b.dirFd);
}
