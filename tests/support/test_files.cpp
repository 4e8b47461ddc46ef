#include "test_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/common/err_service.h"

namespace testsupport {

namespace {

std::vector<Report> reports_g;

std::uint32_t capture(std::uint32_t errortype, std::uint32_t errorclass, const char* name, const char* file, int,
                      const char* errorinfo) {
  reports_g.push_back(Report{errortype, errorclass, name ? name : "", file ? file : "", errorinfo ? errorinfo : ""});
  return 0;
}

// Gives every directory below dir, never through a link, mode 0777.
void openUp(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.symlink_status(ec).type() != std::filesystem::file_type::directory) continue;
    std::filesystem::permissions(entry.path(), std::filesystem::perms::all, ec);
    openUp(entry.path());
  }
}

}  // namespace

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/keldoXXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) std::abort();
  path_m = pattern;
  old_m = std::filesystem::current_path();
  std::filesystem::current_path(path_m);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::current_path(old_m, ec);
  openUp(path_m);
  std::filesystem::remove_all(path_m, ec);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void captureReports() {
  reports_g.clear();
  err_set_handler(capture);
}

const std::vector<Report>& reports() { return reports_g; }
void clearReports() { reports_g.clear(); }

bool reported(std::uint32_t type, std::uint32_t cls, const std::string& infoPart) {
  for (const Report& r : reports_g) {
    if (r.type == type && r.cls == cls && r.info.find(infoPart) != std::string::npos) return true;
  }
  return false;
}

}  // namespace testsupport
