#include "trace_test_support.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "exec/exec_port.h"
#include "migrator/MigrStart.h"
#include "platform/common/err_service.h"

namespace tt {

namespace {

std::vector<std::string> chunks_g;
std::vector<Report> reports_g;

std::uint32_t capture(std::uint32_t errortype, std::uint32_t errorclass, const char* name, const char* file, int,
                      const char* errorinfo) {
  reports_g.push_back(Report{errortype, errorclass, name ? name : "", file ? file : "", errorinfo ? errorinfo : ""});
  return 0;
}

// Test directories hold plain files and directories only.
void removeTree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat st;
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        removeTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

}  // namespace

void runTests() {
  exec_set_idle_advance(false);
  testing::InitGoogleTest(&argcount, argarray);
  if (std::uint32_t rc = MigrRootStart()) std::exit(static_cast<int>(rc & 0x3F) | 64);
  std::exit(RUN_ALL_TESTS());
}

int captureSink(char* text, int length) {
  chunks_g.emplace_back(text, static_cast<std::size_t>(length));
  return length;
}

const std::vector<std::string>& chunks() { return chunks_g; }

std::string captured() {
  std::string all;
  for (const std::string& c : chunks_g) all += c;
  return all;
}

void clearCaptured() { chunks_g.clear(); }

void captureReports() {
  reports_g.clear();
  err_set_handler(capture);
}

const std::vector<Report>& reports() { return reports_g; }
void clearReports() { reports_g.clear(); }

TempDir::TempDir() {
  char tmpl[] = "/tmp/keldo_trcXXXXXX";
  path_m = mkdtemp(tmpl);
  char old[4096];
  old_m = getcwd(old, sizeof old);
  if (chdir(path_m.c_str()) != 0) std::abort();
}

TempDir::~TempDir() {
  if (chdir(old_m.c_str()) != 0) std::abort();
  removeTree(path_m);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace tt
