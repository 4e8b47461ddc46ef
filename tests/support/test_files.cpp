/*
 * Test helpers for scratch directories, small file I/O, capturing error-service reports and
 * sending trace output to a file. makeScratchDir records each directory with its creating pid in a
 * function-local list. On its first success it also registers an exit handler that removes this
 * process's entries. removeScratchDir deletes a tree and drops its entry, and ScratchDir wraps
 * both while switching the working directory. Captured reports go into one vector, which reports,
 * clearReports and reported read.
 */
#include "test_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/common/err_service.h"
#include "platform/common/trc_printer.h"

namespace testsupport {

namespace {

std::vector<Report> reports_g;

std::uint32_t capture(std::uint32_t errortype, std::uint32_t errorclass, const char* name, const char* file, int,
                      const char* errorinfo) {
  // Handler for err_set_handler: null strings become empty ones and the line number is dropped.
  // The 0 returned is what the report call then gives its caller.
  reports_g.push_back(Report{errortype, errorclass, name ? name : "", file ? file : "", errorinfo ? errorinfo : ""});
  return 0;
}

// Gives every directory below dir, never through a link, mode 0777.
void openUp(const std::filesystem::path& dir) {
  std::error_code ec;
  // A directory that cannot be read sets ec and leaves the loop empty; symlink_status keeps links
  // to directories from being entered or chmodded.
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.symlink_status(ec).type() != std::filesystem::file_type::directory) continue;
    std::filesystem::permissions(entry.path(), std::filesystem::perms::all, ec);
    openUp(entry.path());
  }
}

void removeTree(const std::string& path) {
  // Unwritable directories would make remove_all fail partway, so their modes are widened first;
  // errors are ignored.
  openUp(path);
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// The scratch directories still standing, each with the process that made it.
struct MadeDir {
  pid_t maker;
  std::string path;
};

std::vector<MadeDir>& madeDirs() {
  static std::vector<MadeDir> dirs;
  return dirs;
}

void removeLeftDirs() {
  for (const MadeDir& made : madeDirs())
    if (made.maker == ::getpid()) removeTree(made.path);
}

}  // namespace

std::string scratchBase() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

std::string makeScratchDir(const std::string& prefix) {
  std::string pattern = scratchBase() + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the six Xs in place, so pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return std::string();
  // The list is made before the handler is registered, so it outlives the handler's run at exit.
  std::vector<MadeDir>& dirs = madeDirs();
  // The static makes registration happen once per process, on the first directory made.
  static const bool atExit = std::atexit(removeLeftDirs) == 0;
  (void)atExit;
  dirs.push_back(MadeDir{::getpid(), pattern});
  return pattern;
}

void removeScratchDir(const std::string& path) {
  removeTree(path);
  std::vector<MadeDir>& dirs = madeDirs();
  // Erasing the entry keeps the exit handler from removing the path a second time.
  dirs.erase(std::remove_if(dirs.begin(), dirs.end(), [&](const MadeDir& made) { return made.path == path; }),
             dirs.end());
}

bool makeDevice(const std::string& name, unsigned major, unsigned minor) {
  if (::mknod(name.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0) return false;
  // The open proves the node is usable; on failure the node is unlinked, so no stray device file
  // stays.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    ::unlink(name.c_str());
    return false;
  }
  ::close(fd);
  return true;
}

ScratchDir::ScratchDir() : path_m(makeScratchDir("keldo")) {
  // Without a directory the case cannot run, so the process aborts.
  if (path_m.empty()) std::abort();
  old_m = std::filesystem::current_path();
  std::filesystem::current_path(path_m);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The working directory is restored before removal; a failure to return is ignored, so the
  // destructor does not throw.
  std::filesystem::current_path(old_m, ec);
  removeScratchDir(path_m);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // A missing or unreadable file gives an empty string.
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& data) {
  // Creates or truncates the file; write errors are not reported.
  std::ofstream(path, std::ios::binary) << data;
}

// access follows links, so a dangling link counts as absent.
bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void captureReports() {
  reports_g.clear();
  err_set_handler(capture);
}

const std::vector<Report>& reports() { return reports_g; }
void clearReports() { reports_g.clear(); }

bool reported(std::uint32_t type, std::uint32_t cls, const std::string& infoPart) {
  for (const Report& r : reports_g) {
    // Substring match: an empty infoPart matches any report of that type and class.
    if (r.type == type && r.cls == cls && r.info.find(infoPart) != std::string::npos) return true;
  }
  return false;
}

void traceToFile() {
  trc_set_opener([](const char* name, bool append, int* error) {
    std::FILE* file = std::fopen(name, append ? "a" : "w");
    *error = file == nullptr ? -errno : 0;
    return file;
  });
}

}  // namespace testsupport
