/*
 * Feeds the SQL scanner its text, either from an open file or as one edited console line at a
 * time. File reads are passed through as they are, and the first failure is recorded for the
 * caller. Console lines are built from single-character reads of standard input and echoed back as
 * they are typed. The prompt is kept in the file-level context pointer: consoleLine updates it as
 * characters arrive, sql_prompt reports it, and it lasts from one call to the next.
 */
#include "debug/sql/SqlLineSource.h"

#include <cstring>
#include <string>

#include "platform/fsapi/File.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fsapi/fsapi.h"

namespace sql {

namespace {

const char* const freshPrompt = "sql>";
const char* const continuationPrompt = "...>";
const char* context = freshPrompt;

// Printable characters a console line keeps.
constexpr std::size_t maxLine = 254;
constexpr char backspace = 8;
const char* const dotCommands[] = {".help", ".schema", ".dump", ".tables"};

// An echo of what was typed: the line is read whatever the console shows of it.
void echo(const char* text, std::size_t length) { static_cast<void>(FSwrite(STDOUT, text, static_cast<int>(length))); }
void echo(const char* text) { echo(text, std::strlen(text)); }

bool namesDotCommand(const std::string& line) {
  for (const char* command : dotCommands) {
    if (line.find(command) != std::string::npos) return true;
  }
  return false;
}

// One console line, its line end included; 0 when the input ended first.
int consoleLine(char* buffer, int size) {
  // Two bytes are kept back for the line end and the terminating zero. For example, size 100 gives
  // room 98 and limit 98, so at most 100 bytes are written; a size of 2 or less leaves only the
  // line end.
  const std::size_t room = size > 2 ? static_cast<std::size_t>(size) - 2 : 0;
  const std::size_t limit = room < maxLine ? room : maxLine;
  std::string line;
  echo(context);
  for (;;) {
    char c = 0;
    if (FSread(STDIN, &c, 1) <= 0) return 0;
    if (c == '\n' || c == '\r') {
      // A dot command may end without ';', so its line resets the prompt to a fresh statement.
      if (namesDotCommand(line)) context = freshPrompt;
      line += c;
      std::memcpy(buffer, line.data(), line.size());
      buffer[line.size()] = '\0';
      echo("\r\n");
      return static_cast<int>(line.size());
    }
    if (c == backspace) {
      if (!line.empty()) {
        line.pop_back();
        echo("\b \b");
      }
      continue;
    }
    // Every character but a backspace sets the prompt, even one dropped below, so the last
    // character typed decides it.
    context = c == ';' ? freshPrompt : continuationPrompt;
    const bool printable = c >= ' ' && c <= '~';
    // Non-printable characters, and any beyond the limit, are dropped without an echo.
    if (printable && line.size() < limit) {
      line += c;
      echo(&c, 1);
    }
  }
}

}  // namespace

const char* sql_prompt() { return context; }

int sql_readSqlFile(FsFile* file, char* buffer, int size, int* failure) {
  if (file == nullptr) return consoleLine(buffer, size);
  const int count = file->read(buffer, static_cast<unsigned>(size));
  // Only the first failure is stored; a negative count then reads as the end of the source.
  if (count < 0 && failure != nullptr && *failure == 0) *failure = fsIoFailure(count);
  return count < 0 ? 0 : count;
}

}  // namespace sql
