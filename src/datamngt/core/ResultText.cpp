/*
 * Result codes become report text through a linear search of a fixed table, and 32-bit values
 * become bare lower-case hexadecimal.
 */
#include "datamngt/core/ResultText.h"

#include <cstdio>

namespace {

// One entry pairs a result code with its fixed text.
struct T_ResultText {
  T_DMresult code;
  const char* text;
};

// 0x3503D, the where operations' "not found", has no text of its own.
const T_ResultText resultTexts[] = {
    {0, "ok"},
    {0x35001, "table name too long"},
    {0x35002, "table exists already"},
    {0x35003, "class/table does not exist"},
    {0x35004, "invalid table id"},
    {0x35005, "conversion error"},
    {0x35006, "max nbr of object/records reached"},
    {0x35007, "no storage space free anymore"},
    {0x35008, "field name too long "},
    {0x35009, "field type unknown"},
    {0x3500A, "max record length exeeded"},
    {0x3500B, "persistency level error"},
    {0x3500C, "max nbr of tables reached"},
    {0x3500D, "invalid field description"},
    {0x3500E, "lock failed due to timeout"},
    {0x3500F, "field does not exist"},
    {0x35010, "invalid field identity"},
    {0x35011, "file does not exist"},
    {0x35012, "file does exist"},
    {0x35014, "dml syntax error"},
    {0x35015, "invalid object/record id"},
    {0x35016, "invalid table name"},
    {0x35017, "invalid magic number"},
    {0x35019, "persistency storage not present"},
    {0x3501B, "operation not allowed"},
    {0x3501C, "already unlocked"},
    {0x3501D, "notification attach failed"},
    {0x3501E, "file system error"},
    {0x3501F, "dml error"},
    {0x35020, "invalid path name"},
    {0x35033, "function not implemented"},
    {0x35034, "notiy"},
    {0x35035, "backup zone corrupted"},
    {0x35036, "file header corrupted"},
    {0x35037, "delete tables"},
    {0x35038, "invalid header sumcheck"},
    {0x35039, "field name already defined"},
    {0x3503A, "file corrupt"},
    {0x3503B, "cache corrupt"},
    {0x3503C, "file record sumcheck invalid"},
    {0x35065, "out of memory"},
    {0x35067, "different class schema"},
};

}  // namespace

const char* dm_error(T_DMresult result) {
  // Every entry is scanned and the first equal code wins, so a result of 0 gives "ok".
  for (const T_ResultText& r : resultTexts) {
    if (r.code == result) return r.text;
  }
  return "unknown error";
}

std::string dm_hex(std::uint32_t value) {
  // Twelve bytes hold the widest value, eight hex digits, plus the terminator, so snprintf never
  // truncates.
  char text[12];
  // The cast gives %lx the unsigned long it expects, whatever type std::uint32_t is on the
  // platform.
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}
