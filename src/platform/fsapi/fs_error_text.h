// The host's own words for a failed file-API call, for messages an operator
// reads: the file API's negative codes are minus the host's error numbers.
#ifndef KELDO_PLATFORM_FSAPI_FS_ERROR_TEXT_H
#define KELDO_PLATFORM_FSAPI_FS_ERROR_TEXT_H

#include <string>

// A code of the file API beside minus the host's error numbers: the path
// names something other than a regular file.
constexpr int FS_ENOTREG = -4096;

// "No space left on device" for minus ENOSPC, "not a regular file" for
// FS_ENOTREG; "short write" for 0 or a positive count (a write that stopped
// early without an error).
std::string fsErrorText(long code);

// Minus the host's error number of the last read or write through the file
// API that failed (FSread and FSwrite answer -1 then); 0 before any.
int fsLastIoError();

#endif
