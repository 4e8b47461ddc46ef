/*
 * Sends error-service reports into memory for tests that run in-process, or through a pipe out of
 * a forked child for runs that end the process, and gives each test a fresh temporary working
 * directory. SetUp clears the recorded reports and installs recordReport; runEnding forks,
 * installs forwardReport in the child, and the parent reads the pipe to its end, reaps the child
 * and parses the NUL-ended records. TearDown returns to the previous directory and restores owner
 * permissions before removing everything, so modes that tests set cannot block cleanup. main sets
 * up the file API before gtest starts.
 */
#include "migr_test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/common/err_service.h"
#include "platform/fshost/fs_host.h"

namespace mt {

namespace {

// Written by recordReport, read through reports(), and cleared only in SetUp.
std::vector<Report> reports_g;
// Set only in a forked child, before forwardReport is installed.
int reportPipe_g = -1;

// A null name or info is stored as an empty string; every report returns 0.
std::uint32_t recordReport(std::uint32_t type, std::uint32_t cls, const char* name, const char*, int,
                           const char* info) {
  reports_g.push_back(Report{type, cls, name ? name : "", info ? info : ""});
  return 0;
}

// One record per report on the pipe: type, class, user and info, tab-separated,
// ended by a NUL (an info may hold lines of its own).
std::uint32_t forwardReport(std::uint32_t type, std::uint32_t cls, const char* name, const char*, int,
                            const char* info) {
  std::ostringstream line;
  line << type << '\t' << cls << '\t' << (name ? name : "") << '\t' << (info ? info : "") << '\0';
  const std::string text = line.str();
  // A failed write ends the child with status 99, apart from every status the code under test
  // gives.
  if (::write(reportPipe_g, text.data(), text.size()) < 0) _exit(99);
  // Classes above ERR_CLASS_RECOV end the child only after their record is written, so the parent
  // always has the report that goes with the status.
  if (cls > ERR_CLASS_RECOV) _exit(ERR_EXIT_STATUS);
  return 0;
}

// Splits the text at each NUL, then takes type, class and user as the first three tab-separated
// fields; info takes the rest of the record, so it may hold tabs and newlines. stoul throws on an
// empty or non-numeric field.
std::vector<Report> parseReports(const std::string& text) {
  std::vector<Report> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line, '\0')) {
    std::istringstream fields(line);
    Report r;
    std::string type, cls;
    std::getline(fields, type, '\t');
    std::getline(fields, cls, '\t');
    std::getline(fields, r.user, '\t');
    std::getline(fields, r.info, '\0');
    r.type = static_cast<std::uint32_t>(std::stoul(type));
    r.cls = static_cast<std::uint32_t>(std::stoul(cls));
    out.push_back(r);
  }
  return out;
}

}  // namespace

const std::vector<Report>& reports() { return reports_g; }

Ended runEnding(const std::function<void()>& body) {
  int fds[2];
  Ended ended;
  // If the pipe cannot be made, the result keeps status -1 and has no reports.
  if (::pipe(fds) != 0) return ended;
  // Flushes stdio before the fork so buffered output is not written twice, once by each process.
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    reportPipe_g = fds[1];
    err_set_handler(forwardReport);
    body();
    // _exit skips atexit handlers and the stdio flush in the child.
    _exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // status stays -1 when the child was ended by a signal.
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  ended.reports = parseReports(text);
  return ended;
}

// Reads the whole file in binary; a missing file gives "".
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Keeps the permission and special bits only, and returns 0 when stat fails.
unsigned modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void ScratchTest::SetUp() {
  reports_g.clear();
  err_set_handler(recordReport);
  before_m = std::filesystem::current_path().string();
  std::string tmpl = (std::filesystem::temp_directory_path() / "migrtestXXXXXX").string();
  // mkdtemp overwrites the XXXXXX in tmpl's own buffer, so tmpl then holds the real directory
  // name.
  ASSERT_NE(nullptr, ::mkdtemp(&tmpl[0]));
  dir_m = tmpl;
  std::filesystem::current_path(dir_m);
}

void ScratchTest::TearDown() {
  std::filesystem::current_path(before_m);
  std::error_code ec;
  // The root comes first so the iterator can enter it.
  std::filesystem::permissions(dir_m, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           dir_m, std::filesystem::directory_options::skip_permission_denied, ec)) {
    // Links are skipped because permissions would follow them to their targets, which may lie
    // outside the scratch directory.
    if (!entry.is_symlink(ec))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  // The error_code overloads make cleanup failures silent instead of throwing.
  std::filesystem::remove_all(dir_m, ec);
}

}  // namespace mt

// The file API serves the engine without the node started.
int main(int argc, char** argv) {
  // FSinit runs once, before any test touches the file API.
  FSinit();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
