/*
 * Turns file-API codes into host error text, and minus host error numbers into node codes.
 */
#include "platform/fsapi/fs_error_text.h"

#include <cstring>

#include "platform/fsapi/fs_unix.h"
#include "platform/fsapi/fsapi.h"

std::string fsErrorText(long code) {
  if (code >= 0) return "short write";
  if (code == FS_ENOTREG) return "not a regular file";
  return std::strerror(static_cast<int>(-code));
}

// FS_ENOTREG has no host error number, so it passes unchanged, as success does.
int fsNodeCode(int failure) { return failure >= 0 || failure == FS_ENOTREG ? failure : unix_errno_to_orva(-failure); }
