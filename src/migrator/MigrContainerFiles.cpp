#include "migrator/MigrContainerFiles.h"

#include "migrator/MigrFSProxy.h"
#include "platform/fsapi/fs_shellpaths.h"
#include "platform/fsapi/fsapi.h"

bool MigrContainerFiles::createRoot(const std::string& path) {
  MigrFSProxy* proxy = MigrFSProxy::instance();
  std::size_t end = path.find_first_not_of('/');
  while (end != std::string::npos) {
    end = path.find('/', end);
    const std::string prefix = path.substr(0, end);
    if (proxy->fileExist(prefix)) proxy->deleteDir(prefix);
    if (proxy->createDir(prefix) != FS_OK) return false;
    if (end != std::string::npos) end = path.find_first_not_of('/', end);
  }
  return true;
}

bool MigrContainerFiles::copyTree(const std::string& from, const std::string& to) {
  return MigrFSProxy::instance()->copyDir(from, to) == 0;
}

// A rename moves the whole tree at once, where a copy would write every file
// again; the file API has no rename of a directory.
bool MigrContainerFiles::replaceTree(const std::string& source, const std::string& target) {
  MigrFSProxy* proxy = MigrFSProxy::instance();
  if (!proxy->fileExist(source)) return false;
  if (proxy->fileExist(target) && proxy->deleteDir(target) != 0) return false;
  return fsRenameName(source.c_str(), target.c_str()) == FS_OK;
}

MigrContainerFiles* MigrContainerFiles::instance() {
  static MigrContainerFiles files;
  return &files;
}
