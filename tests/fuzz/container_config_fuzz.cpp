// The container's "config" file as the database reads it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "datamngt/error/DmConfigFile.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fz::setUp();
  fz::writeFile("config", data, size);
  CDmConfigFile config(fz::path("").c_str());
  // Every text read ends inside its field, whatever the file holds.
  for (const char* text : {config.getDatabaseName(), config.getDatabaseVersion(), config.getDatabaseShelf(),
                           config.getDatabaseNt(), config.getDatabaseFormat()}) {
    if (std::strlen(text) >= CDmConfigFile::textSize) std::abort();
  }
  for (unsigned i = 0; config.getTraceName(i) != nullptr; ++i) {
    if (std::strlen(config.getTraceName(i)) >= CDmConfigFile::traceNameSize) std::abort();
  }
  return 0;
}
