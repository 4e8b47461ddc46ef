// Scratch directories, files and captured error reports for tests.
#ifndef KELDO_TESTS_SUPPORT_TEST_FILES_H
#define KELDO_TESTS_SUPPORT_TEST_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A fresh working directory for one case (of the process, and so of the
// file API, whose paths are relative to it): the process works in it until
// the object goes, which removes it with what is in it (links are not
// followed; directories a test made unwritable are opened up first).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_m; }

 private:
  std::string path_m;
  std::string old_m;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& data);
bool fileExists(const std::string& path);

// Error reports, as the error service hands them over.
struct Report {
  std::uint32_t type;
  std::uint32_t cls;
  std::string user;
  std::string file;
  std::string info;
};
// Sends every report to the capture (the report returns 0) from now on.
void captureReports();
const std::vector<Report>& reports();
void clearReports();
// A report of that type and class whose info holds infoPart.
bool reported(std::uint32_t type, std::uint32_t cls, const std::string& infoPart);

}  // namespace testsupport

#endif
