#include "migrator/MigrCleanUp.h"

#include <cerrno>
#include <string>
#include <vector>

#include "migrator/MigrFSProxy.h"

#include "platform/common/run_key.h"
#include "platform/fsapi/fs_safetree.h"
#include "platform/log/LogStream.h"
#include "platform/zonefile/zone_file.h"

// By identity, not by name: a file that took the name since is another's.
void cleanUp() { zone_file_remove(); }

void removeScratch(const std::string& name) {
  std::string why;
  const int rc = MigrFSProxy::instance()->deleteDir(name, &why);
  if (rc != 0 && rc != -ENOENT) LogStream::appendLine("Clean-up could not remove " + why);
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
// stays (FsSafeTree::keptByCommit).
bool keptOldFile(const std::string& path, const std::string& name, const std::string& key) {
  const bool temporary = startsWith(name, run_scratch_name(runScratchArchiveTemp, key)) ||
                         startsWith(name, run_scratch_name(runScratchFileTemp, key));
  return temporary && FsSafeTree::keptByCommit(FsSafeTree::hostPath(path));
}

// The dead runs' scratch names in directory ("." the working directory): all
// of them, or only those of one kind (the temporaries a run writes beside a
// file it was given).
void removeDeadIn(const std::string& directory, RunScratch only = runScratchKinds) {
  std::vector<std::string> names;
  if (MigrFSProxy::instance()->listDirectory(directory, names) != 0) return;
  for (const std::string& name : names) {
    const std::string key = run_scratch_key(name);
    if (key.empty()) continue;
    if (only != runScratchKinds && !startsWith(name, run_scratch_name(only, key))) continue;
    const std::string path = directory == "." ? name : directory + "/" + name;
    if (runIsDead(key) && !keptOldFile(path, name, key)) removeScratch(path);
  }
}

// The directory where a replacement of a file given by name writes its
// temporary (beside the file a link of that name names); "" for the working
// directory.
std::string directoryOf(const std::string& file) {
  const std::string directory = FsSafeTree::replacementDirectory(FsSafeTree::hostPath(file));
  return directory == "." ? "" : directory;
}

}  // namespace

void removeDeadRunsDebris(const std::string& output, const std::string& configuration) {
  removeDeadIn(".");
  const std::string outputDir = directoryOf(output);
  if (!outputDir.empty()) removeDeadIn(outputDir, runScratchArchiveTemp);
  const std::string configurationDir = directoryOf(configuration);
  if (!configurationDir.empty()) removeDeadIn(configurationDir, runScratchFileTemp);
}
