// The configuration file: its path tables and the command tags after them.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "migrator/MigrConfig.h"
#include "migrator/MigrConfigFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fz::setUp();
  const std::string file = fz::writeFile("site.cfg", data, size);
  MigrConfig::setConfigFielName(file.c_str());
  MigrConfig reader;
  MigrConfigFile tables(reader);
  std::string from, to;
  int position = 0;
  // The lookups' results are dropped: the target only checks that parsing any bytes comes back.
  tables.getCloningPaths(from, to, position);
  tables.getFirstDBVersion("3.3", "3.5", from, to);
  std::vector<std::string> words;
  for (const char* tag : {"CDE_FILE_PATH", "NT", "CHAIN", "EXT", "LOOPBACK"}) reader.readKeywordLine(tag, words);
  MigrConfig::TagLine line;
  for (const char* tag : {"NT", "CHAIN", "EXT", "LOOPBACK"}) {
    // A tag line that is found must span at least one character and end within the configuration
    // text; otherwise the trap stops on that input.
    if (MigrConfig::findTagLine(reader.getConfigText(), tag, 19, line) &&
        (line.start >= line.next || line.next > reader.getConfigText().size()))
      __builtin_trap();
  }
  return 0;
}
