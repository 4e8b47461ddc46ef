// The tool's usage texts. They serve the option parser, which hands its
// answer back to the caller; the caller writes it to standard error through
// the one writer there (platform/common/std_out.h).
#ifndef KELDO_MIGRATOR_MIGRUSAGE_H
#define KELDO_MIGRATOR_MIGRUSAGE_H

#include <string>

// The usage text with the program path; it begins with an empty line.
std::string usageText(const std::string& progPath);
// The detailed help of one option (only "-cmdfile" has one), or the line
// saying there is none.
std::string helptagText(const std::string& tag, const std::string& progPath);
// "<version text> Build: <build number>" and a line end.
std::string versionText();
// The "bldnum=" value of the build information.
const char* migrBuildNumber();

#endif
