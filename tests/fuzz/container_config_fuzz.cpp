// The container's "config" file as the database reads it.
#include "datamngt/error/DmConfigFile.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fz::setUp();
  fz::writeFile("config", data, size);
  CDmConfigFile config(fz::path("").c_str());
  config.getDatabaseName();
  return 0;
}
