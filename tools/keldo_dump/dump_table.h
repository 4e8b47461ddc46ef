// One table file as text, read from its bytes at the format level: the file's
// own header and descriptors say everything, no database code is involved, so
// the text can judge what the database wrote.
//
//   table <name> max=<m> reclen=<r> first=<f> records=<c>
//   fields <field>:<type> ...          every field but "__oi__" and "__sc__"
//   rec <slot> <field>=<value> ...     per used slot, slots counted from 0
//
// Types: UC uchar, CH char, SH short, US ushort, UI uint, I int, UL ulong,
// L long, T time, S<n> string, B<n> binary. Numbers are decimal (CH, SH, I
// and L signed); a string is quoted up to its first zero byte or the field
// end with \" \\ and \xNN escapes; binary is 0x and two hex digits a byte.
#ifndef KELDO_TOOLS_KELDO_DUMP_DUMP_TABLE_H
#define KELDO_TOOLS_KELDO_DUMP_DUMP_TABLE_H

#include <cstddef>
#include <string>

// The text of a table file's bytes, appended to text; false with the reason
// in error (text untouched) when the file is cut short or inconsistent.
bool kd_dumpTable(const unsigned char* file, std::size_t size, std::string& text, std::string& error);

// A text quoted and escaped as the dump prints it.
std::string kd_quoteText(const unsigned char* bytes, std::size_t length);

#endif
