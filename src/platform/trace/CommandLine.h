// A word tokenizer over one console line, for command procedures written as
// classes. Words are separated by blanks only. The line is not copied: it
// must outlive the object.
#ifndef KELDO_PLATFORM_TRACE_COMMANDLINE_H
#define KELDO_PLATFORM_TRACE_COMMANDLINE_H

#include <cstdint>

class CommandLine {
 public:
  explicit CommandLine(const char* line);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Skips blanks from the position; true when a word follows.
  bool firstArg();
  // Skips the current word and the blanks after it; true when another word follows.
  bool nextArg();
  // True when the current word is a prefix of text (an empty word matches anything).
  bool checkArg(const char* text) const;
  // The number at the position, decimal or hexadecimal.
  unsigned long getULong() const;
  unsigned long getHex() const;
  // The current word, at most maxLen_i - 1 characters, and a NUL; nothing for maxLen_i 0.
  void getString(char* output, std::uint16_t maxLen_i) const;

 private:
  const char* str_m;
  std::uint16_t pos_m;
};

#endif
