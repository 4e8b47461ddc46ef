/*
 * Parses command options with getopt's rules and keeps all of its state in the caller's
 * getopt_info. Each call resets optarg and initialises when optind is 0. It then either continues
 * inside the current word through nextchar or asks nextWord to step on. nextWord may permute argv,
 * handle "--", end the scan or pass a long option to processLongOption. Whatever remains is
 * handled as a short option letter. getopt_dbg2argv and getopt_dbgscan first split a debug command
 * line into that argv.
 */
#include "platform/common/node_getopt.h"

#include <algorithm>
#include <cstring>

#include "platform/common/trc_printer.h"

namespace {

// The ordering comes from optstring's first character: "-" returns non-options in place, "+" stops
// at the first one, and anything else permutes.
void initialize(getopt_info* d, const char* optstring) {
  d->optind = 1;
  d->first_nonopt = d->last_nonopt = 1;
  d->nextchar = nullptr;
  d->posixly_correct = 0;
  if (optstring[0] == '-') {
    d->ordering = RETURN_IN_ORDER;
  } else if (optstring[0] == '+') {
    d->ordering = REQUIRE_ORDER;
  } else {
    d->ordering = PERMUTE;
  }
}

bool isNonOption(const getopt_info* d) { return d->argv[d->optind][0] != '-' || d->argv[d->optind][1] == '\0'; }

// Moves the block of skipped non-options [first_nonopt, last_nonopt) behind
// the options just scanned [last_nonopt, optind).
void exchange(getopt_info* d) {
  // With argv "prog a b -x -y", first_nonopt 1, last_nonopt 3 and optind 5, argv becomes "prog -x
  // -y a b", with first_nonopt 3 and last_nonopt 5.
  std::rotate(d->argv + d->first_nonopt, d->argv + d->last_nonopt, d->argv + d->optind);
  d->first_nonopt += d->optind - d->last_nonopt;
  d->last_nonopt = d->optind;
}

// A leading ":" in optstring asks for ':' instead of '?' when an argument is missing.
int missingArgument(const char* optstring) { return optstring[0] == ':' ? ':' : '?'; }

// Ends the current word after an error in it.
int longOptionError(getopt_info* d, int optopt) {
  d->nextchar += std::strlen(d->nextchar);
  d->optopt = optopt;
  return '?';
}

// Returns -1 only in long-only mode for a word that may still be short options.
int processLongOption(getopt_info* d, const char* optstring, const option* longopts, int* longind, bool longOnly) {
  const char* nameStart = d->nextchar;
  std::size_t nameLength = std::strcspn(nameStart, "=");
  const char* nameEnd = nameStart + nameLength;
  const option* found = nullptr;
  int foundIndex = -1;
  bool ambiguous = false;
  // An exact name wins at once. Otherwise the first prefix match is kept, and a later prefix match
  // counts as ambiguous only if its has_arg, flag or val differ, so "--ver" still succeeds against
  // equal "verbose" and "version" entries.
  for (int i = 0; longopts[i].name != nullptr; ++i) {
    const option& o = longopts[i];
    if (std::strncmp(o.name, nameStart, nameLength) != 0) continue;
    if (std::strlen(o.name) == nameLength) {
      found = &o;
      foundIndex = i;
      ambiguous = false;
      break;
    }
    if (found == nullptr) {
      found = &o;
      foundIndex = i;
    } else if (found->has_arg != o.has_arg || found->flag != o.flag || found->val != o.val) {
      ambiguous = true;
    }
  }
  char* word = d->argv[d->optind];
  if (ambiguous) {
    if (d->opterr) trc_def_printf("%s: option `%s' is ambiguous\r\n", d->argv[0], word);
    ++d->optind;
    return longOptionError(d, 0);
  }
  if (found == nullptr) {
    // In long-only mode, an unknown word whose first letter is a short option is handed back for
    // short parsing.
    if (longOnly && word[1] != '-' && std::strchr(optstring, *d->nextchar) != nullptr) return -1;
    if (d->opterr) {
      if (word[1] == '-') {
        trc_def_printf("%s: unrecognized option `--%s'\r\n", d->argv[0], d->nextchar);
      } else {
        trc_def_printf("%s: unrecognized option `%c%s'\r\n", d->argv[0], word[0], d->nextchar);
      }
    }
    ++d->optind;
    return longOptionError(d, 0);
  }
  ++d->optind;
  if (*nameEnd == '=') {
    if (found->has_arg == 0) {
      if (d->opterr) {
        if (word[1] == '-') {
          trc_def_printf("%s: option `--%s' doesn't allow an argument\r\n", d->argv[0], found->name);
        } else {
          trc_def_printf("%s: option `%c%s' doesn't allow an argument\r\n", d->argv[0], word[0], found->name);
        }
      }
      return longOptionError(d, found->val);
    }
    // "--name=value" takes its value from the same word; an optional argument is never taken from
    // the next word.
    d->optarg = const_cast<char*>(nameEnd + 1);
  } else if (found->has_arg == 1) {
    if (d->optind >= d->argc) {
      if (d->opterr) trc_def_printf("%s: option `%s' requires an argument\r\n", d->argv[0], word);
      longOptionError(d, found->val);
      return missingArgument(optstring);
    }
    d->optarg = d->argv[d->optind++];
  }
  d->nextchar += std::strlen(d->nextchar);
  if (longind != nullptr) *longind = foundIndex;
  if (found->flag != nullptr) {
    *found->flag = found->val;
    return 0;
  }
  return found->val;
}

// Steps to the next word; gives -1 or 1 when the scan ends there or a
// non-option is returned, 0 when nextchar now points into an option word.
int nextWord(getopt_info* d, const char* optstring, const option* longopts, int* longind, bool longOnly,
             int& result) {
  // The non-option bounds are pulled back if the caller has moved optind below them.
  if (d->last_nonopt > d->optind) d->last_nonopt = d->optind;
  if (d->first_nonopt > d->optind) d->first_nonopt = d->optind;
  if (d->ordering == PERMUTE) {
    // Options found since an earlier skipped block are moved ahead of it before the next run of
    // non-options is skipped.
    if (d->first_nonopt != d->last_nonopt && d->last_nonopt != d->optind) {
      exchange(d);
    } else if (d->last_nonopt != d->optind) {
      d->first_nonopt = d->optind;
    }
    while (d->optind < d->argc && isNonOption(d)) ++d->optind;
    d->last_nonopt = d->optind;
  }
  // "--" ends option parsing: it is stepped over, options before it are moved ahead of the skipped
  // words, and every remaining word counts as a non-option.
  if (d->optind != d->argc && std::strcmp(d->argv[d->optind], "--") == 0) {
    ++d->optind;
    if (d->first_nonopt != d->last_nonopt && d->last_nonopt != d->optind) {
      exchange(d);
    } else if (d->first_nonopt == d->last_nonopt) {
      d->first_nonopt = d->optind;
    }
    d->last_nonopt = d->argc;
    d->optind = d->argc;
  }
  if (d->optind == d->argc) {
    // At the end optind is left on the first non-option, ready for the caller to read.
    if (d->first_nonopt != d->last_nonopt) d->optind = d->first_nonopt;
    result = -1;
    return 1;
  }
  if (isNonOption(d)) {
    if (d->ordering == REQUIRE_ORDER) {
      result = -1;
      return 1;
    }
    d->optarg = d->argv[d->optind++];
    result = 1;
    return 1;
  }
  char* word = d->argv[d->optind];
  if (longopts != nullptr) {
    if (word[1] == '-') {
      d->nextchar = word + 2;
      result = processLongOption(d, optstring, longopts, longind, false);
      return 1;
    }
    // In long-only mode "-abc" is tried as a long option unless it is a single letter listed in
    // optstring.
    if (longOnly && (word[2] != '\0' || std::strchr(optstring, word[1]) == nullptr)) {
      d->nextchar = word + 1;
      result = processLongOption(d, optstring, longopts, longind, true);
      if (result != -1) return 1;
    }
  }
  d->nextchar = word + 1;
  return 0;
}

int shortOption(getopt_info* d, const char* optstring) {
  char c = *d->nextchar++;
  // ':' marks arguments in optstring, so it is never accepted as an option letter.
  const char* letter = c != ':' ? std::strchr(optstring, c) : nullptr;
  // A word is finished once its last letter is taken, so optind moves on to the next word.
  if (*d->nextchar == '\0') ++d->optind;
  if (letter == nullptr) {
    if (d->opterr) {
      trc_def_printf(d->posixly_correct ? "%s: illegal option -- %c\r\n" : "%s: invalid option -- %c\r\n",
                     d->argv[0], c);
    }
    d->optopt = c;
    return '?';
  }
  if (letter[1] != ':') return c;
  if (letter[2] == ':') {
    // An optional argument is only the rest of the word.
    if (*d->nextchar != '\0') {
      d->optarg = d->nextchar;
      ++d->optind;
    } else {
      d->optarg = nullptr;
    }
  } else if (*d->nextchar != '\0') {
    d->optarg = d->nextchar;
    ++d->optind;
  } else if (d->optind == d->argc) {
    if (d->opterr) trc_def_printf("%s: option requires an argument -- %c\r\n", d->argv[0], c);
    d->optopt = c;
    c = static_cast<char>(missingArgument(optstring));
  } else {
    d->optarg = d->argv[d->optind++];
  }
  d->nextchar = nullptr;
  return c;
}

int getoptInternal(getopt_info* d, const char* optstring, const option* longopts, int* longind, bool longOnly) {
  // With no argv at all, the scan ends at once.
  if (d->argc < 1) return -1;
  d->optarg = nullptr;
  // initialize reads the ordering prefix, so it must see optstring before that prefix is stepped
  // over below.
  if (d->optind == 0) initialize(d, optstring);
  if (optstring[0] == '-' || optstring[0] == '+') ++optstring;
  if (d->nextchar == nullptr || *d->nextchar == '\0') {
    int result = 0;
    if (nextWord(d, optstring, longopts, longind, longOnly, result) != 0) return result;
  }
  return shortOption(d, optstring);
}

bool isWordChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Unlike the separator test in the debug scanners, bytes from 128 up belong to words here.
  return u > 32 && u != 127;
}

}  // namespace

