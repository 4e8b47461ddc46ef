// The command line and the command file: the input's lines are the words of
// a command line, and the same bytes are a command file.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "migrator/MigrOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fz::setUp();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args{"keldo"};
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    args.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  setOptionDefaults();
  readCommandLine(args);
  const std::string file = fz::writeFile("c.cmd", data, size);
  setOptionDefaults();
  readCommandLine({"keldo", "-cmdfile", file});
  return 0;
}
