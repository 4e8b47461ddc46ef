/*
 * Replaces a file's whole text through one FsReplacement. It begins a temporary beside the target,
 * writes the text, and then commits. Each failing stage maps to its own FsReplaceResult, with the
 * host's error number passed back. The host-path overload resolves the name first, following its
 * links. The node-path entry runs a handler under the file API's lock and hands it the text
 * through the argument record.
 */
#include "platform/fshost/fs_replace.h"

#include <cerrno>

#include "platform/common/run_key.h"
#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_unix.h"

FsReplaceResult fsHostReplaceText(const FsTarget& target, const std::string& text, FsReplaceSync sync,
                                  int* hostError, std::string* keptPath) {
  int ignored = 0;
  // With no hostError given, error aliases a local, so the later assignments need no null checks.
  int& error = hostError != nullptr ? *hostError : ignored;
  error = 0;
  if (keptPath != nullptr) keptPath->clear();
  FsReplacement replacement;
  // The temporary takes the run's scratch temporary name, which the run's file checks recognise
  // wherever it stands.
  const int fd = replacement.begin(target, run_scratch_name(runScratchFileTemp));
  if (fd < 0) {
    error = -fd;
    return FsReplaceResult::openFailed;
  }
  const long written = replacement.write(text.data(), text.size());
  if (written != static_cast<long>(text.size())) {
    // A short write that reports no error is recorded as ENOSPC.
    error = written < 0 ? static_cast<int>(-written) : ENOSPC;
    return FsReplaceResult::writeFailed;
  }
  fsNoteChange();
  // The temporary's number may have been a dropped file's.
  fsForgetHead(replacement.id());
  if (const int committed = replacement.commit(sync)) {
    error = -committed;
    // keptPath is filled only when the commit fails, from what the replacement kept.
    if (keptPath != nullptr) *keptPath = replacement.keptPath();
    return FsReplaceResult::closeFailed;
  }
  return FsReplaceResult::done;
}

FsReplaceResult fsHostReplaceText(const std::string& path, const std::string& text, FsReplaceSync sync,
                                  int* hostError, std::string* keptPath) {
  FsTarget target;
  const int rc = fsResolveTarget(path, FsLinks::follow, target);
  if (rc != 0) {
    // fsResolveTarget returns minus the error number, so it is negated here.
    if (hostError != nullptr) *hostError = -rc;
    if (keptPath != nullptr) keptPath->clear();
    return FsReplaceResult::openFailed;
  }
  return fsHostReplaceText(target, text, sync, hostError, keptPath);
}

namespace {

struct NodeText {
  const std::string* text;
  FsReplaceSync sync;
};

int nodeReplaceHandler(t_args* args) {
  // The buffer carries a pointer to fsNodeReplaceText's NodeText, not bytes of data.
  const NodeText& what = *reinterpret_cast<const NodeText*>(args->buffer);
  FsTarget target;
  if (const int rc = fsNodeTarget(args->path, FsLinks::refuse, target)) return rc;
  int error = 0;
  if (fsHostReplaceText(target, *what.text, what.sync, &error) == FsReplaceResult::done) return 1;
  // FS_ENOTREG passes through as the file API's own code; every other host error number is
  // converted.
  return -error == FS_ENOTREG ? FS_ENOTREG : unix_errno_to_orva(error);
}

}  // namespace

int fsNodeReplaceText(const char* path, const std::string& text, FsReplaceSync sync) {
  NodeText what{&text, sync};
  t_args args{};
  args.path = const_cast<char*>(path);
  args.buffer = reinterpret_cast<char*>(&what);
  fsRunLocked(nodeReplaceHandler, &args, false);
  return args.rc;
}
