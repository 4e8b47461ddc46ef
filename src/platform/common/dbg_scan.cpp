/*
 * Reads single words of a debug command line as text, numbers, booleans or MAC addresses.
 * get_substrings finds word n by counting runs of non-separator bytes. Each number scanner copies
 * that word into a local buffer and checks every character against the base before it stores the
 * result and advances *index, so a failed number scan leaves both untouched. dbg_ctoi and the case
 * and byte-swap helpers work on bare strings or memory instead.
 */
#include "platform/common/dbg_scan.h"

#include <cstring>

namespace {

// Ten characters plus the NUL; a longer word is cut, so "12345678901" reads as 1234567890.
constexpr int numberWordSize = 11;  // numbers are read from the first 10 characters
// The MAC buffer holds one character past this limit, so a longer word arrives cut to 20
// characters and fails the length test instead of passing as a shorter word.
constexpr int macWordLimit = 19;
constexpr int macGroups = 6;

bool isSeparator(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u <= 32 || u >= 127;
}

// 99 exceeds every base used here, so any non-alphanumeric character fails the digit tests;
// letters count from 10 in either case, so 'f' and 'F' both give 15.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

bool allDigits(const char* text, unsigned base) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (digitValue(*text) >= static_cast<int>(base)) return false;
  }
  return true;
}

std::uint32_t readDigits(const char* text, unsigned base) {
  std::uint32_t value = 0;
  for (; *text != '\0'; ++text) value = value * base + static_cast<std::uint32_t>(digitValue(*text));
  return value;
}

bool hasHexPrefix(const char* word) { return word[0] == '0' && (word[1] == 'x' || word[1] == 'X'); }

// Reads word *index as a number word; false when there is none.
bool numberWord(const char* line, const int* index, char (&word)[numberWordSize]) {
  return get_substrings(line, word, *index, numberWordSize) == 1;
}

// Shared tail of the number scanners: the word must be digits of base.
std::uint32_t scanDigits(const char* digits, unsigned base, int* index, std::uint32_t* value) {
  if (!allDigits(digits, base)) return DBG_ERR_NO_DIGIT;
  *value = readDigits(digits, base);
  ++*index;
  return 0;
}

}  // namespace

