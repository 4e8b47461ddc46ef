#include "platform/fshost/fs_pid.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/common/std_out.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_error_text.h"

namespace {

const char pidName[] = "pid";

// "pid" as written, with the identity of the file made; unresolved while
// none was made.
FsTarget& written() {
  static FsTarget* const made = new FsTarget();
  return *made;
}

// Whether the last write_pid failed at a call of the host's.
bool hostFailed_g = false;

// Why the program does not write at the name itself (what stands there is no
// file it may replace), in the operator's words; empty where the host failed
// a call.
std::string refusalText(const FsTarget& target, int rc) {
  if (target.kind == FsKind::symlink) return "a symbolic link, not followed";
  if (target.kind == FsKind::regular && (target.mode & 0200) == 0) return "its owner may not write it";
  return rc == FS_ENOTREG ? fsErrorText(rc) : std::string();
}

// The new file in the name's place; 0, or the failure.
int replaceWith(const FsTarget& target, const std::string& text) {
  FsReplacement replacement;
  int rc = replacement.begin(target, std::string(".") + pidName + "_");
  if (rc < 0) return rc;
  const long n = replacement.write(text.data(), text.size());
  if (n != static_cast<long>(text.size())) return n < 0 ? static_cast<int>(n) : -EIO;
  const FsFileId made = replacement.id();
  rc = replacement.commit(FsReplaceSync::ordered);
  if (rc != 0) return rc;
  written() = target;
  written().file = made;
  return 0;
}

}  // namespace

void write_pid() {
  FsTarget target;
  int rc = fsResolveTarget(pidName, FsLinks::refuse, target);
  if (rc == 0) rc = replaceWith(target, std::to_string(static_cast<long>(::getpid())) + "\n");
  const std::string refused = rc == 0 ? std::string() : refusalText(target, rc);
  hostFailed_g = rc != 0 && refused.empty();
  if (rc == 0) return;
  // The node's line stands alone, as scripts read it; the reason follows it.
  std_err_printf("Cannot write pid\n%s: %s\n", pidName, hostFailed_g ? fsErrorText(rc).c_str() : refused.c_str());
}

bool pid_write_failed() { return hostFailed_g; }

// Not by its name as the node did: whatever stands there now that is not the
// file written is someone else's.
void unlink_pid() {
  if (fsTargetRemove(written()) == 0) written() = FsTarget{};
}
