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

// The dead runs' scratch names in directory ("." the working directory): all
// of them, or only those of one kind (the temporaries a run writes beside a
// file it was given).
void removeDeadIn(const std::string& directory, RunScratch only = runScratchKinds) {
  std::vector<std::string> names;
  if (MigrFSProxy::instance()->listDirectory(directory, names) != 0) return;
  for (const std::string& name : names) {
    const std::string key = run_scratch_key(name);
    if (key.empty()) continue;
    const std::string prefix = only == runScratchKinds ? "" : run_scratch_name(only, key);
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (runIsDead(key)) removeScratch(directory == "." ? name : directory + "/" + name);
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
