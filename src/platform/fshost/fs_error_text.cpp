#include "platform/fshost/fs_error_text.h"

#include <cerrno>
#include <cstring>

#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_unix.h"
#include "platform/fshost/fs_call.h"

std::string fsErrorText(long code) {
  if (code >= 0) return "short write";
  if (code == FS_ENOTREG) return "not a regular file";
  // The one node code that is not minus the host's number for its error.
  if (code == FS_ENOTEMPTY) return std::strerror(ENOTEMPTY);
  return std::strerror(static_cast<int>(-code));
}

std::string fsNamedErrorText(const std::string& name, long code) { return name + ": " + fsErrorText(code); }

namespace {

// The file layer's refusals of a name (fsIsRefusal): a list of what is one,
// so that a failure nobody listed is never taken for a judgement. -EPERM is
// the file API's -1, as fsNodeCode answers it.
constexpr long refusalCodes[] = {
    FS_ENOTREG, -ENOENT, -ENOTDIR, -EISDIR, -ELOOP, -ENAMETOOLONG, -EACCES, -EPERM,
};

}  // namespace

bool fsIsRefusal(long code) {
  for (const long refusal : refusalCodes) {
    if (code == refusal) return true;
  }
  return false;
}

namespace {

// The reason of the last read or write through the file API that failed.
int lastIoError_g = 0;

}  // namespace

int fsLastIoError() { return lastIoError_g; }

void fsForgetIoError() { lastIoError_g = 0; }

void fsNoteIoError(int failure) { lastIoError_g = failure; }

int fsIoFailure(int n) { return fsLastIoError() != 0 ? fsLastIoError() : n; }

int fsNodeCode(int failure) { return failure >= 0 || failure == FS_ENOTREG ? failure : unix_errno_to_orva(-failure); }
