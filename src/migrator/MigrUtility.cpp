/*
 * String helpers for versions and paths. A version in 2.3 format has six characters, such as
 * A3.300. Free text is read as up to four dotted numbers, and a release-4 version adds a
 * data/<dotted version> directory under a base path. getVersionFromPath finds the path segment
 * that starts with '4'. vformat renders a printf format into a string.
 */
#include "migrator/MigrUtility.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t versionNumbers = 4;
constexpr std::size_t mainReleaseLength = 4;
const char release4Mark = '4';
const char* const release4Directory = "data";

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The node reads up to four numbers as strtol does in base 0 (so "04" is
// octal), skipping exactly one character after each; missing numbers are 0.
void readVersionNumbers(const std::string& text, long (&numbers)[versionNumbers]) {
  const char* p = text.c_str();
  for (long& n : numbers) {
    n = 0;
    // Once the text is used up, the remaining numbers stay 0. For example, "4.1.2" gives 4, 1, 2,
    // 0.
    if (*p == '\0') continue;
    char* end = nullptr;
    n = std::strtol(p, &end, 0);
    p = end;
    // The separator is skipped without checking it, so "4-1" reads the same as "4.1".
    if (*p != '\0') ++p;
  }
}

}  // namespace

void MigrUtility::append(const std::string& first, const std::string& second, std::string& out) {
  out = first + second;
}

void MigrUtility::append(const std::string& first, const std::string& second, const std::string& third,
                         std::string& out) {
  std::string firstTwo;
  append(first, second, firstTwo);
  append(firstTwo, third, out);
}

void MigrUtility::appendPath(const std::string& first, const std::string& second, std::string& out) {
  if (first.empty() || second.empty()) {
    // When one part is empty the other is returned as it is; when both are empty the result is
    // empty.
    out = first.empty() ? second : first;
    return;
  }
  const bool firstSlash = first.back() == '/';
  const bool secondSlash = second.front() == '/';
  // "a/" with "/b" gives "a/b"; "a" with "b" also gives "a/b".
  if (firstSlash && secondSlash)
    out = first + second.substr(1);
  else if (firstSlash || secondSlash)
    out = first + second;
  else
    out = first + "/" + second;
}

// Answers 0 only for equal strings that are not empty; two empty strings give -1, and there is no
// ordering.
int MigrUtility::mystrcmp(const std::string& a, const std::string& b) { return !a.empty() && a == b ? 0 : -1; }

bool MigrUtility::is2dot3Format(const std::string& version) {
  return version.size() == 6 && isAlnum(version[0]) && isAlnum(version[1]) && version[2] == '.' &&
         isDigit(version[3]) && isDigit(version[4]) && isDigit(version[5]);
}

void MigrUtility::getMainReleaseVersion(const std::string& version, std::string& out) {
  // "A3.456" gives "A3.4" + "00" = "A3.400"; a shorter version keeps all of its characters.
  out = version.substr(0, mainReleaseLength) + "00";
}

void MigrUtility::convertTo2dot3Format(const std::string& text, std::string& out) {
  if (text.empty() || is2dot3Format(text)) {
    out = text;
    return;
  }
  long n[versionNumbers];
  readVersionNumbers(text, n);
  // "4.1.2" gives 4, 1, 2, 0 and so "04.120"; text already in 2.3 format is returned unchanged.
  out = "0" + std::to_string(n[0]) + "." + std::to_string(n[1]) + std::to_string(n[2]) + std::to_string(n[3]);
}

void MigrUtility::convertFrom2dot3Format(const std::string& version, std::string& out) {
  if (!is2dot3Format(version)) {
    out.clear();
    return;
  }
  out = {version[1], '.', version[3], '.', version[4], '.', version[5]};
}

void MigrUtility::makeVersionString(const std::string& text, std::string& out) {
  out.clear();
  if (text.empty()) return;
  long n[versionNumbers];
  readVersionNumbers(text, n);
  for (std::size_t i = 0; i < versionNumbers; ++i) out += (i ? "." : "") + std::to_string(n[i]);
}

void MigrUtility::constructPath(const std::string& base, const std::string& version, std::string& out) {
  std::string dotted;
  makeVersionString(version, dotted);
  if (dotted.empty() || dotted[0] != release4Mark) {
    out = base;
    return;
  }
  std::string data;
  appendPath(base, release4Directory, data);
  appendPath(data, dotted, out);
}

void MigrUtility::getVersionFromPath(const std::string& path, std::string& version) {
  version.clear();
  std::size_t start = 0;
  // The loop runs up to size() so that the last segment is checked too. Empty segments are
  // skipped, and "x/4.1/y" gives "4.1".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start && path[start] == release4Mark) {
      version = path.substr(start, end - start);
      return;
    }
    start = end + 1;
  }
}

std::string MigrUtility::vformat(const char* format, va_list args) {
  va_list sizing;
  // The size is measured on a copy because vsnprintf consumes the va_list; the same list is then
  // used for the real write.
  va_copy(sizing, args);
  const int n = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  // The size passed includes the terminator, which a std::string has room for at text[size()]. A
  // negative count from a format error yields an empty string.
  std::vsnprintf(&text[0], text.size() + 1, format, args);
  return text;
}
