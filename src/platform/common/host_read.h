// Reading an open file to its end, for the readers that must never take a
// file cut short for a whole one: the file layer's reader of whole files and
// the test programs' readers of the files they are given.
#ifndef KELDO_PLATFORM_COMMON_HOST_READ_H
#define KELDO_PLATFORM_COMMON_HOST_READ_H

#include <cstddef>
#include <string>

// Reads the descriptor from where it stands to its end into bytes: 0, or
// minus the host's error number of the look at its size or of a read that
// failed; -EIO where the end came before the size the look saw (the file
// shrank while read, or the host lost its end), -EFBIG past limit bytes.
// bytes is empty after a failure.
[[nodiscard]] int host_read_all(int fd, std::size_t limit, std::string& bytes);

#endif
