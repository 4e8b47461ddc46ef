/*
 * Loads the configuration file through the file proxy and answers keyword and tag lookups on its
 * text. The constructor reads the whole file, then cuts the path block between the start marker's
 * line and the end marker's line. A missing file, a failed read or a missing marker goes to
 * migrFatal and leaves hasConfigData false. getFileInstance makes one shared reader lazily, and
 * fileName_m must be set before it, since construction and refreshBuffer both read that name.
 * Every readMyCmdLine goes through readKeywordLine, which joins '+' continuation lines, and then
 * converts or copies the words into the caller's buffers.
 */
#include "migrator/MigrConfig.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "migrator/MigrErrors.h"
#include "migrator/MigrFSProxy.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/nodecls/udro_assert.h"

const char* const MigrConfig::startMarker = "START_PATH_CFG";
const char* const MigrConfig::endMarker = "END_PATH_CFG";

std::string MigrConfig::fileName_m;
MigrConfig* MigrConfig::instance_m = nullptr;

namespace {

const char* const notFoundText = "Configuration file not found.";
const char* const corruptedText = "Configuration file is corrupted";
const char* const noMarkersText = "Missing Start,End path Delimiters in cfg file";

// Letters, digits and '_' count as word characters, so a match that touches one of them on either
// side is part of a longer word.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// What separates a tag from its value on a tag line.
const char* const tagBlanks = " \t";
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Runs of blanks separate; tabs and carriage returns belong to the words.
void splitAtBlanks(const std::string& text, std::vector<std::string>& words) {
  std::size_t pos = 0;
  // Only spaces split, so "  A  B" gives "A" and "B", while "A\tB" stays one word.
  while ((pos = text.find_first_not_of(' ', pos)) != std::string::npos) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(pos, end - pos));
    pos = end;
  }
}

// The line that starts at pos, without its '\n'; pos moves past the '\n'
// (to npos after the last line).
std::string takeLine(const std::string& text, std::size_t& pos) {
  std::size_t end = text.find('\n', pos);
  std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  // A last line without '\n' runs to the text's end, and pos becomes npos, which ends the callers'
  // loops.
  pos = end == std::string::npos ? std::string::npos : end + 1;
  return line;
}

// Without an end pointer, a word with no digits gives 0 and trailing junk is ignored: "12ab" gives
// 12. With hex, strtoul also accepts a "0x" prefix, so "0x1F" gives 31.
unsigned long toNumber(const std::string& word, bool hex) { return std::strtoul(word.c_str(), nullptr, hex ? 16 : 10); }

// Where marker starts on the first line at or after from that begins with it
// (after blanks) as a whole word; npos when no line does. A marker word in a
// comment or inside another line is the operator's text: taken for the
// marker, it would cut the path block or put a tag line inside that line.
std::size_t findMarkerLine(const std::string& text, const char* marker, std::size_t from) {
  const std::size_t length = std::strlen(marker);
  for (std::size_t line = from; line < text.size();) {
    const std::size_t at = text.find_first_not_of(tagBlanks, line);
    // A newline is not a blank, so the search for the first non-blank never crosses into the next
    // line. The word check rejects "START_PATH_CFG2".
    if (at != std::string::npos && text.compare(at, length, marker) == 0 &&
        (at + length == text.size() || !isWordChar(text[at + length])))
      return at;
    line = text.find('\n', line);
    if (line != std::string::npos) ++line;
  }
  return std::string::npos;
}

}  // namespace

void MigrConfig::setConfigFielName(const char* flName) {
  UDRO_PRECONDITION(flName);
  fileName_m = flName;
}

MigrConfig* MigrConfig::getFileInstance() {
  // After deleteFileInstance, the next call builds a new reader, which reads the file again.
  if (instance_m == nullptr) instance_m = new MigrConfig();
  UDRO_PRECONDITION(instance_m);
  return instance_m;
}

void MigrConfig::deleteFileInstance() {
  delete instance_m;
  instance_m = nullptr;
}

