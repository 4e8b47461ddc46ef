// The opening of a script that "loaddml" or "loadsql" reads: a regular file
// only, since a device or a pipe could feed the parser for ever (or block
// the open itself), and a refusal that names the file and the reason.
#ifndef KELDO_DEBUG_DML_DMSCRIPT_H
#define KELDO_DEBUG_DML_DMSCRIPT_H

class FsFile;
class Ostream;

// Opens the script for reading; false after the line
// "Unable to open the file :NAME: REASON" on os (REASON "not a regular
// file", or the host's words for the failed open).
[[nodiscard]] bool dm_openScript(FsFile& file, const char* name, Ostream& os);

#endif
