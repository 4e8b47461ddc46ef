/*
 * Builds and swaps container trees through the file proxy: createRoot prepares the directory
 * chain, copyTree fills it, and replaceTree moves a finished tree over the other one, each
 * recording its failure text.
 */
#include "migrator/MigrContainerFiles.h"

#include "migrator/MigrFSProxy.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fsapi/fsapi.h"

bool MigrContainerFiles::failed(const std::string& path, int code) {
  failure_m = path + ": " + fsErrorText(code);
  return false;
}

bool MigrContainerFiles::createRoot(const std::string& root, const std::string& path) {
  MigrFSProxy* proxy = MigrFSProxy::instance();
  if (proxy->deleteBelow(root, &failure_m) != 0) return false;
  // Example: root "/w", path "/w/a//b" makes "/w/a", then skips the doubled slash and makes
  // "/w/a//b"; with path equal to root, nothing is made.
  if (path.compare(0, root.size(), root) != 0) return failed(path, FS_EINVAL);
  std::size_t end = path.find_first_not_of('/', root.size());
  while (end != std::string::npos) {
    end = path.find('/', end);
    // When no further slash is found, end is npos and substr yields the whole path, so the last
    // directory is made too.
    if (const int rc = proxy->createDir(path.substr(0, end)); rc != FS_OK) return failed(path.substr(0, end), rc);
    if (end != std::string::npos) end = path.find_first_not_of('/', end);
  }
  return true;
}

bool MigrContainerFiles::copyTree(const std::string& from, const std::string& to) {
  const int rc = MigrFSProxy::instance()->copyDir(from, to);
  return rc == 0 || failed(from, rc);
}

// A rename moves a whole tree at once, where a copy would write every file
// again.
bool MigrContainerFiles::replaceTree(const std::string& source, const std::string& target) {
  MigrFSProxy* proxy = MigrFSProxy::instance();
  std::vector<std::string> names;
  if (const int rc = proxy->listDirectory(source, names)) return failed(source, rc);
  // The empty check comes before deleteBelow so that an empty source leaves target untouched.
  if (names.empty()) return failed(source, FS_ENOENT);
  if (proxy->deleteBelow(target, &failure_m) != 0) return false;
  const int rc = proxy->moveEntries(source, target);
  return rc == 0 || failed(source, rc);
}

MigrContainerFiles* MigrContainerFiles::instance() {
  static MigrContainerFiles files;
  return &files;
}
