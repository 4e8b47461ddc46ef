// The host's own words for a failed file-API call, for messages an operator
// reads: the file API's negative codes are minus the host's error numbers.
#ifndef KELDO_PLATFORM_FSHOST_FS_ERROR_TEXT_H
#define KELDO_PLATFORM_FSHOST_FS_ERROR_TEXT_H

#include <string>

// "No space left on device" for minus ENOSPC; "short write" for 0 or a
// positive count (a write that stopped early without an error); "not a
// regular file" for FS_ENOTREG.
[[nodiscard]] std::string fsErrorText(long code);
// "NAME: REASON": the line that follows a message of a failed call, naming
// the file and the host's reason, where the message's own text must stay.
[[nodiscard]] std::string fsNamedErrorText(const std::string& name, long code);

// Minus the host's error number of the last read or write through the file
// API that failed (FSread and FSwrite answer -1 then); 0 before any.
[[nodiscard]] int fsLastIoError();
// Forgets it: one known after this is a later call's.
void fsForgetIoError();
// Keeps failure (minus the host's error number, or the file API's refusal
// of a write before the host was asked) as the last read's or write's.
void fsNoteIoError(int failure);
// The code that says why a read or write through the file API answered n
// (negative): the host's reason it kept, else n itself.
[[nodiscard]] int fsIoFailure(int n);

// The file API's code for a failure of the gate's (minus the host's error
// number, or FS_ENOTREG), as the file API's calls answer it.
[[nodiscard]] int fsNodeCode(int failure);

#endif
