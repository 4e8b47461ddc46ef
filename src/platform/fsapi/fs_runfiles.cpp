#include "platform/fsapi/fs_runfiles.h"

#include <sys/stat.h>

#include <vector>

#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_replace.h"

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
  return nullptr;
}

void fsRunFilesClear() { runFiles().clear(); }
