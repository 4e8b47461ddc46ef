/*
 * Replaces a file's text through a temporary file written in the same directory. The file is then
 * committed over the original by FsReplacement: begin, then write, then commit. The functions here
 * work out the mode for new files from the umask and split a path into its directory and base
 * name.
 */
#include "platform/fsapi/fs_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/common/run_key.h"
#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_safetree.h"

// Reading the umask means setting it twice; the process never changes it, so
// once is enough for every file it creates or links.
mode_t fsHostNewFileMode() {
  static const mode_t mode = [] {
    // umask(0) returns the old mask, which is set back on the next line. For example, a mask of
    // 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

std::string fsHostDirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // "x" gives ".", "/x" gives "/", and "a/b" gives "a".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fsHostBaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FsReplaceResult fsHostReplaceText(const std::string& path, const std::string& text, FsReplaceSync sync,
                                  int* hostError, std::string* keptPath) {
  int ignored = 0;
  // When hostError is null, error binds to a local, so each branch can assign it freely.
  int& error = hostError != nullptr ? *hostError : ignored;
  error = 0;
  if (keptPath != nullptr) keptPath->clear();
  FsReplacement replacement;
  const int fd = replacement.begin(path, run_scratch_name(runScratchFileTemp));
  if (fd < 0) {
    // begin returns a negated error number.
    error = -fd;
    return FsReplaceResult::openFailed;
  }
  const long written = FsSafeTree::writeAll(fd, text.data(), text.size());
  if (written != static_cast<long>(text.size())) {
    // A short write with no error number is reported as ENOSPC.
    error = written < 0 ? static_cast<int>(-written) : ENOSPC;
    return FsReplaceResult::writeFailed;
  }
  fsNoteChange();
  // The temporary's number may have been a dropped file's.
  fsForgetHead(replacement.id());
  if (const int committed = replacement.commit(sync)) {
    error = -committed;
    // Where the commit failed, this names the path under which the old file was kept.
    if (keptPath != nullptr) *keptPath = replacement.keptPath();
    return FsReplaceResult::closeFailed;
  }
  return FsReplaceResult::done;
}
