#include "platform/fsapi/fs_error_text.h"

#include <cstring>

std::string fsErrorText(long code) {
  if (code >= 0) return "short write";
  if (code == FS_ENOTREG) return "not a regular file";
  return std::strerror(static_cast<int>(-code));
}
