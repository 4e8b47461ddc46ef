/*
 * Reads the next word of a debug command line with dbg_scanstr into the caller's buffer, refusing
 * over-long words rather than cutting them. A word counts as a number only when strtoul consumes
 * all of it without range error. nextNumber chains the two reads.
 */
#include "memory/krnltrc/krnl_words.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/trace/dbg_scan.h"

namespace krnltrc {

WordRead nextWord(char* line, int* index, char* word, std::size_t bufferSize) {
  char scanned[DBG_SCANSTR_SIZE] = {};
  word[0] = '\0';
  if (dbg_scanstr(line, index, scanned) != 0) return wordMissing;
  if (std::strlen(scanned) >= bufferSize) return wordTooLong;
  std::strcpy(word, scanned);
  return wordRead;
}

bool wholeNumber(const char* word, int base, unsigned long& value) {
  if (word[0] == '\0') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoul(word, &end, base);
  // Fails on trailing non-digits or ERANGE.
  return *end == '\0' && errno == 0;
}

bool nextNumber(char* line, int* index, int base, unsigned long& value) {
  char word[wordBuffer];
  return nextWord(line, index, word) == wordRead && wholeNumber(word, base, value);
}

bool startsWith(const char* word, const char* command, std::size_t length) {
  return std::strncmp(word, command, length) == 0;
}

}  // namespace krnltrc
