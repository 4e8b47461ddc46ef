#include "platform/fsapi/fs_runfiles.h"

#include <sys/stat.h>

#include <vector>

#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_replace.h"
#include "platform/fsapi/fs_walk.h"

namespace {

struct RunFile {
  std::string path;
  const char* role;
  bool tree;
};

// Never destroyed: an exit-time writer may still ask.
std::vector<RunFile>& runFiles() {
  static auto* const files = new std::vector<RunFile>();
  return *files;
}

bool isCharDevice(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Whether path lies beneath dir, links followed.
bool beneath(const std::string& path, const std::string& dir) {
  const std::string top = fsHostCanonical(dir) + "/";
  return fsHostCanonical(path).compare(0, top.size(), top) == 0;
}

// The regular files of the run (not of its directories) as the host knows
// them now.
struct Identity {
  unsigned long long dev;
  unsigned long long ino;
  const char* role;
};

std::vector<Identity> fileIdentities() {
  std::vector<Identity> found;
  for (const RunFile& file : runFiles()) {
    struct stat st;
    if (!file.tree && ::stat(file.path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      found.push_back(Identity{st.st_dev, st.st_ino, file.role});
  }
  return found;
}

const char* roleOf(const std::vector<Identity>& files, unsigned long long dev, unsigned long long ino) {
  for (const Identity& file : files) {
    if (file.dev == dev && file.ino == ino) return file.role;
  }
  return nullptr;
}

// The role of a file of the run that an entry below dir is, by identity: the
// entries a directory's emptying removes (links it leaves alone).
const char* roleOfEntryBelow(const std::string& dir) {
  const std::vector<Identity> files = fileIdentities();
  if (files.empty()) return nullptr;
  FsTreeWalk walk(dir);
  while (walk.next()) {
    if (walk.event() != FsTreeWalk::Event::entry || walk.kind() != FsTreeWalk::Kind::file) continue;
    struct stat st;
    if (::lstat(walk.path().c_str(), &st) != 0) continue;
    if (const char* role = roleOf(files, st.st_dev, st.st_ino)) return role;
  }
  return nullptr;
}

}  // namespace

bool fsRunSameFile(const std::string& a, const std::string& b) { return fsHostSameFile(a, b) && !isCharDevice(a); }

void fsRunFileAdd(const std::string& path, const char* role) { runFiles().push_back(RunFile{path, role, false}); }

void fsRunTreeAdd(const std::string& dir, const char* role) { runFiles().push_back(RunFile{dir, role, true}); }

const char* fsRunFileRole(const std::string& name) {
  for (const RunFile& file : runFiles()) {
    if (file.tree ? beneath(name, file.path) : fsRunSameFile(name, file.path)) return file.role;
  }
  return nullptr;
}

const char* fsRunFileBeneath(const std::string& dir) {
  for (const RunFile& file : runFiles()) {
    if (beneath(file.path, dir) || (file.tree && (beneath(dir, file.path) || fsHostSameFile(dir, file.path))))
      return file.role;
  }
  return roleOfEntryBelow(dir);
}

const char* fsRunFileIdentity(unsigned long long dev, unsigned long long ino) {
  return roleOf(fileIdentities(), dev, ino);
}

void fsRunFilesClear() { runFiles().clear(); }
