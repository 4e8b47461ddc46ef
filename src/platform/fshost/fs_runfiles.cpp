#include "platform/fshost/fs_runfiles.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/common/run_key.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_walk.h"
#include "platform/fshost/fs_call.h"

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
// would be made (a writer refuses to, but the name still stands for it). 0,
// or the failure of a resolution that found no place at all.
int placeOf(const std::string& path, FsTarget& target) {
  const int rc = fsResolveTarget(path, FsLinks::follow, target);
  return target.resolved() ? 0 : rc;
}

// Whether target's directory is the tree's directory or lies below it: 1,
// 0, or minus the host's error number of a climb that failed, which cannot
// tell.
int inTree(const FsTarget& target, const FsTarget& tree) {
  if (!tree.file.known() || !target.resolved()) return 0;
  return fsDirWithin(*target.dir, tree.file);
}

// The role of a file of the run that an entry below dir is, by identity: the
// entries a directory's emptying removes. 0 with role set (null where none
// is), or the file API's code of a directory that could not be read, whose
// entries the emptying would remove unseen.
int roleOfEntryBelow(const std::string& dir, const char*& role) {
  role = nullptr;
  FsTreeWalk walk(dir, FsTreeWalk::Root::followedUnheld);
  while (role == nullptr && walk.next()) {
    if (walk.event() != FsTreeWalk::Event::entry || walk.kind() != FsKind::regular) continue;
    FsTarget entry;
    if (const int rc = fsTargetAt(walk.dir(), std::string(walk.name()), entry)) return fsNodeCode(rc);
    for (const RunFile& file : runFiles()) {
      if (file.tree) continue;
      FsTarget now;
      if (const int rc = fsTargetNow(file.target, now)) return fsNodeCode(rc);
      if (now.reaches(entry)) role = file.role;
    }
  }
  return role != nullptr ? 0 : walk.error();
}

// The role a scratch name of each kind (run_key.h) has as the run's: a
// temporary's wherever it stands, as it is made beside the file it replaces;
// the others' only in the working directory.
const char* const scratchRoles[runScratchKinds] = {
    fsRoleZone,      fsRoleWorkDirectory, fsRoleWorkDirectory, fsRoleWorkDirectory,
    fsRoleTemporary, fsRoleTemporary,     fsRoleTemporary,     fsRoleTemporary,
};

bool inWorkingDirectory(const FsTarget& target) {
  FsDirRef working;
  return FsDir::open(".", working) == 0 && target.directory == working->id();
}

}  // namespace

void fsRunFileAdd(const FsTarget& target, const char* role) { runFiles().push_back(RunFile{target, role, false}); }

// The run's files are names the option checks resolved already: one that no
// longer resolves is kept as it stands, a target no file reaches.
void fsRunFileAdd(const std::string& path, const char* role) {
  FsTarget target;
  static_cast<void>(placeOf(path, target));
  fsRunFileAdd(target, role);
}

// The same for a tree: one that no longer resolves reaches no file.
void fsRunTreeAdd(const std::string& dir, const char* role) {
  FsTarget target;
  static_cast<void>(placeOf(dir, target));
  runFiles().push_back(RunFile{target, role, true});
}

const FsTarget* fsRunTarget(const char* role) {
  for (const RunFile& file : runFiles()) {
    if (!file.tree && std::strcmp(file.role, role) == 0) return &file.target;
  }
  return nullptr;
}

int fsRunFileRole(const FsTarget& target, const char*& role) {
  role = nullptr;
  for (const RunFile& file : runFiles()) {
    // Where nothing stands, the name decides: a run's file made or replaced since needs no new look.
    FsTarget now = file.target;
    if (target.file.known() && !file.tree) {
      if (const int rc = fsTargetNow(file.target, now)) return fsNodeCode(rc);
    }
    const int found = file.tree ? inTree(target, file.target) : now.reaches(target) ? 1 : 0;
    if (found < 0) return fsNodeCode(found);
    if (found > 0) {
      role = file.role;
      return 0;
    }
  }
  return 0;
}

int fsRunFileRole(const std::string& name, const char*& role) {
  role = nullptr;
  FsTarget target;
  if (const int rc = placeOf(name, target)) return fsNodeCode(rc);
  return fsRunFileRole(target, role);
}

const char* fsRunFileNamed(const FsDir& dir, const std::string& name) {
  for (const RunFile& file : runFiles()) {
    if (!file.tree && file.target.name == name && dir.id() == file.target.directory) return file.role;
  }
  return nullptr;
}

int fsRunFileBeneath(const FsTarget& top, const char*& role) {
  role = nullptr;
  if (top.kind != FsKind::directory) return 0;
  const std::string dir = top.path();
  for (const RunFile& file : runFiles()) {
    const int below = file.target.resolved() ? fsDirWithin(*file.target.dir, top.file) : 0;
    const int holds = file.tree ? fsHostDirWithin(dir, file.target.file) : 0;
    if (below < 0 || holds < 0) return fsNodeCode(below < 0 ? below : holds);
    if (below > 0 || holds > 0) {
      role = file.role;
      return 0;
    }
  }
  return roleOfEntryBelow(dir, role);
}

int fsRunWriterCheck(const FsTarget& target, bool devicesToo, const char** role) {
  if (const int rc = fsRunFileRole(target, *role)) return rc;
  if (*role != nullptr) return -EEXIST;
  const bool device = target.kind == FsKind::charDevice;
  return fsTargetWritable(target, device ? FsWriteWay::inPlace : FsWriteWay::replacing, devicesToo);
}

const char* fsRunScratchRole(const FsTarget& target) {
  std::string key;
  const RunScratch kind = run_scratch_kind(target.name, &key);
  if (kind == runScratchKinds || key != run_key()) return nullptr;
  return run_scratch_is_temporary(kind) || inWorkingDirectory(target) ? scratchRoles[kind] : nullptr;
}

void fsRunFilesClear() { runFiles().clear(); }
