#include "migrator/MigrCleanUp.h"

#include <cerrno>
#include <string>
#include <vector>

#include "migrator/MigrFSProxy.h"

#include "platform/common/run_key.h"
#include "platform/fsapi/fsapi.h"
#include "platform/log/LogStream.h"
#include "platform/zonefile/zone_file.h"

void cleanUp() {
  const std::string zone = prozone_file_name();
  t_stat st;
  if (FSstat(zone.c_str(), &st) == 1) FSunlink(zone.c_str());
}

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

}  // namespace

void removeDeadRunsDebris() {
  std::vector<std::string> names;
  if (MigrFSProxy::instance()->listDirectory(".", names) != 0) return;
  for (const std::string& name : names) {
    const std::string key = run_scratch_key(name);
    if (!key.empty() && runIsDead(key)) removeScratch(name);
  }
}
