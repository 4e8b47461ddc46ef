// What the fuzz targets share: a private scratch directory made once (the
// working directory stays, for libFuzzer's own relative paths), the error
// service quiet and returning (a fault that ends the tool is only counted),
// and files written from the input.
#ifndef KELDO_TESTS_FUZZ_FUZZ_SUPPORT_H
#define KELDO_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fz {

// Makes a fresh directory below $TMPDIR (or /tmp), removed when the process
// exits, starts the file API and installs the quiet error handler; once per
// process.
void setUp();
// The same inside the node, whose start has already started the file API.
void setUpInNode();
// Makes that directory in the scratch directory (it may exist).
void makeDir(const std::string& name);
// The path of name in the scratch directory.
std::string path(const std::string& name);
// Writes the bytes into that file (created or truncated); its path.
std::string writeFile(const std::string& name, const std::uint8_t* data, std::size_t size);

}  // namespace fz

#endif
