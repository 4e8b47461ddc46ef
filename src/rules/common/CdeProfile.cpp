/*
 * Reads parameters out of the text of a CDE profile, with no file access. The text is cut into
 * lines, the first non-comment line that holds the name is found, and that line is split into
 * words from the name on. readNumber takes word 1 as a number. readValues turns every word after
 * the name into a text, a number or both, as the format bits say. Each log line is appended to the
 * caller's CdeLines in order. The two variants differ only in word count, text cut and the prefix
 * of the number form's failure line.
 */
#include "rules/common/CdeProfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

const CdeProfileVariant cdeMgslVariant = {35, 35, "MgchMgsl migration, Read Parameter "};
const CdeProfileVariant cdeUpslVariant = {5, 5, "MGCHUP migration, Read Parameter "};

namespace {

// The pieces of text between runs of separator; each piece's end in text.
struct Piece {
  std::size_t begin;
  std::size_t end;
};

// Skips each run of separators, then takes the piece up to the next separator or the end. For
// example, "  ab  c" split at ' ' gives {2,4} and {6,7}. Empty text, or text of separators only,
// gives no piece.
std::vector<Piece> piecesOf(const std::string& text, char separator) {
  std::vector<Piece> pieces;
  std::size_t pos = 0;
  while ((pos = text.find_first_not_of(separator, pos)) != std::string::npos) {
    std::size_t end = text.find(separator, pos);
    if (end == std::string::npos) end = text.size();
    pieces.push_back({pos, end});
    pos = end;
  }
  return pieces;
}

// The words of text split at separator, pieces beginning with one of skip
// left out.
std::vector<std::string> wordsOf(const std::string& text, char separator, const char* skip, std::size_t maxWords) {
  std::vector<std::string> words;
  for (const Piece& p : piecesOf(text, separator)) {
    // The limit is tested before the skip, so skipped pieces do not use up maxWords.
    if (words.size() >= maxWords) break;
    // A piece is judged by its first character only, which is never the separator. A piece that
    // begins with a NUL character is skipped as well, because strchr also finds the terminator of
    // skip.
    if (std::strchr(skip, text[p.begin]) != nullptr) continue;
    // Words are cut to cdeWordSlot - 1 characters, so a word plus its terminator fits a caller's
    // slot.
    words.push_back(text.substr(p.begin, std::min(p.end - p.begin, cdeWordSlot - 1)));
  }
  return words;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (const Piece& p : piecesOf(text, '\n')) lines.push_back(text.substr(p.begin, p.end - p.begin));
  return lines;
}

// Only blanks are skipped before the test, so an empty or all-blank line is not a comment.
bool isComment(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first != std::string::npos && (line[first] == '/' || line[first] == '#');
}

}  // namespace

std::vector<std::string> cdeProfile_tokenize(const std::string& line, std::size_t maxWords, CdeLines& lines) {
  std::vector<std::string> words = wordsOf(line, ' ', "\t\r", maxWords);
  // Two words, the name and one value, are enough; fewer means the line may be split by tabs.
  if (words.size() >= 2) return words;
  lines.push_back("the separator is Tab ");
  const std::vector<Piece> pieces = piecesOf(line, ' ');
  // For "name\t5 ", the blank split gives the single word "name\t5", so the fallback runs. Its
  // first piece ends at the blank (6 < 7), so only "name\t5" is split at tabs, giving "name" and
  // "5".
  const bool cutAtBlank = !pieces.empty() && pieces.front().end < line.size();
  return wordsOf(cutAtBlank ? line.substr(0, pieces.front().end) : line, '\t', " \r", maxWords);
}