// Words count from 0, so for "set  mac x" and n 1 the output is "mac". Past the last word the
// output is emptied when size allows, and 0 is returned.
int get_substrings(const char* line, char* output, int n, int size) {
  const char* p = line;
  for (int word = 0;; ++word) {
    while (*p != '\0' && isSeparator(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !isSeparator(*p)) ++p;
    if (word == n) {
      int length = static_cast<int>(p - start);
      if (length > size - 1) length = size - 1;
      if (length > 0) std::memcpy(output, start, static_cast<std::size_t>(length));
      if (size > 0) output[length] = '\0';
      return 1;
    }
  }
  if (size > 0) output[0] = '\0';
  return 0;
}

std::uint32_t dbg_scanstrn(const char* line, int* index, char* result, int maxlen) {
  char word[DBG_SCANSTR_SIZE];
  if (get_substrings(line, word, *index, sizeof word) == 0) return DBG_ERR_NO_WORD;
  // A ";" word gives no value, yet it is stepped over, so the next scan reads the word after it.
  if (word[0] == ';') {
    ++*index;
    return DBG_ERR_NO_WORD;
  }
  const char* text = word;
  while (*text == '-') ++text;
  int size = maxlen != 0 ? maxlen : DBG_SCANSTR_SIZE;
  std::size_t length = std::strlen(text);
  if (length > static_cast<std::size_t>(size - 1)) length = static_cast<std::size_t>(size - 1);
  std::memcpy(result, text, length);
  result[length] = '\0';
  ++*index;
  return 0;
}

std::uint32_t dbg_scanstr(const char* line, int* index, char* result) { return dbg_scanstrn(line, index, result, 0); }

std::uint32_t dbg_scanint(const char* line, int* index, int* result) {
  char word[numberWordSize];
  if (!numberWord(line, index, word)) return DBG_ERR_NO_WORD;
  std::uint32_t value = 0;
  std::uint32_t rc = scanDigits(word, 10, index, &value);
  if (rc == 0) *result = static_cast<int>(value);
  return rc;
}

std::uint32_t dbg_scanunsignedshort(const char* line, int* index, std::uint16_t* result) {
  int value = 0;
  std::uint32_t rc = dbg_scanint(line, index, &value);
  if (rc == 0) *result = static_cast<std::uint16_t>(value);
  return rc;
}

std::uint32_t dbg_scansignedint(const char* line, int* index, int* result) {
  char word[numberWordSize];
  if (!numberWord(line, index, word)) return DBG_ERR_NO_WORD;
  // Only one "-" is dropped: "-12" gives -12, while "-" alone or "--12" fails with
  // DBG_ERR_NO_DIGIT.
  bool negative = word[0] == '-';
  std::uint32_t value = 0;
  std::uint32_t rc = scanDigits(word + (negative ? 1 : 0), 10, index, &value);
  if (rc == 0) *result = negative ? -static_cast<int>(value) : static_cast<int>(value);
  return rc;
}

std::uint32_t dbg_scanhex(const char* line, int* index, std::uint32_t* result) {
  char word[numberWordSize];
  if (!numberWord(line, index, word)) return DBG_ERR_NO_WORD;
  const char* digits = std::strlen(word) > 1 && hasHexPrefix(word) ? word + 2 : word;
  return scanDigits(digits, 16, index, result);
}

std::uint32_t dbg_scan32(const char* line, int* index, std::uint32_t* result) {
  char word[numberWordSize];
  if (!numberWord(line, index, word)) return DBG_ERR_NO_WORD;
  // "0x10" is 16. Without a prefix, "10" is decimal 10 and "1a" is hexadecimal 26. A word with a
  // letter past f fails before any base is chosen.
  if (hasHexPrefix(word)) return scanDigits(word + 2, 16, index, result);
  if (!allDigits(word, 16)) return DBG_ERR_NO_DIGIT;
  return scanDigits(word, allDigits(word, 10) ? 10 : 16, index, result);
}

std::uint32_t dbg_scanbool(const char* line, int* index, std::uint8_t* result) {
  std::uint32_t value = 0;
  if (dbg_scan32(line, index, &value) != 0) return DBG_ERR_NO_WORD;
  *result = value != 0 ? 1 : 0;
  return 0;
}

std::uint32_t dbg_scanmac(const char* line, int* index, std::uint8_t result[6]) {
  char word[macWordLimit + 2];
  if (get_substrings(line, word, *index, sizeof word) == 0 || std::strlen(word) > macWordLimit) return DBG_ERR_NO_WORD;
  std::uint8_t bytes[macGroups];
  const char* p = word;
  for (int group = 0; group < macGroups; ++group) {
    // One or two digits make the group's line for the hexadecimal scanner.
    char digits[3] = {};
    // Each group runs to the next "-" or ":", and its first one or two characters go to
    // dbg_scanhex as a one-word line, so "0a" gives 10.
    std::size_t length = std::strcspn(p, "-:");
    std::memcpy(digits, p, length < 2 ? length : 2);
    int at = 0;
    std::uint32_t value = 0;
    if (length == 0 || dbg_scanhex(digits, &at, &value) != 0) return DBG_ERR_NO_WORD;
    bytes[group] = static_cast<std::uint8_t>(value);
    p += length;
    bool last = group == macGroups - 1;
    // Groups one to five must stop at a separator and the sixth at the word's end, so five or
    // seven groups fail; result is written only once all six parse.
    if (last != (*p == '\0')) return DBG_ERR_NO_WORD;
    if (!last) ++p;
  }
  std::memcpy(result, bytes, sizeof bytes);
  ++*index;
  return 0;
}

long dbg_ctoi(const char* text, const char** end) {
  bool negative = *text == '-';
  if (negative) ++text;
  unsigned base = 10;
  // The prefix is read after the sign: "-0x1f" gives -31, "017" gives 15 and "0b101" gives 5. A
  // lone "0" takes base 8, steps over the 0 and yields 0.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  } else if (text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
    base = 2;
    text += 2;
  } else if (text[0] == '0') {
    base = 8;
    ++text;
  }
  unsigned long value = 0;
  for (; digitValue(*text) < static_cast<int>(base); ++text) value = value * base + static_cast<unsigned long>(digitValue(*text));
  if (end != nullptr) *end = text;
  return negative ? -static_cast<long>(value) : static_cast<long>(value);
}

void str_tolower(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
  }
}

bool is_on_str(const char* line, int* index) {
  char word[DBG_SCANSTR_SIZE];
  // Only two characters are compared, so "on" and "only" both count; a missing word is false.
  return get_substrings(line, word, *index, sizeof word) == 1 && std::strncmp(word, "on", 2) == 0;
}

// Reverses four bytes in place, so 11 22 33 44 becomes 44 33 22 11.
void dbg_swap_long(void* address) {
  unsigned char* b = static_cast<unsigned char*>(address);
  unsigned char t = b[0];
  b[0] = b[3];
  b[3] = t;
  t = b[1];
  b[1] = b[2];
  b[2] = t;
}

void dbg_swap_word(void* address) {
  unsigned char* b = static_cast<unsigned char*>(address);
  unsigned char t = b[0];
  b[0] = b[1];
  b[1] = t;
}