MigrConfig::MigrConfig() : hasConfigData_m(false) {
  if (!readContent()) return;
  std::size_t start = findMarkerLine(content_m, startMarker, 0);
  // findPathBlockEnd looks for the start marker again itself and takes an end marker only from a
  // line after the start marker's line.
  std::size_t end = findPathBlockEnd(content_m);
  if (start == std::string::npos || end == std::string::npos) {
    migrFatal(MIGR_ERR_CONFIG_FILE, __FILE__, __LINE__, noMarkersText);
    return;
  }
  // The block begins right after the start marker word, so the rest of that line is included. It
  // ends just before the end marker, so the blanks before the marker on its line are included too.
  start += std::strlen(startMarker);
  configData_m = content_m.substr(start, end - start);
  hasConfigData_m = true;
}

bool MigrConfig::readContent() {
  MigrFSProxy* fs = MigrFSProxy::instance();
  if (!fs->fileExist(fileName_m)) {
    migrFatal(MIGR_ERR_CONFIG_FILE, __FILE__, __LINE__, notFoundText);
    return false;
  }
  // A negative code is a failure. Any other value counts as a full read.
  if (const int rc = fs->readFile(fileName_m, content_m); rc < 0) {
    migrFatal(MIGR_ERR_CONFIG_FILE, __FILE__, __LINE__, corruptedText, fileName_m + ": " + fsErrorText(rc));
    return false;
  }
  return true;
}

void MigrConfig::refreshBuffer() {
  // The text is cleared first, so a file that has gone leaves empty text rather than the old text.
  // configData_m is not touched.
  content_m.clear();
  if (MigrFSProxy::instance()->fileExist(fileName_m)) readContent();
}

std::size_t MigrConfig::findKeyword(const std::string& text, const std::string& word) {
  // An empty word would match at every position. readKeywordLine relies on this returning npos for
  // a null keyword.
  if (word.empty()) return std::string::npos;
  // The search moves on by one character, so in "XCDE CDE" the word "CDE" is found at the second
  // occurrence.
  for (std::size_t pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos + 1)) {
    std::size_t after = pos + word.size();
    if ((pos == 0 || !isWordChar(text[pos - 1])) && (after == text.size() || !isWordChar(text[after]))) return pos;
  }
  return std::string::npos;
}

// The markers stand at the start of their lines, where the node's files
// have them, so that a comment naming them moves neither.
std::size_t MigrConfig::findPathBlockEnd(const std::string& text) {
  const std::size_t start = findMarkerLine(text, startMarker, 0);
  // A start marker on the text's last line, with no '\n' after it, gives no path block.
  const std::size_t nextLine = start == std::string::npos ? start : text.find('\n', start);
  if (nextLine == std::string::npos) return std::string::npos;
  return findMarkerLine(text, endMarker, nextLine + 1);
}

std::size_t MigrConfig::findAfterPathBlock(const std::string& text) {
  const std::size_t marker = findPathBlockEnd(text);
  if (marker == std::string::npos) return std::string::npos;
  const std::size_t lineEnd = text.find('\n', marker);
  return lineEnd == std::string::npos ? text.size() : lineEnd + 1;
}

bool MigrConfig::findTagLine(const std::string& text, const std::string& tag, std::size_t maxValue,
                             TagLine& line) {
  // Tag lines are searched only after the path block. Without a block, no tag is found.
  std::size_t pos = findAfterPathBlock(text);
  if (pos == std::string::npos || tag.empty()) return false;
  while (pos < text.size()) {
    const std::size_t start = pos;
    std::string content = takeLine(text, pos);
    // A CRLF line loses its '\r', so the value never ends in one.
    if (!content.empty() && content.back() == '\r') content.pop_back();
    const bool commented = !content.empty() && content.front() == '#';
    const std::size_t at = commented ? 1 : 0;
    if (content.compare(at, tag.size(), tag) != 0) continue;
    std::size_t valueStart = at + tag.size();
    // A blank must follow the tag, so with tag "CDE" a line "CDE_X 1" is not its tag line.
    if (valueStart >= content.size() || !isBlank(content[valueStart])) continue;
    valueStart = content.find_first_not_of(tagBlanks, valueStart);
    if (valueStart == std::string::npos) continue;
    std::size_t valueEnd = content.find_first_of(tagBlanks, valueStart);
    if (valueEnd == std::string::npos) valueEnd = content.size();
    // A value longer than maxValue, or a second word, makes the line no match, and the scan goes
    // on with the next line.
    if (valueEnd - valueStart > maxValue || content.find_first_not_of(tagBlanks, valueEnd) != std::string::npos)
      continue;
    line.start = start;
    line.next = pos == std::string::npos ? text.size() : pos;
    line.value = content.substr(valueStart, valueEnd - valueStart);
    line.commented = commented;
    return true;
  }
  return false;
}

