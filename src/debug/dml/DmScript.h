// The opening of a script that "loaddml" or "loadsql" reads: a regular file
// only, since a device or a pipe could feed the parser for ever (or block
// the open itself), and a refusal that names the file and the reason.
#ifndef KELDO_DEBUG_DML_DMSCRIPT_H
#define KELDO_DEBUG_DML_DMSCRIPT_H

#include <string>

class FsFile;
class Ostream;

// Why the file named cannot be read as a script ("not a regular file", or
// the host's words for a failed stat); empty when it can.
std::string dm_scriptRefusal(const char* name);
// Opens the script for reading; false after the line
// "Unable to open the file :NAME: REASON" on os.
bool dm_openScript(FsFile& file, const char* name, Ostream& os);

#endif
