#include "migrator/MigrCleanUp.h"

#include <cerrno>
#include <string>
#include <vector>

#include "migrator/MigrFSProxy.h"

#include "platform/common/run_key.h"
#include "platform/fsapi/fs_commit.h"
#include "platform/fsapi/fs_deltree.h"
#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fs_runfiles.h"
#include "platform/fsapi/fsapi.h"
#include "platform/log/LogStream.h"
#include "platform/zonefile/zone_file.h"

// By identity, not by name: a file that took the name since is another's. A
// zone file that stays is named, as the work directories that stay are.
void cleanUp() {
  if (const int error = zone_file_remove())
    LogStream::appendLine("Clean-up could not remove " + prozone_file_name() + ": " + fsErrorText(-error));
}

int migrMakeWorkDir(MigrWorkDir& dir) {
  const int rc = fsMakeHeldDirectory(dir.name.c_str(), dir.hold);
  FSsync();
  return rc == 0 ? FS_OK : rc;
}

void migrRemoveWorkDir(MigrWorkDir& dir) {
  if (!dir.hold.held()) return;
  T_fsTreeFailure failure;
  const int rc = fsDeleteTreeAt(dir.hold.target(), failure);
  dir.hold.release();
  FSsync();
  if (rc != 0 && rc != -ENOENT) LogStream::appendLine("Clean-up could not remove " + failure.path + ": " + fsErrorText(failure.code));
}

namespace {

// A run is dead when its process is gone and nothing holds its zone file: a
// process of another PID namespace, or of another host with the same host
// id, may carry the same key.
bool runIsDead(const std::string& key) {
  return run_key_is_dead(key) && !zone_file_is_held(run_scratch_name(runScratchZone, key));
}

bool startsWith(const std::string& name, const std::string& prefix) {
  return name.compare(0, prefix.size(), prefix) == 0;
}

// A temporary of a dead run that holds the old file its commit step kept,
// when it could neither restore nor remove it, and named in its log: it
// stays (fsKeptByCommit).
bool keptOldFile(const FsDir& dir, const std::string& name, const std::string& key) {
  const bool temporary = startsWith(name, run_scratch_name(runScratchArchiveTemp, key)) ||
                         startsWith(name, run_scratch_name(runScratchFileTemp, key));
  return temporary && fsKeptByCommit(dir, name);
}

void removeDead(const FsDirRef& dir, const std::string& name) {
  FsTarget entry;
  T_fsTreeFailure failure;
  if (fsTargetAt(dir, name, entry) != 0 || fsDeleteTreeAt(entry, failure) == 0 || failure.code == -ENOENT) return;
  LogStream::appendLine("Clean-up could not remove " + failure.path + ": " + fsErrorText(failure.code));
}

// The dead runs' scratch names in a directory held open: all of them, or only
// those of one kind (the temporaries a run writes beside a file it was given).
void removeDeadIn(const FsDirRef& dir, RunScratch only = runScratchKinds) {
  std::vector<FsDirEntry> entries;
  if (dir == nullptr || fsListDir(*dir, entries) != 0) return;
  for (const FsDirEntry& entry : entries) {
    const std::string& name = entry.name;
    const std::string key = run_scratch_key(name);
    if (key.empty()) continue;
    if (only != runScratchKinds && !startsWith(name, run_scratch_name(only, key))) continue;
    if (runIsDead(key) && !keptOldFile(*dir, name, key)) removeDead(dir, name);
  }
}

// The directory where a replacement of the run's file of a role writes its
// temporary (beside the file a link of its name named), as the option check
// resolved it; null for the working directory, swept whole.
FsDirRef directoryOf(const char* role, const FsDir& workingDir) {
  const FsTarget* target = fsRunTarget(role);
  if (target == nullptr || !target->resolved() || target->directory == workingDir.id()) return nullptr;
  return target->dir;
}

}  // namespace

void removeDeadRunsDebris() {
  FsDirRef working;
  if (FsDir::open(".", working) != 0) return;
  removeDeadIn(working);
  removeDeadIn(directoryOf(fsRoleOutput, *working), runScratchArchiveTemp);
  removeDeadIn(directoryOf(fsRoleConfig, *working), runScratchFileTemp);
}
