// Where the configuration names the directory of the node's CDE parameter
// profiles. The run control (which unpacks the profile archive there) and
// the profile readers of the rules read it with the same rules, so both
// always look at the same directory; and both tell a file that is absent
// (the step and the rules go on without it, as the operator left it) from
// one the host would not list, look at, open or read (the run fails).
#ifndef KELDO_MIGRATOR_MIGRCDEPATH_H
#define KELDO_MIGRATOR_MIGRCDEPATH_H

#include <cstddef>
#include <string>

#include "platform/fshost/fs_target.h"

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

// Whether a failure of the CDE step or of a profile reader (the file API's
// code, or minus the host's error number) is the host refusing the call: any
// failure but absence (ENOENT, ENOTDIR) and a kind refused (FS_ENOTREG: a
// link, a FIFO, a directory where a file is read; ELOOP). 0 is none.
bool migrCdeHostFault(int code);
// Where code is such a fault, the non-recoverable report that ends the run
// with status 3: text, then the file and the host's reason; true (the caller
// stops where a test has taken over the error service). Else false, nothing
// reported.
bool migrCdeFault(int code, const char* text, const std::string& file, const char* source, int line);

// The directory as the CDE step resolved it (its links followed once, as the
// configuration spells it), kept for the rest of the run: the rules read the
// profiles through it and never find it again by its name, so a link put at
// the name since is never followed.
void migrCdeDirectoryKeep(const std::string& spelling, const FsDirRef& dir);
// The directory kept for that spelling; null where the step kept none.
FsDirRef migrCdeDirectoryKept(const std::string& spelling);

#endif
