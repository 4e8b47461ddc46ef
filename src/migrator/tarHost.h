// Where the tar module reaches the host: the file layer's safe-tree service.
// The writer takes its no-follow stats with full owner ids and sizes from it
// and writes the archive by the commit step; the reader creates its tree
// below the base directory through it, never following a symbolic link.
#ifndef KELDO_MIGRATOR_TARHOST_H
#define KELDO_MIGRATOR_TARHOST_H

#include <set>
#include <string>

#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_safetree.h"

// The tree an archive is unpacked into, and the regular files this
// extraction has created there (the only ones a hard link may copy).
class C_tarTargetDir : public C_fsSafeTree {
 public:
  int open(const std::string& baseDir) {
    files_m.clear();
    return C_fsSafeTree::open(baseDir);
  }
  void close() {
    files_m.clear();
    C_fsSafeTree::close();
  }

  // The regular files this extraction has created, by relative path.
  void remember(const std::string& relPath) { files_m.insert(relPath); }
  bool extracted(const std::string& relPath) const { return files_m.count(relPath) != 0; }

 private:
  std::set<std::string> files_m;
};

#endif
