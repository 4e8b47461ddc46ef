// A reentrant command-option parser with POSIX getopt semantics and the GNU
// long-option forms. Its state lives in the caller's getopt_info, so several
// debug commands may parse at once; the environment is never consulted.
// Diagnostics (with opterr set) go to the trace printer, each ended by "\r\n".
#ifndef KELDO_PLATFORM_COMMON_NODE_GETOPT_H
#define KELDO_PLATFORM_COMMON_NODE_GETOPT_H

#include <cstdint>

enum e_getopt_ordering { REQUIRE_ORDER = 0, PERMUTE = 1, RETURN_IN_ORDER = 2 };

constexpr int GETOPT_MAX_ARGS = 64;
// getopt_dbg2argv: the words need argv[63] or beyond.
constexpr std::uint32_t GETOPT_ERR_TOO_MANY_ARGS = 0x10002;

struct getopt_info {
  int argc;
  char* argv[GETOPT_MAX_ARGS];
  char* optarg;
  int optind;  // 0: start afresh at the next call
  int opterr;  // non-zero: print diagnostics
  int optopt;
  char* nextchar;
  e_getopt_ordering ordering;
  int posixly_correct;
  int first_nonopt;
  int last_nonopt;
};

// A long option. has_arg: 0 none, 1 required, 2 optional.
struct option {
  const char* name;
  int has_arg;
  int* flag;  // non-null: receives val, and the call returns 0
  int val;
};

// Each returns the next option character, 1 for a non-option in RETURN_IN_ORDER
// mode, '?' or ':' for errors, 0 for a long option that stores through its
// flag, or -1 at the end (optind then indexes the first non-option).
int GOgetopt(getopt_info* info, const char* optstring);
int GOgetopt_long(getopt_info* info, const char* optstring, const option* longopts, int* longind);
// Single-dash words are tried as long options first.
int GOgetopt_long_only(getopt_info* info, const char* optstring, const option* longopts, int* longind);

// Skips wordIndex words of line, puts cmdWord in argv[0] and each further word
// after it, terminating the words in line itself; argv[argc] is null. 0, or
// GETOPT_ERR_TOO_MANY_ARGS with argc 0.
std::uint32_t getopt_dbg2argv(char* line, int wordIndex, char* cmdWord, int* argc, char** argv);
// Restarts info (optind 0) over the words of a debug command line.
std::uint32_t getopt_dbgscan(getopt_info* info, char* line, int wordIndex, char* cmdWord);

#endif
