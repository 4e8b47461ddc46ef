/*
 * Reads a descriptor to its end in 4096-byte pieces, checking the total against limit and against
 * the size fstat gave.
 */
#include "platform/common/host_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int host_read_all(int fd, std::size_t limit, std::string& bytes) {
  bytes.clear();
  struct stat st;
  int rc = ::fstat(fd, &st) != 0 ? -errno : 0;
  char piece[4096];
  while (rc == 0) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      rc = n < 0 ? -errno : 0;
      if (rc == 0 && bytes.size() < static_cast<std::size_t>(st.st_size)) rc = -EIO;
      break;
    }
    // bytes never grows past limit, so the subtraction cannot wrap; a piece that would cross it
    // ends the loop.
    if (static_cast<std::size_t>(n) > limit - bytes.size()) rc = -EFBIG;
    if (rc == 0) bytes.append(piece, static_cast<std::size_t>(n));
  }
  if (rc != 0) bytes.clear();
  return rc;
}
