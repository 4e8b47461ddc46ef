// Death tests of the file layers' assertions: the report goes through
// dbg_printf to standard output, which a death test reads on standard error.
#ifndef KELDO_TESTS_NODEFS_NODEFSASSERTS_H
#define KELDO_TESTS_NODEFS_NODEFSASSERTS_H

#include <unistd.h>

#include <string>

namespace nodefstest {

inline void consoleToStderr() { dup2(2, 1); }

// The regular expression of "assert error: <expression> in file: <source>, line: ".
inline std::string assertPattern(const std::string& expression, const std::string& source) {
  std::string escaped;
  for (char c : expression) {
    if (std::string("\\.^$|()[]{}*+?").find(c) != std::string::npos) escaped += '\\';
    escaped += c;
  }
  return "assert error: " + escaped + " in file: " + source + ", line: ";
}

}  // namespace nodefstest

// Runs the statements (the last arguments) in a death test and expects the
// file layers' assertion of the expression text in the source.
#define EXPECT_FS_ASSERT(expression, source, ...) \
  EXPECT_DEATH(                                   \
      {                                           \
        nodefstest::consoleToStderr();            \
        __VA_ARGS__;                              \
      },                                          \
      nodefstest::assertPattern(expression, source))

#endif
