// What the fuzz targets share: a private scratch directory made once (the
// working directory stays, for libFuzzer's own relative paths), the error
// service quiet and returning (a fault that ends the tool is only counted),
// files written from the input, and for the node's shell and link a node root
// in the scratch directory with the input on the character line.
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

// The node's character line, for the targets that play the shell's user or
// the link's peer: the receive callback hands out the input a byte at a time
// and answers a time-out once it is used up; the send callback gathers what
// goes out. Starts the line on the input and empties the output.
void lineFrom(const std::uint8_t* data, std::size_t size);
// What went out on the line since lineFrom.
const std::string& lineOutput();
// A fresh node root: the scratch folder "root" made empty and the node's root,
// the file layer's records cleared (their descriptors closed, the working
// directory the root) and the line's callbacks installed. The root's path.
std::string freshNodeRoot();
// The end of an input on the node root: the heads the file layer keeps of the
// files it made and its record of the files it linked go with them (the next
// fresh root removes the files), so that an input frees what it took and
// libFuzzer finds no leak to look for: an input that leaves an allocation
// behind is run again, and the whole heap searched for a leak.
void endInput();

}  // namespace fz

#endif
