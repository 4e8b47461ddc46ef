#include "migrator/MigrCleanUp.h"

#include <string>
#include <vector>

#include "migrator/MigrFSProxy.h"

#include "platform/common/run_key.h"
#include "platform/fsapi/fsapi.h"

void cleanUp() {
  const std::string zone = prozone_file_name();
  t_stat st;
  if (FSstat(zone.c_str(), &st) == 1) FSunlink(zone.c_str());
}

namespace {

// The scratch names of a run: the prefix, then the key; an archive
// temporary's key is followed by '_' and a suffix of its own.
const char* const debrisPrefixes[] = {"prozone_", "from_", "to_", ".tar_"};
const char* const archiveTempPrefix = ".tar_";

// The run key a scratch name carries, or "".
std::string keyOf(const std::string& name) {
  for (const char* prefix : debrisPrefixes) {
    const std::string p(prefix);
    if (name.compare(0, p.size(), p) != 0) continue;
    std::string key = name.substr(p.size());
    if (p == archiveTempPrefix) {
      const std::size_t second = key.find('_', key.find('_') + 1);
      if (key.find('_') == std::string::npos || second == std::string::npos) return "";
      key.erase(second);
    }
    return key;
  }
  return "";
}

}  // namespace

void removeDeadRunsDebris() {
  MigrFSProxy* proxy = MigrFSProxy::instance();
  std::vector<std::string> names;
  if (proxy->listDirectory(".", names) != 0) return;
  for (const std::string& name : names) {
    const std::string key = keyOf(name);
    if (!key.empty() && run_key_is_dead(key)) proxy->deleteDir(name);
  }
}
