#include "migrator/MigrCleanUp.h"

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "migrator/MigrFSProxy.h"

#include "platform/common/run_key.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_deltree.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fsapi/fsapi.h"
#include "platform/log/LogStream.h"
#include "platform/log/MigrSweeper.h"
#include "platform/zonefile/zone_file.h"

namespace {

// A directory the sweep could not list, or a zone file it could not judge,
// named in the log with the host's reason: what it holds stays, the run goes on.
void noteUnread(const std::string& path, int code) {
  LogStream::appendLine("Clean-up could not read " + path + ": " + fsErrorText(code));
}

// A work directory of the run stayed: the zone file stays with it, so that
// the next run in this directory knows the names its key left for its own
// dead run's, and removes them.
bool workDirectoryStayed_g = false;

}  // namespace

// By identity, not by name: a file that took the name since is another's. A
// zone file that stays is named, as the work directories that stay are. A
// run with a log keeps it beside what stayed, for its next run; one without
// removes it whatever stayed, as no run of its own comes to sweep.
void cleanUp() {
  if (LogStream::hasLog() && (workDirectoryStayed_g || MigrSweeper::leftoversStayed())) {
    zone_file_keep();
    LogStream::appendLine("Clean-up kept " + prozone_file_name() + " for the next run to remove what stayed");
    return;
  }
  if (const int error = zone_file_remove()) MigrSweeper::sayStayed(prozone_file_name(), -error);
}

int migrMakeWorkDir(MigrWorkDir& dir) {
  const int rc = fsMakeHeldDirectory(dir.name.c_str(), dir.hold);
  if (rc != 0) return rc;
  return FSsync();
}

void migrRemoveWorkDir(MigrWorkDir& dir) {
  if (!dir.hold.held()) return;
  T_fsTreeFailure failure;
  // The run made every directory below it: one unpacked without its owner's bits gets them back first.
  const int rc = fsDeleteTreeAt(dir.hold.target(), failure, FsTreeOwner::process);
  dir.hold.release();
  // What was removed stays removed whatever the sync answers: only what stayed is named.
  static_cast<void>(FSsync());
  if (rc == 0 || rc == -ENOENT) return;
  MigrSweeper::sayStayed(failure.path, failure.code);
  workDirectoryStayed_g = true;
}

