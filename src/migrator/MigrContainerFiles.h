// The file work of a hop: the desired container is made as a copy of the
// current one under the "to" work directory, and after a successful hop the
// "to" tree takes the place of the "from" tree. The operations are virtual so
// that the engine's tests can make them fail.
#ifndef KELDO_MIGRATOR_MIGRCONTAINERFILES_H
#define KELDO_MIGRATOR_MIGRCONTAINERFILES_H

#include <string>

class MigrContainerFiles {
 public:
  virtual ~MigrContainerFiles() = default;

  // Makes every directory of the chain down to path afresh: for each prefix
  // of the path, an existing entry is deleted with everything below it and
  // the directory is created anew. False when a directory cannot be made.
  virtual bool createRoot(const std::string& path);
  // Copies the tree at from into the existing directory to.
  virtual bool copyTree(const std::string& from, const std::string& to);
  // Deletes the tree at target and renames source to target. False when
  // there is no source (target then stays) or either step fails.
  virtual bool replaceTree(const std::string& source, const std::string& target);

  // The engine's, over the file proxy.
  static MigrContainerFiles* instance();
};

#endif
