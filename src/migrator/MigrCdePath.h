// Where the configuration names the directory of the node's CDE parameter
// profiles. The run control (which unpacks the profile archive there) and
// the profile readers of the rules read it with the same rules, so both
// always look at the same directory.
#ifndef KELDO_MIGRATOR_MIGRCDEPATH_H
#define KELDO_MIGRATOR_MIGRCDEPATH_H

#include <cstddef>
#include <string>

// The configuration keyword that names the directory.
constexpr const char* cdeFilePathKeyword = "CDE_FILE_PATH";
// The directory name is taken up to this many characters; one more is too long.
constexpr std::size_t cdeFilePathMaxLength = 1022;

enum MigrCdePathResult {
  migrCdePathFound,
  migrCdePathMissing,  // no keyword, or "#" right before its first occurrence
  migrCdePathTooLong,  // the value reaches cdeFilePathMaxLength + 1 characters
};

// The directory the configuration text names: the keyword's first
// whole-word occurrence, blanks and tabs after it skipped, the value up to
// '\r', '\n' or the end of the text, trailing white space dropped. The
// directory is set only when found.
MigrCdePathResult migrCdeFilePath(const std::string& configText, std::string& directory);

#endif
