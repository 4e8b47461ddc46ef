// Scanning a text for the scanner and parser tests.
#ifndef KELDO_TESTS_DEBUG_SQL_SQL_SCAN_H
#define KELDO_TESTS_DEBUG_SQL_SQL_SCAN_H

#include <string>

#include "debug/sql/SqlScanner.h"

namespace sqltest {

// A scanner over a text in memory, handing it out in pieces of at most
// chunk characters, or line by line when chunk is 0, as the console does;
// echoed characters gather in echo.
struct TextScanner {
  explicit TextScanner(const std::string& text, std::size_t chunk = 8192)
      : text_m(text),
        chunk_m(chunk),
        scanner([this](char* buffer, int size) { return read(buffer, size); }, [this](char c) { echo += c; }) {}

  int read(char* buffer, int size) {
    const std::size_t lineEnd = text_m.find('\n', pos_m);
    const std::size_t line = lineEnd == std::string::npos ? text_m.size() - pos_m : lineEnd + 1 - pos_m;
    std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(size), chunk_m == 0 ? line : chunk_m,
                                           text_m.size() - pos_m});
    text_m.copy(buffer, n, pos_m);
    pos_m += n;
    return static_cast<int>(n);
  }

  std::string text_m;
  std::size_t chunk_m;
  std::size_t pos_m = 0;
  std::string echo;
  sql::SqlScanner scanner;
};

}  // namespace sqltest

#endif