std::vector<std::string> cdeProfile_parameterWords(const std::string& profile, const std::string& name,
                                                   std::size_t maxWords, CdeLines& lines) {
  const std::vector<std::string> all = linesOf(profile);
  // A text with no line returns here, before any line is logged.
  if (all.empty()) return {};
  lines.push_back("start to read CDE Parameter : " + name);
  std::string parameterLine;
  bool found = false;
  for (std::size_t i = 0; i < all.size() && !found; ++i) {
    // "end" ends the search with an empty line; the first line is never "end".
    if (i > 0 && all[i] == "end") {
      // parameterLine stays empty, so tokenize still logs "the separator is Tab " and the count
      // logged is 0.
      found = true;
    } else if (!isComment(all[i]) && all[i].find(name) != std::string::npos) {
      // The search takes the line from the first occurrence of name on, so any text before it is
      // dropped and the name becomes word 0. For example, "  x=MAXN 4" with the name "MAXN" gives
      // "MAXN 4".
      parameterLine = all[i].substr(all[i].find(name));
      found = true;
    }
  }
  if (!found) {
    lines.push_back("read CDE line fail!");
    return {};
  }
  std::vector<std::string> words = cdeProfile_tokenize(parameterLine, maxWords, lines);
  lines.push_back("get CDE parameter number :" + std::to_string(words.size()));
  return words;
}

std::uint32_t cdeProfile_toNumber(const std::string& word, bool hex) {
  // strtoll saturates on overflow, and the clamp below then brings the value into the 32-bit
  // range.
  const long long value = std::strtoll(word.c_str(), nullptr, hex ? 16 : 10);
  const long long low = std::numeric_limits<std::int32_t>::min();
  const long long high = std::numeric_limits<std::int32_t>::max();
  // The value is clamped to int32 before it is reinterpreted. For example, "-1" gives 0xFFFFFFFF,
  // and hex "FFFFFFFF" (4294967295) is clamped to 0x7FFFFFFF.
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(value < low ? low : value > high ? high : value));
}

std::string cdeProfile_valueText(const std::string& word, std::size_t textCut) {
  // The cut comes first, so "ab\r" cut to 2 is "ab", and a '\r' past the cut never matters.
  std::string text = word.substr(0, textCut);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

int cdeProfile_readNumber(const std::string& profile, const std::string& name, std::uint32_t& value, bool hex,
                          const CdeProfileVariant& variant, CdeLines& lines) {
  const std::vector<std::string> words = cdeProfile_parameterWords(profile, name, variant.maxWords, lines);
  // Fewer than two words means the name has no value, and both failure lines are logged.
  if (words.size() < 2) {
    lines.push_back(variant.numberFailPrefix + name + " from CDE profile fail!");
    lines.push_back("Read CDE parameter: " + name + " fail!");
    return 0;
  }
  value = cdeProfile_toNumber(words[1], hex);
  return 1;
}

int cdeProfile_readValues(const std::string& profile, const std::string& name, const CdeValuesOut& out,
                          unsigned format, const CdeProfileVariant& variant, CdeLines& lines) {
  const std::vector<std::string> words = cdeProfile_parameterWords(profile, name, variant.maxWords, lines);
  // With no line found, words is empty, so count is -1 and 0xFFFFFFFF is written to the count.
  const std::int32_t count = static_cast<std::int32_t>(words.size()) - 1;
  if (out.count != nullptr) *out.count = static_cast<std::uint32_t>(count);
  // This one test covers both a line with the name alone and a line that was not found.
  if (count <= 0) {
    lines.push_back("Read CDE parameterName: " + name + " fail!");
    return 0;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::string word = words[static_cast<std::size_t>(i) + 1];
    if ((format & cdeFormatText) != 0 && out.texts != nullptr) {
      word = cdeProfile_valueText(word, variant.textCut);
      // The copy is at most cdeWordSlot - 1 bytes, because wordsOf already cut the word.
      std::memcpy(out.texts[i], word.data(), word.size());
      if (out.lengths != nullptr) out.lengths[i] = static_cast<std::uint32_t>(word.size());
    }
    // When the text form ran, word now holds the cut text without its '\r', and the number is
    // parsed from that.
    if ((format & cdeFormatNumber) != 0 && out.numbers != nullptr)
      out.numbers[i] = cdeProfile_toNumber(word, (format & cdeFormatHex) != 0);
  }
  return 1;
}
