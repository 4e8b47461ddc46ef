// The fixture's description of a container, one statement a line (blank
// lines and "#" comments allowed):
//
//   container version=A3.300 [name=N]        first, once (name "keldo" when not given)
//   table <RecordClass> [add=<field>:<type>]  a class of the rules by its class name;
//                                             add: one more field after the class's
//   table <name> max=<n> fields=<f>:<type>,...  a table of that name and layout
//   rec <field>=<value> ...                   a record in the current table's next slot;
//                                             other fields keep their default
//
// Types UL, L, US, SH, UC, CH (d_ULong, d_Long, d_UShort, d_Short, d_Octet,
// d_Char) and S<n> (a text of n bytes). Numbers are decimal or 0x-hex;
// negative decimals only for the signed types, whose hex values give the
// bit pattern. Texts are quoted, with the escapes \" \\ and \xNN; a text may
// fill its field (no terminator stored then). A value of a name may be
// quoted too.
#ifndef KELDO_TOOLS_FIXTUREKIT_FIXTUREDESC_H
#define KELDO_TOOLS_FIXTUREKIT_FIXTUREDESC_H

#include <cstddef>
#include <string>
#include <vector>

#include "tools/fixturekit/FixtureLayout.h"

// One given field value: the field's length in bytes, host order (a text
// zero-padded).
struct FixtureValue {
  std::size_t field;  // index in the layout
  std::vector<unsigned char> bytes;
};

struct FixtureTable {
  FixtureLayout layout;
  std::vector<std::vector<FixtureValue>> records;  // in slot order
};

struct FixtureDesc {
  std::string version;
  std::string name = "keldo";
  std::vector<FixtureTable> tables;
};

// Parses a description; false with "<sourceName>:<line>: <reason>" in error.
bool fixtureParse(const std::string& text, const std::string& sourceName, FixtureDesc& desc, std::string& error);

#endif
