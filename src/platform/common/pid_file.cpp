#include "platform/common/pid_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const pidFileName = "pid";

// The name is the program's own choice: a link or anything but a regular
// file standing there is someone else's and is never written through.
std::string refusal(int fd) {
  const std::string name = pidFileName;
  if (fd < 0) return errno == ELOOP ? name + " is a symbolic link" : name + ": " + std::strerror(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) return name + ": " + std::strerror(errno);
  return S_ISREG(st.st_mode) ? std::string() : name + " is not a regular file";
}

}  // namespace

void write_pid() {
  const int fd = ::open(pidFileName, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  std::string why = refusal(fd);
  if (why.empty()) {
    const std::string text = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      why = std::string(pidFileName) + ": " + std::strerror(errno);
  }
  if (fd >= 0 && ::close(fd) != 0 && why.empty()) why = std::string(pidFileName) + ": " + std::strerror(errno);
  // The reason follows the bare text, so that a refused link is named.
  if (!why.empty()) std::fprintf(stderr, "Cannot write pid: %s\n", why.c_str());
}

// A link there was refused above and stays the operator's.
void unlink_pid() {
  struct stat st;
  if (::lstat(pidFileName, &st) == 0 && !S_ISLNK(st.st_mode)) ::unlink(pidFileName);
}
