// The tool's usage texts, printed on standard error.
#ifndef KELDO_MIGRATOR_MIGRUSAGE_H
#define KELDO_MIGRATOR_MIGRUSAGE_H

// The usage text, with the program path.
void help(const char* progPath);
// The detailed help of one option (only "-cmdfile" has one).
void helptag(const char* tag, const char* progPath);
// "%s Build: %s\n" with the version text and the build number.
void printVersion();

#endif
