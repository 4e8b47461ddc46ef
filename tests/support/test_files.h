// Scratch directories, files and captured error reports for tests.
#ifndef KELDO_TESTS_SUPPORT_TEST_FILES_H
#define KELDO_TESTS_SUPPORT_TEST_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Where tests make their scratch files and directories: TMPDIR, or /tmp where
// it is unset or empty.
std::string scratchBase();

// A fresh directory PREFIX followed by six characters under scratchBase(),
// made as mkdtemp makes one: its path, "" when it cannot be made. Should the
// process that made it end through exit() before removeScratchDir (a death
// test's child, which never reaches the test's clean-up), the directory goes
// then, with what is in it; a child forked after it was made leaves it alone.
std::string makeScratchDir(const std::string& prefix);
// Removes a directory makeScratchDir made, with what is in it (links are not
// followed; directories a test made unwritable are opened up first).
void removeScratchDir(const std::string& path);

// A character device NAME of its own for a test to write, so that no test
// writes the machine's devices: major 1 with minor 3 is a null device, 5 a zero
// device, 7 a full one (every write fails with ENOSPC). False where it cannot
// be made (only the superuser may) or opened (a file system without devices).
bool makeDevice(const std::string& name, unsigned major, unsigned minor);

// A fresh working directory for one case (of the process, and so of the
// file API, whose paths are relative to it), made by makeScratchDir: the
// process works in it until the object goes, which removes it.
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

// Installs a trace printer's opener (platform/common/trc_printer.h) for the
// tests of the layers below the file API, which have none of their own: the
// C library's, "trc.log" in the working directory made anew or appended to.
void traceToFile();

}  // namespace testsupport

#endif
