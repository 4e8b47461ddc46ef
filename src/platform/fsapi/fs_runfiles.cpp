#include "platform/fsapi/fs_runfiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_walk.h"

namespace {

struct RunFile {
  FsTarget target;
  const char* role;
  bool tree;  // a directory whose every file is the run's
};

// Never destroyed: an exit-time writer may still ask.
std::vector<RunFile>& runFiles() {
  static auto* const files = new std::vector<RunFile>();
  return *files;
}

// Where a name leads: through a link that names nothing, the file it names
// would be made (a writer refuses to, but the name still stands for it).
FsTarget placeOf(const std::string& path) {
  FsTarget target;
  fsResolveTarget(path, FsLinks::follow, target);
  return target;
}

// Whether target's directory is the tree's directory or lies below it.
bool inTree(const FsTarget& target, const FsTarget& tree) {
  return tree.file.known() && !target.directoryPath.empty() && fsHostDirWithin(target.directoryPath, tree.file);
}

// The role of a file of the run that an entry below dir is, by identity: the
// entries a directory's emptying removes.
const char* roleOfEntryBelow(const std::string& dir) {
  FsTreeWalk walk(dir);
  while (walk.next()) {
    if (walk.event() != FsTreeWalk::Event::entry || walk.kind() != FsTreeWalk::Kind::file) continue;
    FsTarget entry;
    if (fsResolveTarget(walk.path(), FsLinks::refuse, entry) != 0) continue;
    for (const RunFile& file : runFiles()) {
      if (!file.tree && fsTargetNow(file.target).reaches(entry)) return file.role;
    }
  }
  return nullptr;
}

}  // namespace

void fsRunFileAdd(const FsTarget& target, const char* role) { runFiles().push_back(RunFile{target, role, false}); }

void fsRunFileAdd(const std::string& path, const char* role) { fsRunFileAdd(placeOf(path), role); }

void fsRunTreeAdd(const std::string& dir, const char* role) { runFiles().push_back(RunFile{placeOf(dir), role, true}); }

const char* fsRunFileRole(const FsTarget& target) {
  for (const RunFile& file : runFiles()) {
    // Where nothing stands, the name decides: a run's file made or replaced since needs no new look.
    const FsTarget now = target.file.known() && !file.tree ? fsTargetNow(file.target) : file.target;
    if (file.tree ? inTree(target, file.target) : now.reaches(target)) return file.role;
  }
  return nullptr;
}

const char* fsRunFileRole(const std::string& name) { return fsRunFileRole(placeOf(name)); }

const char* fsRunFileNamed(int dirFd, const std::string& name) {
  FsFileId directory;
  for (const RunFile& file : runFiles()) {
    if (file.tree || file.target.name != name) continue;
    struct stat st;
    if (!directory.known() && ::fstat(dirFd, &st) == 0) directory = fsFileIdOf(st);
    if (directory.known() && directory == file.target.directory) return file.role;
  }
  return nullptr;
}

const char* fsRunFileBeneath(const std::string& dir) {
  FsTarget top;
  if (fsResolveTarget(dir, FsLinks::follow, top) != 0 || top.kind != FsTargetKind::directory) return nullptr;
  for (const RunFile& file : runFiles()) {
    const bool below = !file.target.directoryPath.empty() && fsHostDirWithin(file.target.directoryPath, top.file);
    const bool holds = file.tree && fsHostDirWithin(top.path(), file.target.file);
    if (below || holds) return file.role;
  }
  return roleOfEntryBelow(dir);
}

int fsRunWriterCheck(const std::string& name, FsLinks links, bool devicesToo, const char** role) {
  *role = nullptr;
  FsTarget target;
  const int rc = fsResolveTarget(name, links, target);
  // A link that names nothing still says which file the name stands for.
  if ((rc == 0 || rc == FS_ENOTREG) && (*role = fsRunFileRole(target)) != nullptr) return -EEXIST;
  return rc != 0 ? rc : fsTargetWritable(target, FsWriteWay::inPlace, devicesToo);
}

void fsRunFilesClear() { runFiles().clear(); }