int GOgetopt(getopt_info* info, const char* optstring) {
  return getoptInternal(info, optstring, nullptr, nullptr, false);
}

int GOgetopt_long(getopt_info* info, const char* optstring, const option* longopts, int* longind) {
  return getoptInternal(info, optstring, longopts, longind, false);
}

int GOgetopt_long_only(getopt_info* info, const char* optstring, const option* longopts, int* longind) {
  return getoptInternal(info, optstring, longopts, longind, true);
}

std::uint32_t getopt_dbg2argv(char* line, int wordIndex, char* cmdWord, int* argc, char** argv) {
  char* p = line;
  for (int skipped = 0; skipped < wordIndex; ++skipped) {
    while (*p != '\0' && !isWordChar(*p)) ++p;
    while (isWordChar(*p)) ++p;
  }
  int n = 0;
  argv[n++] = cmdWord;
  for (;;) {
    while (*p != '\0' && !isWordChar(*p)) ++p;
    if (*p == '\0') break;
    // Pointers stop at argv[62] so that argv[63] can take the terminating null within the 64
    // slots; a 63rd word after the skipped ones fails with argc 0.
    if (n == GETOPT_MAX_ARGS - 1) {
      *argc = 0;
      return GETOPT_ERR_TOO_MANY_ARGS;
    }
    argv[n++] = p;
    while (isWordChar(*p)) ++p;
    // The separator after each word is overwritten with NUL, so line is changed in place.
    if (*p != '\0') *p++ = '\0';
  }
  argv[n] = nullptr;
  *argc = n;
  return 0;
}

std::uint32_t getopt_dbgscan(getopt_info* info, char* line, int wordIndex, char* cmdWord) {
  // optind 0 makes the next GOgetopt call initialise afresh from its optstring.
  info->optind = 0;
  info->argc = 0;
  return getopt_dbg2argv(line, wordIndex, cmdWord, &info->argc, info->argv);
}
