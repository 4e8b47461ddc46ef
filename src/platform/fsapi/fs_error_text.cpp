#include "platform/fsapi/fs_error_text.h"

#include <cstring>

std::string fsErrorText(long code) {
  if (code >= 0) return "short write";
  return std::strerror(static_cast<int>(-code));
}
