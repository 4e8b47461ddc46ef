#include "migrator/MigrContainerFiles.h"

#include "migrator/MigrFSProxy.h"
#include "platform/fsapi/fsapi.h"

bool MigrContainerFiles::createRoot(const std::string& root, const std::string& path) {
  MigrFSProxy* proxy = MigrFSProxy::instance();
  if (proxy->deleteBelow(root) != 0) return false;
  if (path.compare(0, root.size(), root) != 0) return false;
  std::size_t end = path.find_first_not_of('/', root.size());
  while (end != std::string::npos) {
    end = path.find('/', end);
    if (proxy->createDir(path.substr(0, end)) != FS_OK) return false;
    if (end != std::string::npos) end = path.find_first_not_of('/', end);
  }
  return true;
}

bool MigrContainerFiles::copyTree(const std::string& from, const std::string& to) {
  return MigrFSProxy::instance()->copyDir(from, to) == 0;
}

// A rename moves a whole tree at once, where a copy would write every file
// again.
bool MigrContainerFiles::replaceTree(const std::string& source, const std::string& target) {
  MigrFSProxy* proxy = MigrFSProxy::instance();
  std::vector<std::string> names;
  if (proxy->listDirectory(source, names) != 0 || names.empty()) return false;
  return proxy->deleteBelow(target) == 0 && proxy->moveEntries(source, target) == 0;
}

MigrContainerFiles* MigrContainerFiles::instance() {
  static MigrContainerFiles files;
  return &files;
}
