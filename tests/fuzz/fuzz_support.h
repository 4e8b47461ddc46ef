// What the fuzz targets share: a private working directory made once, the
// error service quiet and returning (a fault that ends the tool is only
// counted), and files written from the input.
#ifndef KELDO_TESTS_FUZZ_FUZZ_SUPPORT_H
#define KELDO_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fz {

// Enters a fresh directory below $TMPDIR (or /tmp), starts the file API and
// installs the quiet error handler; once per process.
void setUp();
// Writes the bytes into the file (created or truncated) of the working directory.
void writeFile(const std::string& name, const std::uint8_t* data, std::size_t size);

}  // namespace fz

#endif
