// Texts shared by the log file, the early log and the trace file: the header
// and the layout of an ERROR RECORD's info text.
#ifndef KELDO_PLATFORM_LOG_LOG_TEXT_H
#define KELDO_PLATFORM_LOG_LOG_TEXT_H

#include <cstddef>
#include <cstring>

// 52 '#'.
constexpr const char LOG_RULE[] = "####################################################";

// The header's five lines (rule, title, version and build, start time, rule),
// each ending in "\n"; gives the length (the text is cut to size - 1).
int log_header(char* out, std::size_t size);

// The current local time in the 24-character calendar form and "\n".
const char* log_time();

// Continuation lines of the info text start with this many blanks.
constexpr int LOG_INDENT = 26;
// A line keeps within this column, plus the blank after its last word.
constexpr int LOG_LINE_LIMIT = 79;
// An info text this long is cut to LOG_INFO_KEPT characters and the mark.
constexpr std::size_t LOG_INFO_LIMIT = 400;
constexpr std::size_t LOG_INFO_KEPT = 375;
constexpr const char LOG_INFO_MARK[] = "ERROR STRING TOO BIG";

// Lays the info text out behind a label of labelLength characters: words at
// blanks, a word that fits no line cut to fill its lines; a line break in the
// text ("\n", "\r" or both) starts the next word on a new line. Calls
// emit(text, length, first) for each line; the first line's text goes behind
// the label, every later line brings its own indent. A null info is empty.
// Line ends of the text break the line rather than going into the log as
// they are, which would leave continuation lines without their indent.
template <typename Emit>
void log_wrap_info(const char* info, int labelLength, Emit emit) {
  char text[LOG_INFO_KEPT + sizeof LOG_INFO_MARK];
  if (info == nullptr) info = "";
  if (std::strlen(info) >= LOG_INFO_LIMIT) {
    std::memcpy(text, info, LOG_INFO_KEPT);
    std::memcpy(text + LOG_INFO_KEPT, LOG_INFO_MARK, sizeof LOG_INFO_MARK);
    info = text;
  }
  char line[2 * LOG_LINE_LIMIT];
  int used = 0;
  int n = labelLength;
  bool first = true;
  auto append = [&](const char* p, int k) {
    std::memcpy(line + used, p, static_cast<std::size_t>(k));
    used += k;
    n += k;
  };
  auto newLine = [&]() {
    emit(line, used, first);
    first = false;
    std::memset(line, ' ', LOG_INDENT);
    used = LOG_INDENT;
    n = LOG_INDENT;
  };
  bool lineBreak = false;
  for (const char* p = info; *p != '\0';) {
    if (*p == ' ' || *p == '\n' || *p == '\r') {
      lineBreak = lineBreak || *p != ' ';
      ++p;
      continue;
    }
    const char* word = p;
    while (*p != '\0' && *p != ' ' && *p != '\n' && *p != '\r') ++p;
    int k = static_cast<int>(p - word);
    if (lineBreak && used > (first ? 0 : LOG_INDENT)) newLine();
    if (n + k <= LOG_LINE_LIMIT) {
      append(word, k);
    } else if (k + labelLength <= LOG_LINE_LIMIT) {
      newLine();
      append(word, k);
    } else {
      // The word fits no line: it fills each line to the limit.
      for (int r = k; r > 0;) {
        if (n + r <= LOG_LINE_LIMIT + 1) {
          append(word, r);
          r = 0;
        } else {
          int m = n < LOG_LINE_LIMIT ? LOG_LINE_LIMIT - n : 0;
          append(word, m);
          word += m;
          r -= m;
          newLine();
        }
      }
    }
    append(" ", 1);
    lineBreak = false;
  }
  emit(line, used, first);
}

#endif
