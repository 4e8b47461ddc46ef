/*
 * Walks a space-separated command line word by word: firstArg and nextArg move a position to the
 * start of a word, and the getters read from that position without moving it.
 */
#include "platform/trace/CommandLine.h"

#include <cstdlib>

namespace {

// A word ends at a space or at the terminator.
bool isWordChar(char c) { return c != ' ' && c != '\0'; }

}  // namespace

CommandLine::CommandLine(const char* line) : str_m(line), pos_m(0) {}

CommandLine::~CommandLine() {}

bool CommandLine::firstArg() {
  while (str_m[pos_m] == ' ') ++pos_m;
  return str_m[pos_m] != '\0';
}

bool CommandLine::nextArg() {
  while (isWordChar(str_m[pos_m])) ++pos_m;
  return firstArg();
}

bool CommandLine::checkArg(const char* text) const {
  // Stops at the end of the current word and returns true if no character differed up to that
  // point.
  for (std::uint16_t i = 0; isWordChar(str_m[pos_m + i]); ++i) {
    if (str_m[pos_m + i] != text[i]) return false;
  }
  return true;
}

unsigned long CommandLine::getULong() const { return std::strtoul(str_m + pos_m, nullptr, 10); }

unsigned long CommandLine::getHex() const { return std::strtoul(str_m + pos_m, nullptr, 16); }

void CommandLine::getString(char* output, std::uint16_t maxLen_i) const {
  if (maxLen_i == 0) return;
  std::uint16_t i = 0;
  // Copies at most maxLen_i - 1 characters; for example, a maxLen_i of 4 and the word "hello" give
  // "hel".
  for (; i + 1 < maxLen_i && isWordChar(str_m[pos_m + i]); ++i) output[i] = str_m[pos_m + i];
  output[i] = '\0';
}
