// The file work of a hop: the desired container is made as a copy of the
// current one under the "to" work directory, and after a successful hop the
// "to" tree takes the place of the "from" tree. The work directories
// themselves stay as the run made and holds them: only what is below them is
// removed, made and moved. The operations are virtual so that the engine's
// tests can make them fail.
#ifndef KELDO_MIGRATOR_MIGRCONTAINERFILES_H
#define KELDO_MIGRATOR_MIGRCONTAINERFILES_H

#include <string>

class MigrContainerFiles {
 public:
  virtual ~MigrContainerFiles() = default;

  // Empties the directory root and makes every directory of the chain below
  // it down to path (root itself or a path below it). False when root cannot
  // be emptied or a directory cannot be made.
  virtual bool createRoot(const std::string& root, const std::string& path);
  // Copies the tree at from into the existing directory to.
  virtual bool copyTree(const std::string& from, const std::string& to);
  // Empties the directory target and moves every entry of the directory
  // source into it, each by one rename, so that source stays, empty. False
  // when source holds nothing (target then stays) or a step fails.
  virtual bool replaceTree(const std::string& source, const std::string& target);
  // What the last of them that failed met: "<path>: <the host's reason>".
  const std::string& failure() const { return failure_m; }

  // The engine's, over the file proxy.
  static MigrContainerFiles* instance();

 protected:
  // Keeps why a step of the file work failed: false.
  bool failed(const std::string& path, int code);

  std::string failure_m;
};

#endif