int MigrConfig::readKeywordLine(const char* keyword, std::vector<std::string>& words) const {
  words.clear();
  std::size_t pos = findKeyword(content_m, keyword != nullptr ? keyword : "");
  if (pos == std::string::npos) return 0;
  // The collected text starts at the keyword itself, not at its line's start, so the keyword is
  // normally words[0]. For "FOO 1 2", then " + 3", "# c" and "+4", the words are FOO, 1, 2, 3 and
  // 4.
  std::string collected = takeLine(content_m, pos);
  while (pos != std::string::npos) {
    std::size_t next = pos;
    std::string line = takeLine(content_m, next);
    std::size_t first = line.find_first_not_of(' ');
    if (line.empty()) {
      pos = next;
      continue;
    }
    // Empty lines and '#' lines are passed over. A line of only spaces, or one that starts with
    // anything else, ends the keyword's lines.
    if (first == std::string::npos || (line[first] != '+' && line[first] != '#')) break;
    if (line[first] == '+') collected += " " + line.substr(first + 1);
    pos = next;
  }
  splitAtBlanks(collected, words);
  return static_cast<int>(words.size());
}

int MigrConfig::readMyCmdLine(const char* keyword, char (*words)[wordRowSize], unsigned long maxNbrWords) {
  std::vector<std::string> all;
  readKeywordLine(keyword, all);
  unsigned long n = 0;
  for (; n < all.size() && n < maxNbrWords; ++n) {
    // Each word is cut to wordRowSize - 1 characters and null-terminated. The count returned is
    // the smaller of the word count and maxNbrWords.
    std::size_t length = all[n].copy(words[n], wordRowSize - 1);
    words[n][length] = '\0';
  }
  return static_cast<int>(n);
}

bool MigrConfig::readMyCmdLine(const char* keyword, unsigned long* value, bool hex) {
  std::vector<std::string> words;
  // words[1] is the first word after the keyword. Without it, value is left untouched.
  if (readKeywordLine(keyword, words) < 2) return false;
  *value = toNumber(words[1], hex);
  return true;
}

// bufferSize is in bytes, so a buffer of n numbers holds exactly n.
int MigrConfig::readMyCmdLine(const char* keyword, unsigned long* values, unsigned long bufferSize, bool hex) {
  std::vector<std::string> words;
  readKeywordLine(keyword, words);
  // Numbers start at the word after the keyword. With an 8-byte unsigned long, a bufferSize of 16
  // takes at most 2 numbers.
  const unsigned long room = bufferSize / sizeof(unsigned long);
  unsigned long n = 0;
  for (; n + 1 < words.size() && n < room; ++n) values[n] = toNumber(words[n + 1], hex);
  return static_cast<int>(n);
}

bool MigrConfig::readMyCmdLine(const char* keyword, char* cmdVal, unsigned long size) {
  UDRO_PRECONDITION(cmdVal);
  UDRO_PRECONDITION(size);
  std::vector<std::string> words;
  // Without a value word, or when that word is longer than size, the call returns false and cmdVal
  // is not written.
  if (readKeywordLine(keyword, words) < 2 || words[1].size() > size) return false;
  std::memcpy(cmdVal, words[1].c_str(), words[1].size() + 1);
  return true;
}
