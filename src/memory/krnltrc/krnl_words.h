// What the three "krnl" command procedures share: reading the next word of
// the line into a command buffer, numbers that must be whole words, and the
// sub-command tests by prefix. Internal to the trace tool.
#ifndef KELDO_MEMORY_KRNLTRC_KRNL_WORDS_H
#define KELDO_MEMORY_KRNLTRC_KRNL_WORDS_H

#include <cstddef>
#include <cstdint>

namespace krnltrc {

// The command buffer: a word must fit it with its terminator.
constexpr std::size_t wordBuffer = 20;

enum WordRead { wordMissing, wordRead, wordTooLong };
// The next word into word (bufferSize bytes); a longer word is refused, never cut.
WordRead nextWord(char* line, int* index, char* word, std::size_t bufferSize = wordBuffer);
// The word as an unsigned number of that base, accepted only when the whole word is one.
bool wholeNumber(const char* word, int base, unsigned long& value);
// The next word as such a number.
bool nextNumber(char* line, int* index, int base, unsigned long& value);
// The word begins with the first length characters of command.
bool startsWith(const char* word, const char* command, std::size_t length);

}  // namespace krnltrc

#endif
