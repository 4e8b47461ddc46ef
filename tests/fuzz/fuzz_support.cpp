/*
 * Keeps one scratch directory per process and a simulated character line for the node's shell and
 * link. setUpInNode makes the directory and silences error reports, and setUp adds the start of
 * the file API; a static flag lets each run only once. A target calls freshNodeRoot to empty the
 * root and install receiveChars and sendChars, then lineFrom to point them at its input, and
 * endInput when it is done. The line's state lives in the three line globals, which the callbacks
 * share with the functions that reset them.
 */
#include "fuzz_support.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/err_service.h"
#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_links.h"
#include "platform/fshost/fs_proc.h"
#include "platform/fsapi/fsapi.h"

namespace {

// Prints nothing and returns 0 for every report.
std::uint32_t quietReport(std::uint32_t, std::uint32_t, const char*, const char*, int, const char*) { return 0; }

std::string scratch_g;

constexpr std::size_t LINE_ROOM = 1 << 20;
const std::uint8_t* lineInput_g = nullptr;
std::size_t lineLeft_g = 0;
std::string lineOutput_g;

int receiveChars(char* buffer, int, int nbytes, std::uint32_t) {
  // Once the input is used up this returns 0 bytes, which the header calls a time-out; handing out
  // one byte per call makes the shell read keystroke by keystroke.
  if (nbytes < 1 || lineLeft_g == 0) return 0;
  buffer[0] = static_cast<char>(*lineInput_g++);
  --lineLeft_g;
  return 1;
}

int sendChars(const char* buffer, int nbytes, std::uint32_t) {
  if (nbytes > 0) lineOutput_g.append(buffer, static_cast<std::size_t>(nbytes));
  return nbytes;
}

// libFuzzer ends a run through exit(): the scratch goes with the process.
void removeScratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch_g, ec);
}

}  // namespace

namespace fz {

void setUpInNode() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so it needs the
  // writable, terminated copy below.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/keldo_fuzz.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) std::abort();
  scratch_g = name.data();
  std::atexit(removeScratch);
  err_set_handler(quietReport);
}

void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  setUpInNode();
  FSinit();
}

void makeDir(const std::string& name) {
  // An existing directory is accepted, so makeDir can be called for every input.
  if (::mkdir(path(name).c_str(), 0777) != 0 && errno != EEXIST) std::abort();
}

std::string path(const std::string& name) { return scratch_g + "/" + name; }

void lineFrom(const std::uint8_t* data, std::size_t size) {
  // Room once for what any input sends: an output that grows is no leak either.
  if (lineOutput_g.capacity() < LINE_ROOM) lineOutput_g.reserve(LINE_ROOM);
  lineInput_g = data;
  lineLeft_g = size;
  lineOutput_g.clear();
}

const std::string& lineOutput() { return lineOutput_g; }

std::string freshNodeRoot() {
  FProcContainer::closeAllFiles();
  FProcContainer::initFProc();
  const std::string root = path("root");
  makeDir("root");
  std::error_code ec;
  // Errors are ignored, so an entry that cannot be removed does not stop the input.
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) std::filesystem::remove_all(entry.path(), ec);
  // Without its root and its line the shell cannot run an input at all.
  if (fsSetNodeRoot(root.c_str()) != 0) std::abort();
  t_fsProcessCbks cbks{receiveChars, sendChars, 0, 0, nullptr};
  if (FSprocessCbks(&cbks) != FS_OK) std::abort();
  return root;
}

void endInput() {
  fsForgetAllHeads();
  fsForgetLinkedFiles();
}

std::string writeFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string file = path(name);
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return file;
}

}  // namespace fz