namespace {

// The runs of this host that were killed and whose zone file still stands in
// the working directory (a regular file, not a link): a run makes it before
// any other name of its key and removes it after them all, so only while it
// stands are those names the run's; without it they are someone else's. A
// run is dead when its process is gone and nothing holds its zone file: a
// process of another PID namespace, or of another host with the same host
// id, may carry the same key.
struct DeadRuns {
  std::set<std::string> keys;
  std::set<std::string> stayed;  // keys with a name that could not be removed
};

DeadRuns deadRunsOf(const std::vector<FsDirEntry>& working) {
  DeadRuns dead;
  for (const FsDirEntry& entry : working) {
    std::string key;
    if (run_scratch_kind(entry.name, &key) != runScratchZone || !run_key_is_dead(key)) continue;
    const int left = zone_file_is_left(entry.name);
    if (left < 0) noteUnread(entry.name, left);
    if (left == 1) dead.keys.insert(key);
  }
  return dead;
}

// A name in a directory held open as the log names it: in the working
// directory the bare name, as the removal of a tree names what stayed.
std::string shownPath(const FsDir& dir, const std::string& name) {
  return dir.path() == "." ? name : dir.pathOf(name);
}

// A temporary of a dead run that holds the old file its commit step kept,
// when it could neither restore nor remove it, and named in its log: it
// stays (fsKeptByCommit), as a file no run was writing: 1. So does one
// whose look failed, named in the log: the failure's code. 0 otherwise, and
// always for a pair's, whose old file waits there between the two names.
int keptOldFile(const FsDir& dir, const std::string& name, RunScratch kind) {
  const bool temporary = kind == runScratchArchiveTemp || kind == runScratchFileTemp;
  const int kept = temporary ? fsKeptByCommit(dir, name) : 0;
  if (kept < 0) MigrSweeper::sayStayed(shownPath(dir, name), kept);
  return kept;
}

// Removes the entry name of dir, and says so in the log: whether it is gone.
bool removeDead(const FsDirRef& dir, const std::string& name) {
  FsTarget entry;
  T_fsTreeFailure failure;
  const int resolved = fsTargetAt(dir, name, entry);
  const int rc = resolved != 0 ? resolved : fsDeleteTreeAt(entry, failure, FsTreeOwner::process);
  if (rc == 0) LogStream::appendLine("Clean-up removed " + shownPath(*dir, name));
  if (rc == 0 || rc == -ENOENT) return true;
  MigrSweeper::sayStayed(resolved != 0 ? shownPath(*dir, name) : failure.path, rc);
  return false;
}

// Which of a dead run's names a sweep of a directory takes, by their kind.
using TakenKinds = bool (*)(RunScratch);
bool everyKind(RunScratch) { return true; }
bool archiveTemporaries(RunScratch kind) { return kind == runScratchArchiveTemp; }
bool fileTemporaries(RunScratch kind) { return kind == runScratchFileTemp; }

// The dead runs' names of the kinds taken in the entries of a directory held
// open, but their zone files.
void removeDeadIn(const FsDirRef& dir, const std::vector<FsDirEntry>& entries, DeadRuns& dead,
                  TakenKinds taken = everyKind) {
  for (const FsDirEntry& entry : entries) {
    std::string key;
    const RunScratch kind = run_scratch_kind(entry.name, &key);
    if (kind == runScratchKinds || kind == runScratchZone || dead.keys.count(key) == 0 || !taken(kind)) continue;
    const int kept = keptOldFile(*dir, entry.name, kind);
    if (kept < 0 || (kept == 0 && !removeDead(dir, entry.name))) dead.stayed.insert(key);
  }
}

// The entries of a directory held open: 0, or the listing's failure, named
// in the log (entries then empty).
int listOrNote(const FsDir& dir, std::vector<FsDirEntry>& entries) {
  const int rc = fsListDir(dir, entries);
  if (rc != 0) noteUnread(dir.path(), rc);
  return rc;
}

// The temporaries of the kinds taken in a directory beside the working one
// (beside a file the run was given, or "data"). A directory that cannot be
// listed keeps them, and so the zone file of their runs.
void removeDeadBeside(const FsDirRef& dir, DeadRuns& dead, TakenKinds taken) {
  std::vector<FsDirEntry> entries;
  if (dir == nullptr) return;
  if (listOrNote(*dir, entries) != 0) {
    dead.stayed.insert(dead.keys.begin(), dead.keys.end());
    return;
  }
  removeDeadIn(dir, entries, dead, taken);
}

// The directory where a replacement of the run's file of a role writes its
// temporary (beside the file a link of its name named), as the option check
// resolved it; null for the working directory, swept whole.
FsDirRef directoryOf(const char* role, const FsDir& workingDir) {
  const FsTarget* target = fsRunTarget(role);
  if (target == nullptr || !target->resolved() || target->directory == workingDir.id()) return nullptr;
  return target->dir;
}

// The working directory's "data", where table2xml writes its records under a
// pair's temporary (and an export named there its own): a directory of its
// own, never reached through a link; null where there is none. One that
// cannot be opened is named in the log and keeps the dead runs' zone files.
FsDirRef dataDirectory(const FsDir& working, DeadRuns& dead) {
  const std::string name = "data";
  FsDirRef data;
  const int rc = working.openDir(name, false, data, &name);
  if (rc == 0) return data;
  if (rc != -ENOENT && rc != -ENOTDIR && rc != -ELOOP) {
    noteUnread(name, rc);
    dead.stayed.insert(dead.keys.begin(), dead.keys.end());
  }
  return nullptr;
}

}  // namespace

// A zone file goes only once every other name of its run went: one that
// stayed is swept by the next run.
void removeDeadRunsDebris() {
  FsDirRef working;
  std::vector<FsDirEntry> entries;
  const int opened = FsDir::open(".", working);
  if (opened != 0) noteUnread(".", opened);
  if (opened != 0 || listOrNote(*working, entries) != 0) return;
  DeadRuns dead = deadRunsOf(entries);
  if (dead.keys.empty()) return;
  removeDeadIn(working, entries, dead);
  removeDeadBeside(directoryOf(fsRoleOutput, *working), dead, archiveTemporaries);
  removeDeadBeside(directoryOf(fsRoleConfig, *working), dead, fileTemporaries);
  removeDeadBeside(dataDirectory(*working, dead), dead, run_scratch_is_temporary);
  for (const std::string& key : dead.keys) {
    if (dead.stayed.count(key) == 0) removeDead(working, run_scratch_name(runScratchZone, key));
  }
}
